// Console-specific part of the machine: tick timer, platform hooks and the button poll.
#include "C64.h"

#include <nds.h>

// Timers 0 and 1 cascaded count the bus clock divided by 1024
static uint32 timer_count()
{
	uint16 hi = TIMER_DATA(1);
	uint16 lo = TIMER_DATA(0);
	uint16 hi2 = TIMER_DATA(1);
	if (hi2 != hi)
		lo = TIMER_DATA(0);
	return (static_cast<uint32>(hi2) << 16) | lo;
}

void StartTimers()
{
	TIMER_CR(0) = 0;
	TIMER_CR(1) = 0;
	TIMER_DATA(0) = 0;
	TIMER_DATA(1) = 0;
	TIMER_CR(1) = TIMER_ENABLE | TIMER_CASCADE;
	TIMER_CR(0) = TIMER_ENABLE | TIMER_DIV_1024;
}

uint32 GetTicks()
{
	return timer_count() >> 5;
}

// Microseconds since StartTimers, wrapping after about 36 minutes
uint32 GetMicroseconds()
{
	return static_cast<uint32>(static_cast<uint64>(timer_count()) * 1024 * 1000000 / 33513982);
}

void Pause(unsigned long ms)
{
	uint32 start = GetTicks();
	while (GetTicks() - start < ms)
		platformBusyWait(1000);
}

void usleep(unsigned long microSeconds)
{
	platformBusyWait(microSeconds);
}

void C64::c64_ctor1()
{
	StartTimers();
}

void C64::c64_ctor2() {}

void C64::c64_dtor() {}

void C64::open_close_joysticks(int, int, int, int) {}

uint8 C64::poll_joystick(int)
{
	scanKeys();
	return 0xff;
}
