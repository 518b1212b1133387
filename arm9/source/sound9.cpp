// The main processor's half of the sound transport: ring set-up, mix requests from the
// second processor and the vertical blank handler.
#include "sound9.h"

#include <stdlib.h>
#include <string.h>

#include <platform_sound.h>

#include "Prefs.h"
#include "SID.h"

DigitalRenderer *p = nullptr;
volatile bool paused = false;
int bounce = 0;

// Host view of the ring whose console address is in mixBuffer, and its length in samples
static int16 *mix_ring = nullptr;
static u32 mix_ring_samples = 0;
static u32 mix_ring_capacity = 0;   // bytes

// The channel timer counts at this clock
static const u32 CHANNEL_CLOCK = 16777216;

u32 SoundRate(int setting)
{
	if (setting == 0)
		return PLATFORM_SOUND_RATE;
	return static_cast<u32>(setting < SID_RATE_MIN ? SID_RATE_MIN : setting > SID_RATE_MAX ? SID_RATE_MAX : setting);
}

u32 SoundTimer(u32 rate)
{
	return CHANNEL_CLOCK / rate;
}

double SoundPlayedRate(u32 rate)
{
	return static_cast<double>(CHANNEL_CLOCK) / SoundTimer(rate);
}

u32 SoundRingSamples(u32 rate)
{
	return (rate / 12) & ~3u;
}

bool SoundSystemInit(u32 rate, u32 buffersize, u8 channel, u8 format)
{
	volatile SoundBlock *block = SOUND_BLOCK;

	u32 bytes = block->mixBufferBytes;
	if (format == 8)
		bytes = buffersize;
	else if (format == 16)
		bytes = buffersize * 2;

	// The second processor may play the old ring until its next vertical blank, when it takes
	// up the new one: so the ring is allocated once, large enough for the highest rate, and kept
	u32 capacity = SoundRingSamples(SID_RATE_MAX) * 2;
	if (capacity < bytes)
		capacity = bytes;
	if (mix_ring && mix_ring_capacity >= bytes) {
		memset(mix_ring, 0, mix_ring_capacity);
	} else {
		free(mix_ring);
		mix_ring = nullptr;
		mix_ring_capacity = 0;
		void *ring = malloc(capacity);
		if (!ring)
			return false;
		memset(ring, 0, capacity);
		mix_ring = static_cast<int16 *>(ring);
		mix_ring_capacity = capacity;
	}
	mix_ring_samples = 0;
	u32 address = consoleAddress(mix_ring, mix_ring_capacity);
	if (address == 0) {
		free(mix_ring);
		mix_ring = nullptr;
		mix_ring_capacity = 0;
		return false;
	}
	mix_ring_samples = bytes / 2;

	block->mixRate = rate;
	block->mixBufferBytes = bytes;
	block->mixBuffer = address;
	block->mixCount = 0;
	block->mixLastTimer = 0;
	block->mixCursor = 0;
	block->mixFormat = format;
	block->mixChannel = channel;
	block->mixTimer = static_cast<u16>(SoundTimer(rate));
	block->mixFlags = MIXFLAG_SET_TIMER;
	return true;
}

void SoundStartMixer()
{
	SOUND_BLOCK->mixFlags |= MIXFLAG_START;
}

bool SoundSystemRunning()
{
	return mix_ring && hostPointer(SOUND_BLOCK->mixBuffer) == mix_ring;
}

void SendCommandToArm7(u32 command)
{
	while (REG_IPC_FIFO_CR & IPC_FIFO_SEND_FULL)
		;
	if (REG_IPC_FIFO_CR & IPC_FIFO_ERROR)
		REG_IPC_FIFO_CR |= IPC_FIFO_SEND_CLEAR;
	REG_IPC_FIFO_TX = command;
}

void FiFoHandler()
{
	while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY)) {
		u32 command = REG_IPC_FIFO_RX;
		if (command == FIFO_MIX_REQUEST) {
			REG_IME = 0;
			MixSound();
			REG_IME = 1;
			SendCommandToArm7(FIFO_MIX_DONE);
		}
	}
}

void MixSound()
{
	if (!mix_ring)
		return;
	volatile SoundBlock *block = SOUND_BLOCK;
	u32 len = mix_ring_samples;

	// The cursor and count come from the other processor: keep the fill inside the ring
	u32 cursor = block->mixCursor;
	u32 count = block->mixCount;
	if (cursor > len)
		cursor = len;
	if (count > len)
		count = len;

	if (cursor + count <= len) {
		SoundMixCallback(mix_ring + cursor, count);
	} else {
		u32 first = len - cursor;
		SoundMixCallback(mix_ring + cursor, first);
		SoundMixCallback(mix_ring, count - first);
	}
}

void SoundMixCallback(void *stream, u32 len)
{
	if (p && !p->ready)
		return;
	if (!p || paused) {
		memset(stream, 0, len * 2);
	} else {
		p->calc_buffer(static_cast<int16 *>(stream), len * 2);
	}
}

void InterruptHandler()
{
	bounce = 1 - bounce;
	if (bounce) {
		REG_BG3X = 5547;
		REG_BG3Y = 2987;
	} else {
		REG_BG3X = 22 << 8;
		REG_BG3Y = 12 << 8;
	}
	if (p)
		p->ready = true;
}
