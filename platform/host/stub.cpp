// Temporary console: a free-running clock, no interrupts, no keys.
#include <nds.h>

#include <chrono>
#include <thread>

static u32 timer_value()
{
	// Set at the first call, so the count starts near zero whenever that comes.
	static auto start = std::chrono::steady_clock::now();
	auto d = std::chrono::steady_clock::now() - start;
	// One tick per 30555 ns: a second gives 32727 ticks, and the upper half first changes after
	// about two seconds.
	return static_cast<u32>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 30555);
}

HostReg16::operator u16() const
{
	// Two 16-bit registers together show the 32-bit count, lower half here.
	if (addr == 0x04000100u)
		return timer_value() & 0xffff;
	if (addr == 0x04000104u)
		return timer_value() >> 16;
	return 0;
}

const HostReg16 &HostReg16::operator=(u16) const
{
	// Writes are dropped; the clock cannot be stopped or set.
	return *this;
}

void irqInit() {}
void irqSet(u32, void (*)()) {}
void irqEnable(u32) {}
void scanKeys() {}
u32 keysUp()
{
	return 0;
}
u32 keysHeld()
{
	return 0;
}
void swiWaitForVBlank()
{
	std::this_thread::sleep_for(std::chrono::milliseconds(16));
}
void platformBusyWait(u32 us)
{
	std::this_thread::sleep_for(std::chrono::microseconds(us));
}
bool fatInitDefault()
{
	return true;
}
