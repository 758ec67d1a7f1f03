// The date value (days since 1899-12-30), its conversions to and from calendar fields, and the time-zone flag.
#pragma once

#include <cstdint>
#include <ctime>

// Day number of 1970-01-01 00:00 UTC.
constexpr double DATE_UNIX_EPOCH_DAY = 25569.0;
constexpr double DATE_SECONDS_PER_DAY = 86400.0;

// Seconds since 1970 of a date, truncated toward zero; false for NaN, infinities and dates whose
// seconds do not fit in 64 bits.
bool Date_ToSeconds(double date, int64_t* seconds);
// The date of seconds since 1970 (half a second added before the division).
double Date_FromSeconds(int64_t seconds);
// The calendar fields of a date by the time-zone flag; false when the platform rejects it.
bool Date_Breakdown(double date, tm* fields);
// The date of calendar fields by the flag (overflowing fields normalise); false when rejected.
bool Date_Rebuild(tm* fields, double* date);

// The flag: true (the start value) uses local time, false UTC.
bool Date_IsLocal();
void Date_SetLocal(bool local);

// The current time broken down by the flag.
tm Date_GetCurrentTime();
// Seconds from the start of the year to the moment (month 1 to 12, February of 29 days in leap
// years); 0 for a negative year.
int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
bool Date_IsLeapYear(int64_t year);
// Days of month 1 to 12 in the year.
int32_t Date_DaysInMonth(int64_t year, int32_t month);
