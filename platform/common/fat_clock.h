// The clock behind the dates of the card's files: calendar arithmetic, and the console's clock
// reading (BCD, as the ARM7 publishes it) in seconds since 1970 for the C library's time().
#pragma once

#include <time.h>

#include "nds/types.h"

namespace common {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month 1-12)
long FatDaysSince1970(int year, int month, int day);

// A clock reading: year 00-99 (2000-2099), month, day, weekday, hour (24-hour), minute,
// second, each in BCD. False for a reading that is no date and time (the clock not read yet,
// or a garbled transfer), and *seconds is then left alone.
bool FatClockSeconds(const u8 reading[7], time_t *seconds);

}  // namespace common
