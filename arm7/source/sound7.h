// The second processor's half of the sound transport: playing the main processor's
// sample ring on channel 0, measuring what has been played and asking for refills.
#ifndef SOUND7_H
#define SOUND7_H

#include <nds.h>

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
