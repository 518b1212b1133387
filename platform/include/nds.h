// Temporary console interface: timers, interrupts and keys only (replaced by the console layer).
#ifndef NDS_H
#define NDS_H

#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;

struct HostReg16 {
	u32 addr;
	operator u16() const;
	const HostReg16 &operator=(u16 v) const;
};

#define TIMER_DATA(n) (HostReg16{0x04000100u + 4u * (n)})
#define TIMER_CR(n) (HostReg16{0x04000102u + 4u * (n)})
#define TIMER_ENABLE 0x80
#define TIMER_CASCADE 0x04
#define TIMER_DIV_1024 0x03

#define IRQ_VBLANK (1u << 0)

void irqInit();
void irqSet(u32 mask, void (*handler)());
void irqEnable(u32 mask);
void scanKeys();
u32 keysHeld();
void swiWaitForVBlank();
void platformBusyWait(u32 microseconds);

#endif
