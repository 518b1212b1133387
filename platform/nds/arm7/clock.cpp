// The real-time clock over its serial port: date and time read into the transfer region at
// start and then once a second, on the overflow interrupt of timer 2.
#include <nds.h>

#define REG_RTC (*(volatile u16 *)0x04000138)

static const u16 RTC_DATA = BIT(0);
static const u16 RTC_CLOCK = BIT(1);
static const u16 RTC_SELECT = BIT(2);
static const u16 RTC_DATA_OUT = BIT(4);
static const u16 RTC_CLOCK_OUT = BIT(5);
static const u16 RTC_SELECT_OUT = BIT(6);
static const u8 RTC_READ_DATE_TIME = 0xA6;

// The clock's bit cell: about 5 microseconds per half
static void rtc_delay() { platformBusyWait(5); }

static void rtc_write_byte(u8 byte)
{
    for (int i = 0; i < 8; i++) {
        u16 bit = (byte >> i) & 1 ? RTC_DATA : 0;
        REG_RTC = RTC_SELECT_OUT | RTC_CLOCK_OUT | RTC_DATA_OUT | RTC_SELECT | bit;
        rtc_delay();
        REG_RTC = RTC_SELECT_OUT | RTC_CLOCK_OUT | RTC_DATA_OUT | RTC_SELECT | RTC_CLOCK | bit;
        rtc_delay();
    }
}

static u8 rtc_read_byte()
{
    u8 byte = 0;
    for (int i = 0; i < 8; i++) {
        REG_RTC = RTC_SELECT_OUT | RTC_CLOCK_OUT | RTC_SELECT;
        rtc_delay();
        REG_RTC = RTC_SELECT_OUT | RTC_CLOCK_OUT | RTC_SELECT | RTC_CLOCK;
        rtc_delay();
        if (REG_RTC & RTC_DATA)
            byte |= static_cast<u8>(1 << i);
    }
    return byte;
}

static void read_clock()
{
    REG_RTC = RTC_SELECT_OUT | RTC_CLOCK_OUT | RTC_CLOCK;
    rtc_delay();
    REG_RTC = RTC_SELECT_OUT | RTC_CLOCK_OUT | RTC_SELECT | RTC_CLOCK;
    rtc_delay();
    rtc_write_byte(RTC_READ_DATE_TIME);
    u8 time[7];
    for (u8 &b : time)
        b = rtc_read_byte();
    REG_RTC = RTC_SELECT_OUT | RTC_CLOCK_OUT | RTC_CLOCK;
    time[4] &= 0x3F;   // hour without the PM flag
    for (int i = 0; i < 7; i++)
        IPC->time[i] = time[i];
    IPC->time[7] = 0;
}

// Timer 2 at a 1024th of the bus clock overflows once a second
static const u16 CLOCK_TIMER = 2;
static const u16 COUNTS_PER_SECOND = BUS_CLOCK / 1024;

void initClockIRQ(void)
{
    read_clock();
    TIMER_CR(CLOCK_TIMER) = 0;
    TIMER_DATA(CLOCK_TIMER) = static_cast<u16>(0x10000 - COUNTS_PER_SECOND);
    TIMER_CR(CLOCK_TIMER) = TIMER_ENABLE | TIMER_IRQ_REQ | TIMER_DIV_1024;
    irqSet(IRQ_TIMER(CLOCK_TIMER), read_clock);
    irqEnable(IRQ_TIMER(CLOCK_TIMER));
}
