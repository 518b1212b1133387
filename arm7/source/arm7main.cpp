// The second processor's program: sound hardware set-up, the sound transport and the
// touch, button and clock readings for the main processor, which all run in interrupts, and
// the sleep while the lid is closed, between two vertical blanks.
#include <nds.h>

#include "arm7main.h"
#include "sleep7.h"
#include "sound7.h"

// Display line of the touch interrupt
static const int vcount = 80;

// Key register value last seen by the touch handler
static u16 last_keys = 0;

// Pen bit of REG_KEYXY: 1 while the pen is up
static const u16 KEYXY_PEN_UP = BIT(6);

static void VblankHandler()
{
	SoundVBlankIrq();

	// Sound requests posted through the transfer region
	u32 address = IPC->soundData;
	IPC->soundData = 0;
	if (address == 0)
		return;
	const TransferSound *sound = static_cast<const TransferSound *>(hostPointer(address));
	if (!sound)
		return;
	int count = sound->count;
	if (count > 16)
		count = 16;
	for (int i = 0; i < count; i++) {
		const TransferSoundData &entry = sound->data[i];
		int channel = getFreeSoundChannel();
		if (channel >= 0)
			startSound(entry.rate, entry.data, entry.len, channel, entry.vol, entry.pan, entry.format);
	}
}

static void publish_pen_up(u16 keys)
{
	IPC->touchX = 0;
	IPC->touchY = 0;
	IPC->touchXpx = 0;
	IPC->touchYpx = 0;
	IPC->touchZ1 = 0;
	IPC->touchZ2 = 0;
	IPC->buttons = keys | KEYXY_PEN_UP;
}

// Every change of pen state shows as one frame with the pen up before new coordinates
static void VcountHandler()
{
	u16 keys = REG_KEYXY;

	if ((keys ^ last_keys) & KEYXY_PEN_UP) {
		last_keys = keys;
		publish_pen_up(keys);
		return;
	}

	touchPosition tp = touchReadXY();
	if (tp.x == 0 || tp.y == 0) {
		last_keys = keys | KEYXY_PEN_UP;
		publish_pen_up(keys);
		return;
	}
	IPC->touchX = tp.x;
	IPC->touchY = tp.y;
	IPC->touchXpx = tp.px;
	IPC->touchYpx = tp.py;
	IPC->touchZ1 = tp.z1;
	IPC->touchZ2 = tp.z2;
	IPC->buttons = keys;
}

static void FiFoHandler()
{
	while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY))
		SoundFifoHandler();
}

void InitCompanion()
{
	readUserSettings();
	// The key register's X, Y, pen and hinge bits are read in the serial port's general mode
	REG_RCNT = RCNT_GENERAL_PURPOSE;

	// Sound power and amplifier on, mute off
	REG_POWERCNT |= POWER_SOUND;
	writePowerManagement(PM_CONTROL_REG, (readPowerManagement(PM_CONTROL_REG) & ~PM_SOUND_MUTE) | PM_SOUND_AMP);
	// Master enable, master volume 127
	REG_SOUNDCNT = 0x807f;

	irqInit();
	initClockIRQ();

	irqSet(IRQ_VBLANK, VblankHandler);

	REG_DISPSTAT = (REG_DISPSTAT & 0x7f) | (vcount << 8);
	irqSet(IRQ_VCOUNT, VcountHandler);

	REG_IPC_FIFO_CR = IPC_FIFO_ENABLE | IPC_FIFO_RECV_IRQ | IPC_FIFO_SEND_CLEAR;
	irqSet(IRQ_FIFO_NOT_EMPTY, FiFoHandler);

	irqEnable(IRQ_VBLANK | IRQ_VCOUNT | IRQ_FIFO_NOT_EMPTY);

	SoundSetTimer(0);
}

int main()
{
	InitCompanion();
	for (;;) {
		swiWaitForVBlank();
		SleepWhileLidClosed();
	}
}
