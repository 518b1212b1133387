// Card speed benchmark for desmume: mounts the card as the program does, then reads /rd/bench.d64
// and writes a file of a D64's size through stdio, in 256-byte blocks (seek and read per block, as
// the drive reads its sectors, with stdio's own buffer and with one of 256 bytes; and without
// seeks) and in one block, timing each run, fclose included, in console time on hardware timers
// 0 and 1. tools/card_speed.sh reads TheCardSpeed when CardSpeedDone is called.
#include <fat.h>
#include <nds.h>
#include <stdio.h>
#include <stdlib.h>

#include "arm9/card.h"

enum Run {
    READ_BLOCKS, READ_BLOCKS_SMALL_BUFFER, READ_BLOCKS_UNSEEKED, READ_WHOLE, WRITE_BLOCKS, WRITE_WHOLE, RUNS
};

// Per run: timer ticks and 1 when it succeeded; the tick rate; the ticks of CHECK_FRAMES frames,
// which shows the timer runs at its rate in the emulator
struct CardSpeedResults {
    u32 ticks[RUNS];
    u32 ok[RUNS];
    u32 ticks_per_second;
    u32 bytes;
    u32 mounted;
    u32 check_frames;
    u32 check_ticks;
};
volatile CardSpeedResults TheCardSpeed;

// The script's breakpoint: every run has finished
extern "C" void __attribute__((noinline)) CardSpeedDone()
{
    __asm__ volatile("" ::: "memory");
}

namespace {

const unsigned D64_BYTES = 174848;
const unsigned BLOCK_BYTES = 256;
const unsigned CHECK_FRAMES = 60;

// Timers 0 and 1 cascaded: a 32-bit count at BUS_CLOCK / 64
void start_ticks()
{
    TIMER_CR(0) = 0;
    TIMER_CR(1) = 0;
    TIMER_DATA(0) = 0;
    TIMER_DATA(1) = 0;
    TIMER_CR(1) = TIMER_ENABLE | TIMER_CASCADE;
    TIMER_CR(0) = TIMER_ENABLE | TIMER_DIV_64;
}

u32 ticks()
{
    u16 high, low;
    do {
        high = TIMER_DATA(1);
        low = TIMER_DATA(0);
    } while (high != TIMER_DATA(1));
    return static_cast<u32>(high) << 16 | low;
}

// Reads in blocks, each after a seek if asked; stdio's buffer of buffer_bytes if not 0
bool read_file(const char *path, u8 *data, unsigned block, bool seek, size_t buffer_bytes = 0)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return false;
    if (buffer_bytes && setvbuf(file, nullptr, _IOFBF, buffer_bytes) != 0) {
        fclose(file);
        return false;
    }
    bool ok = true;
    for (unsigned offset = 0; ok && offset < D64_BYTES; offset += block)
        ok = (!seek || fseek(file, offset, SEEK_SET) == 0) && fread(data + offset, 1, block, file) == block;
    return fclose(file) == 0 && ok;
}

bool write_file(const char *path, const u8 *data, unsigned block)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return false;
    bool ok = true;
    for (unsigned offset = 0; ok && offset < D64_BYTES; offset += block)
        ok = fwrite(data + offset, 1, block, file) == block;
    return fclose(file) == 0 && ok;
}

bool timed(Run run, u8 *data)
{
    static const char *const WRITTEN[] = {"/rd/written-blocks.d64", "/rd/written-whole.d64"};
    u32 start = ticks();
    bool ok;
    switch (run) {
    case READ_BLOCKS: ok = read_file("/rd/bench.d64", data, BLOCK_BYTES, true); break;
    case READ_BLOCKS_SMALL_BUFFER:
        ok = read_file("/rd/bench.d64", data, BLOCK_BYTES, true, BLOCK_BYTES);
        break;
    case READ_BLOCKS_UNSEEKED: ok = read_file("/rd/bench.d64", data, BLOCK_BYTES, false); break;
    case READ_WHOLE: ok = read_file("/rd/bench.d64", data, D64_BYTES, false); break;
    case WRITE_BLOCKS: ok = write_file(WRITTEN[0], data, BLOCK_BYTES); break;
    default: ok = write_file(WRITTEN[1], data, D64_BYTES); break;
    }
    TheCardSpeed.ticks[run] = ticks() - start;
    return ok;
}

}  // namespace

int main(int, char **)
{
    TheCardSpeed.ticks_per_second = BUS_CLOCK / 64;
    TheCardSpeed.bytes = D64_BYTES;
    u8 *data = static_cast<u8 *>(malloc(D64_BYTES));
    TheCardSpeed.mounted = data && fatInitDefault() && CardMounted();
    if (TheCardSpeed.mounted) {
        start_ticks();
        for (int run = 0; run < RUNS; run++)
            TheCardSpeed.ok[run] = timed(static_cast<Run>(run), data);
        swiWaitForVBlank();
        u32 start = ticks();
        for (unsigned frame = 0; frame < CHECK_FRAMES; frame++)
            swiWaitForVBlank();
        TheCardSpeed.check_ticks = ticks() - start;
        TheCardSpeed.check_frames = CHECK_FRAMES;
    }
    CardSpeedDone();
    for (;;)
        swiWaitForVBlank();
}
