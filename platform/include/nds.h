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
#define BIT(n) (1u << (n))
#define KEY_A BIT(0)
#define KEY_B BIT(1)
#define KEY_SELECT BIT(2)
#define KEY_START BIT(3)
#define KEY_RIGHT BIT(4)
#define KEY_LEFT BIT(5)
#define KEY_UP BIT(6)
#define KEY_DOWN BIT(7)
#define KEY_R BIT(8)
#define KEY_L BIT(9)
#define KEY_X BIT(10)
#define KEY_Y BIT(11)

u32 keysUp();
void scanKeys();
u32 keysHeld();
void swiWaitForVBlank();
void platformBusyWait(u32 microseconds);

#endif
