// The touch controller over SPI (device 2, 2 MHz): 12-bit readings of X, Y and pressure,
// turned into screen pixels with the calibration points of the firmware user settings.
#include <nds.h>

#include "spi.h"

// Calibration in the firmware user settings the boot firmware copied to main RAM
struct Calibration {
    u16 adc_x1, adc_y1;
    u8 scr_x1, scr_y1;
    u16 adc_x2, adc_y2;
    u8 scr_x2, scr_y2;
};
static const u32 USER_CALIBRATION_ADDRESS = 0x027FFC80 + 0x58;

static Calibration calibration;

static const u8 TOUCH_X = 0xD0;
static const u8 TOUCH_Y = 0x90;
static const u8 TOUCH_Z1 = 0xB0;
static const u8 TOUCH_Z2 = 0xC0;
static const u16 PEN_UP = BIT(6);

void readUserSettings(void)
{
    const volatile u8 *p = static_cast<const volatile u8 *>(mainMemoryAt(USER_CALIBRATION_ADDRESS));
    calibration.adc_x1 = static_cast<u16>(p[0] | p[1] << 8);
    calibration.adc_y1 = static_cast<u16>(p[2] | p[3] << 8);
    calibration.scr_x1 = p[4];
    calibration.scr_y1 = p[5];
    calibration.adc_x2 = static_cast<u16>(p[6] | p[7] << 8);
    calibration.adc_y2 = static_cast<u16>(p[8] | p[9] << 8);
    calibration.scr_x2 = p[10];
    calibration.scr_y2 = p[11];
}

static u16 touch_read(u8 command)
{
    u32 saved = REG_IME;
    REG_IME = 0;
    SpiExchange(SPI_ENABLE | SPI_HOLD | SPI_DEVICE_TOUCH | SPI_2MHZ, command);
    u8 high = SpiExchange(SPI_ENABLE | SPI_HOLD | SPI_DEVICE_TOUCH | SPI_2MHZ, 0);
    u8 low = SpiExchange(SPI_ENABLE | SPI_DEVICE_TOUCH | SPI_2MHZ, 0);
    REG_IME = saved;
    return static_cast<u16>(((high << 8 | low) >> 3) & 0xFFF);
}

// A reading is kept only when two in a row agree closely
static bool steady(u8 command, u16 *value)
{
    u16 first = touch_read(command);
    u16 second = touch_read(command);
    *value = static_cast<u16>((first + second) / 2);
    int difference = first > second ? first - second : second - first;
    return difference < 32;
}

static s16 to_pixel(u16 adc, u16 adc1, u16 adc2, u8 scr1, u8 scr2, int limit)
{
    if (adc2 == adc1)
        return 0;
    int pixel = (static_cast<int>(adc) - adc1) * (scr2 - scr1) / (adc2 - adc1) + scr1 - 1;
    return static_cast<s16>(pixel < 0 ? 0 : pixel > limit ? limit : pixel);
}

touchPosition touchReadXY(void)
{
    touchPosition tp = {};
    u16 x, y;
    if ((REG_KEYXY & PEN_UP) || !steady(TOUCH_X, &x) || !steady(TOUCH_Y, &y) || x == 0 || y == 0xFFF)
        return tp;
    tp.x = static_cast<s16>(x);
    tp.y = static_cast<s16>(y);
    const Calibration &c = calibration;
    tp.px = to_pixel(x, c.adc_x1, c.adc_x2, c.scr_x1, c.scr_x2, 255);
    tp.py = to_pixel(y, c.adc_y1, c.adc_y2, c.scr_y1, c.scr_y2, 191);
    tp.z1 = touch_read(TOUCH_Z1);
    tp.z2 = touch_read(TOUCH_Z2);
    return tp;
}
