// The main processor's half of the sound transport: the shared sound block, the sample
// ring and the two FIFO command words exchanged with the second processor.
#ifndef SOUND9_H
#define SOUND9_H

#include <nds.h>

#include <stddef.h>

class DigitalRenderer;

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
	u32 mixCursor;        // next sample to fill
	u32 mixCount;         // samples to fill in the current request
	u32 mixLastTimer;     // sample counter at the previous request
	u16 mixTimer;         // channel timer period: 16777216 / mixRate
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
const u32 FIFO_MIX_REQUEST = 1;    // second -> main: fill mixCount samples at mixCursor
const u32 FIFO_MIX_DONE = 2;       // main -> second: request filled

// Sample ring geometry
const u32 MIX_RATE = 12288;
const u32 MIX_SAMPLES = 1024;

// The renderer that owns the transport (null while none does)
extern DigitalRenderer *p;
// Set by the renderer's Pause: requests are filled with silence
extern volatile bool paused;
// Display offset toggle of the vertical blank handler
extern int bounce;

// Fills the block and allocates the ring; false (block untouched, transport off) if the
// ring cannot be allocated
bool SoundSystemInit(u32 rate, u32 buffersize, u8 channel, u8 format);
void SoundStartMixer();
// True while the shared block describes the ring set up by SoundSystemInit
bool SoundSystemRunning();
void SendCommandToArm7(u32 command);
void FiFoHandler();
void MixSound();
void SoundMixCallback(void *stream, u32 len);
void InterruptHandler();

#endif
