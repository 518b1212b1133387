// The main processor's half of the sound transport (block and command words in nds/ipc.h):
// the sample ring, filled on the second processor's requests.
#ifndef SOUND9_H
#define SOUND9_H

#include <nds.h>

class DigitalRenderer;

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
