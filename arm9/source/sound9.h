// The main processor's half of the sound transport (block and command words in nds/ipc.h):
// the sample ring, filled on the second processor's requests.
#ifndef SOUND9_H
#define SOUND9_H

#include <nds.h>

class DigitalRenderer;

// The output rate of the SIDRate setting (0: the platform's own)
u32 SoundRate(int setting);
// The channel timer period of a rate, and the rate the hardware then plays
u32 SoundTimer(u32 rate);
double SoundPlayedRate(u32 rate);
// Ring length in samples: 1/12 s at any rate, so the sound lags the emulation as little
// at every rate
u32 SoundRingSamples(u32 rate);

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
