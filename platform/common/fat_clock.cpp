// Calendar arithmetic of the card's file dates and the console's BCD clock reading in seconds.
#include "common/fat_clock.h"

namespace common {

long FatDaysSince1970(int year, int month, int day)
{
    year -= month <= 2;
    long era = (year >= 0 ? year : year - 399) / 400;
    long year_of_era = year - era * 400;
    long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year - 719468;
}

// The value of a BCD byte, or -1 if a digit is no decimal digit or the value is outside low..high
static int bcd(u8 byte, int low, int high)
{
    if ((byte >> 4) > 9 || (byte & 15) > 9)
        return -1;
    int value = (byte >> 4) * 10 + (byte & 15);
    return value >= low && value <= high ? value : -1;
}

static bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool FatClockSeconds(const u8 reading[7], time_t *seconds)
{
    static const int MONTH_DAYS[12] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    int year = bcd(reading[0], 0, 99), month = bcd(reading[1], 1, 12), day = bcd(reading[2], 1, 31);
    int hour = bcd(reading[4], 0, 23), minute = bcd(reading[5], 0, 59), second = bcd(reading[6], 0, 59);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    year += 2000;
    if (day > MONTH_DAYS[month - 1] || (month == 2 && day == 29 && !leap(year)))
        return false;
    *seconds = static_cast<time_t>(FatDaysSince1970(year, month, day)) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

}  // namespace common
