// Console part of the digital renderer: taking over the sound transport and pausing it.
#include "SID.h"

#include <nds.h>

#include "sound9.h"

void DigitalRenderer::init_sound()
{
	p = this;

	// A renderer replacing an earlier one takes over the running transport at once, and
	// moves it to its own rate if that differs
	if (SoundSystemRunning()) {
		ready = true;
		if (SOUND_BLOCK->mixRate != rate)
			restart_sound();
		return;
	}

	irqSet(IRQ_VBLANK, InterruptHandler);
	irqSet(IRQ_FIFO_NOT_EMPTY, FiFoHandler);
	irqEnable(IRQ_FIFO_NOT_EMPTY);
	REG_IPC_FIFO_CR = IPC_FIFO_ENABLE | IPC_FIFO_RECV_IRQ | IPC_FIFO_SEND_CLEAR;
	restart_sound();
}

// A ring and timer for the renderer's rate; the second processor starts playing them at its
// next vertical blank. Without a ring the machine runs silently; the next renderer tries again.
void DigitalRenderer::restart_sound()
{
	u32 ime = REG_IME;
	REG_IME = 0;
	if (SoundSystemInit(rate, SoundRingSamples(rate), 0, 16))
		SoundStartMixer();
	REG_IME = ime;
}

// The handlers must never see a deleted renderer
void DigitalRenderer::exit_sound()
{
	u32 ime = REG_IME;
	REG_IME = 0;
	if (p == this)
		p = nullptr;
	REG_IME = ime;
}

void DigitalRenderer::Pause()
{
	paused = true;
}

void DigitalRenderer::Resume()
{
	paused = false;
}
