// Sample ring playback, played-sample counting and the refill handshake.
#include "sound7.h"

// A timer request and a measurement exclude each other within one interrupt, so a counter that was
// just set is not read at once. The start request comes last and sets the running flag, so
// measuring begins with a later interrupt.
void SoundVBlankIrq()
{
	volatile SoundBlock *block = SOUND_BLOCK;

	if (block->mixFlags & MIXFLAG_SET_TIMER) {
		SoundSetTimer(block->mixTimer);
		block->mixFlags &= ~MIXFLAG_SET_TIMER;
	} else if (block->mixFlags & MIXFLAG_RUNNING) {
		SoundSwapAndMix();
	}

	if (block->mixFlags & MIXFLAG_START) {
		u8 format = block->mixFormat;
		if (format == 8 || format == 16) {
			SCHANNEL_CR(0) = 0;
			SCHANNEL_TIMER(0) = static_cast<u16>(-block->mixTimer);
			SCHANNEL_SOURCE(0) = block->mixBuffer;
			SCHANNEL_REPEAT_POINT(0) = 0;
			SCHANNEL_LENGTH(0) = block->mixBufferBytes >> 2;
			SCHANNEL_CR(0) = SOUND_ENABLE | SOUND_REPEAT | (format == 16 ? SOUND_FORMAT_16BIT : SOUND_FORMAT_8BIT)
			               | SOUND_PAN(64) | SOUND_VOL(127);
		}
		block->mixFlags = (block->mixFlags & ~MIXFLAG_START) | MIXFLAG_RUNNING;
	}
}

void SoundSetTimer(int period)
{
	if (period == 0) {
		TIMER_DATA(0) = 0;
		TIMER_CR(0) = 0;
		TIMER_DATA(1) = 0;
		TIMER_CR(1) = 0;
		return;
	}
	// A timer takes up its reload value only when it is switched on: stopping both first makes
	// the count of played samples start again at 0 with the channel, also when they already run
	TIMER_CR(0) = 0;
	TIMER_CR(1) = 0;
	// The channel timer counts at half the bus clock
	TIMER_DATA(0) = static_cast<u16>(-2 * period);
	TIMER_CR(0) = TIMER_ENABLE | TIMER_DIV_1;
	TIMER_DATA(1) = 0;
	TIMER_CR(1) = TIMER_ENABLE | TIMER_CASCADE;
}

void SoundSwapAndMix()
{
	volatile SoundBlock *block = SOUND_BLOCK;
	u16 counter = TIMER_DATA(1);
	// The 16-bit cast keeps the difference right when timer 1 wraps: a counter of 5 after 65530
	// gives 11 samples.
	block->mixCount = static_cast<u16>(counter - block->mixLastTimer);
	block->mixLastTimer = counter;
	SendCommandToArm9(FIFO_MIX_REQUEST);
}

void SendCommandToArm9(u32 command)
{
	while (REG_IPC_FIFO_CR & IPC_FIFO_SEND_FULL)
		;
	if (REG_IPC_FIFO_CR & IPC_FIFO_ERROR)
		REG_IPC_FIFO_CR |= IPC_FIFO_SEND_CLEAR;
	REG_IPC_FIFO_TX = command;
}

void SoundFifoHandler()
{
	if (REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY)
		return;
	u32 command = REG_IPC_FIFO_RX;
	if (command != FIFO_MIX_DONE)
		return;

	volatile SoundBlock *block = SOUND_BLOCK;
	// The cursor counts samples, and a 16-bit sample takes two bytes. With a len of 1000, a cursor
	// of 900 plus 300 played samples becomes 200.
	u32 len = block->mixFormat == 8 ? block->mixBufferBytes : block->mixBufferBytes / 2;
	block->mixCursor += block->mixCount;
	// A cursor exactly at the end stays there
	if (len != 0) {
		while (block->mixCursor > len)
			block->mixCursor -= len;
	}
}

void startSound(int sampleRate, u32 data, u32 bytes, u8 channel, u8 vol, u8 pan, u8 format)
{
	if (sampleRate <= 0 || channel > 15)
		return;
	// 22050 Hz gives 16777216 / 22050 = 760 ticks, negated because the timer counts up to its
	// overflow.
	SCHANNEL_TIMER(channel) = static_cast<u16>(-(16777216 / sampleRate));
	SCHANNEL_SOURCE(channel) = data;
	// The length is in 32-bit words, so one to three bytes left over are not played.
	SCHANNEL_LENGTH(channel) = bytes >> 2;
	SCHANNEL_CR(channel) = SOUND_VOL(vol) | SOUND_PAN(pan) | SOUND_ENABLE | SOUND_ONE_SHOT
	                     | (format == 1 ? SOUND_FORMAT_8BIT : SOUND_FORMAT_16BIT);
}

int getFreeSoundChannel()
{
	for (int i = 0; i < 16; i++) {
		if (!(SCHANNEL_CR(i) & SOUND_ENABLE))
			return i;
	}
	return -1;
}
