// The second processor's half of the sound transport: playing the main processor's
// sample ring on channel 0, measuring what has been played and asking for refills.
#ifndef SOUND7_H
#define SOUND7_H

#include <nds.h>

#include <stddef.h>

// Shared sound block in main memory, after the 60-byte transfer region
const u32 SOUND_BLOCK_ADDRESS = 0x027FF03C;

struct SoundBlock {
	u32 mixBuffer;        // console address of the sample ring
	u32 mixRate;          // Hz
	u32 mixBufferBytes;   // ring length in bytes
	u32 mixFlags;         // MIXFLAG_*
	u8 mixChannel;
	u8 mixFormat;         // bits per sample: 8 or 16
	u8 pad[2];
	u32 mixCursor;        // next sample the main processor fills
	u32 mixCount;         // samples to fill in the current request
	u32 mixLastTimer;     // sample counter at the previous request
	u16 mixTimer;         // channel timer period
};

static_assert(offsetof(SoundBlock, mixFlags) == 0x0c, "sound block layout");
static_assert(offsetof(SoundBlock, mixChannel) == 0x10, "sound block layout");
static_assert(offsetof(SoundBlock, mixFormat) == 0x11, "sound block layout");
static_assert(offsetof(SoundBlock, mixCursor) == 0x14, "sound block layout");
static_assert(offsetof(SoundBlock, mixTimer) == 0x20, "sound block layout");

#define SOUND_BLOCK ((volatile SoundBlock *)mainMemoryAt(SOUND_BLOCK_ADDRESS))

// mixFlags bits
const u32 MIXFLAG_SET_TIMER = 1;   // program the sample counter
const u32 MIXFLAG_START = 2;       // start the channel
const u32 MIXFLAG_RUNNING = 4;     // running: send mix requests

// FIFO command words
const u32 FIFO_MIX_REQUEST = 1;    // to the main processor: fill mixCount samples at mixCursor
const u32 FIFO_MIX_DONE = 2;       // from the main processor: request filled

void SoundVBlankIrq();
// 0 stops the sample counter; otherwise timer 0 overflows once per played sample and
// timer 1 counts the overflows
void SoundSetTimer(int period);
void SoundSwapAndMix();
void SendCommandToArm9(u32 command);
void SoundFifoHandler();
// One-shot playback of a block at a console address
void startSound(int sampleRate, u32 data, u32 bytes, u8 channel, u8 vol, u8 pan, u8 format);
// First channel not playing, or -1
int getFreeSoundChannel();

#endif
