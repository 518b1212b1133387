// Small stand-ins for the two programs, written against the platform API the
// way the real ones use it, so that the launcher and the front ends can be
// exercised end to end: the ARM9 draws a moving square (brighter while A is
// held) and the pen position into the main bitmap and prints to the text
// console (and reports the drives of the preferences file); the ARM7 plays a looping tone, counts played samples with a
// cascaded timer pair, asks the ARM9 for a reply each vertical blank and
// publishes the pen at line 80.
#include <stdio.h>
#include <string.h>

#include "host/launcher.h"
#include "nds.h"
#include "fat.h"

namespace {

volatile int replies_sent;

void arm9_fifo()
{
    while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY)) {
        if (REG_IPC_FIFO_RX == 1) {
            REG_IPC_FIFO_TX = 2;
            replies_sent = replies_sent + 1;
        }
    }
}

void arm9_vblank()
{
}

int standin_arm9(int, char **)
{
    irqInit();
    irqSet(IRQ_VBLANK, arm9_vblank);
    irqEnable(IRQ_VBLANK);
    powerOn(POWER_ALL_2D);
    videoSetMode(MODE_5_2D | DISPLAY_BG3_ACTIVE);
    videoSetModeSub(MODE_0_2D | DISPLAY_BG0_ACTIVE);
    vramSetMainBanks(VRAM_A_MAIN_BG, VRAM_B_MAIN_BG, VRAM_C_SUB_BG, VRAM_D_LCD);
    REG_BG3CNT = BG_BMP8_512x256;
    REG_BG3PA = 341;
    REG_BG3PB = 0;
    REG_BG3PC = 0;
    REG_BG3PD = 341;
    REG_BG3X = 0;
    REG_BG3Y = 0;
    for (int i = 0; i < 256; i++)
        BG_PALETTE[i] = RGB15(i & 31, (i * 3) & 31, (i * 7) & 31);
    REG_BG0CNT_SUB = BG_MAP_BASE(31) | BG_TILE_BASE(0);
    BG_PALETTE_SUB[255] = RGB15(31, 31, 31);
    consoleInitDefault(BG_MAP_RAM_SUB(31), BG_TILE_RAM_SUB(0), 16);
    printf("stand-in ready\n");
    if (fatInitDefault()) {
        char line[256], path[256];
        FILE *prefs = fopen("/rd/Tevro.fpr", "r");
        while (prefs && fgets(line, sizeof line, prefs)) {
            struct stat st;
            int device;
            if (sscanf(line, "DrivePath%d = %255s", &device, path) == 2 && stat(path, &st) == 0)
                printf("drive %d %s: %ld bytes\n", device, path, (long)st.st_size);
        }
        if (prefs)
            fclose(prefs);
    }
    irqSet(IRQ_FIFO_NOT_EMPTY, arm9_fifo);
    irqEnable(IRQ_FIFO_NOT_EMPTY);
    REG_IPC_FIFO_CR = 0x8408;

    u8 *bitmap = (u8 *)BG_GFX;
    for (int frame = 1;; frame++) {
        scanKeys();
        scanKeys();
        u32 keys = keysHeld();
        memset(bitmap, 0, 512 * 256);
        int x = frame % 360;
        for (int y = 0; y < 16; y++)
            memset(bitmap + (100 + y) * 512 + x, keys & KEY_A ? 200 : 50, 16);
        if (keys & KEY_TOUCH)
            bitmap[IPC->touchYpx * 512 + IPC->touchXpx] = 255;
        if (frame % 25 == 0)
            printf("\x1b[2;0Hframe %d replies %d\x1b[K\n", frame, replies_sent);
    }
}

s16 tone[64];
volatile u32 arm7_replies;
u16 last_samples;

void arm7_vblank()
{
    u16 samples = TIMER_DATA(1);
    last_samples = samples;
    while (REG_IPC_FIFO_CR & IPC_FIFO_SEND_FULL)
        ;
    REG_IPC_FIFO_TX = 1;
}

void arm7_vcount()
{
    touchPosition t = touchReadXY();
    u16 keys = REG_KEYXY;
    IPC->touchXpx = t.px;
    IPC->touchYpx = t.py;
    IPC->buttons = keys;
}

void arm7_fifo()
{
    while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY))
        if (REG_IPC_FIFO_RX == 2)
            arm7_replies = arm7_replies + 1;
}

int standin_arm7()
{
    readUserSettings();
    REG_POWERCNT |= POWER_SOUND;
    writePowerManagement(PM_CONTROL_REG, (readPowerManagement(PM_CONTROL_REG) & ~PM_SOUND_MUTE) | PM_SOUND_AMP);
    REG_SOUNDCNT = 0x807F;
    irqInit();
    initClockIRQ();
    for (int i = 0; i < 64; i++)
        tone[i] = i < 32 ? 8000 : -8000;
    SCHANNEL_CR(0) = 0;
    SCHANNEL_TIMER(0) = (u16)-1365;
    SCHANNEL_SOURCE(0) = consoleAddress(tone, sizeof tone);
    SCHANNEL_REPEAT_POINT(0) = 0;
    SCHANNEL_LENGTH(0) = sizeof tone / 4;
    SCHANNEL_CR(0) = SOUND_ENABLE | SOUND_REPEAT | SOUND_FORMAT_16BIT | SOUND_PAN(64) | SOUND_VOL(127);
    TIMER_DATA(0) = (u16)(-2 * 1365);
    TIMER_CR(0) = 0x80;
    TIMER_DATA(1) = 0;
    TIMER_CR(1) = 0x84;
    irqSet(IRQ_VBLANK, arm7_vblank);
    REG_DISPSTAT = (REG_DISPSTAT & 0x7F) | (80 << 8);
    irqSet(IRQ_VCOUNT, arm7_vcount);
    REG_IPC_FIFO_CR = 0x8408;
    irqSet(IRQ_FIFO_NOT_EMPTY, arm7_fifo);
    irqEnable(IRQ_VBLANK | IRQ_VCOUNT | IRQ_FIFO_NOT_EMPTY);
    for (;;)
        swiWaitForVBlank();
}

}  // namespace

int main(int argc, char **argv)
{
    return host::LauncherMain(argc, argv, standin_arm9, standin_arm7);
}
