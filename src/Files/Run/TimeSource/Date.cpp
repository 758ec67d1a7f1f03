// The date value and its conversions over msvcrt's 64-bit calendar functions, by the time-zone flag.
#include "Files/Run/TimeSource/Date.h"

#include <cmath>
#include <ctime>

#include "Files/Code/Script.h"

namespace {

bool g_DateLocal = true;

constexpr int32_t MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t SECONDS_PER_MINUTE = 60;
constexpr int32_t MINUTES_PER_HOUR = 60;
constexpr int32_t HOURS_PER_DAY = 24;

}  // namespace

bool Date_ToSeconds(double date, int64_t* seconds)
{
    const double value = (date - DATE_UNIX_EPOCH_DAY) * DATE_SECONDS_PER_DAY;
    const int64_t whole = Real_ToInt64Truncated(value);
    if (whole == INT64_TRUNCATION_INVALID) {
        return false;
    }
    *seconds = whole;
    return true;
}

double Date_FromSeconds(int64_t seconds)
{
    return (static_cast<double>(seconds) + 0.5) / DATE_SECONDS_PER_DAY + DATE_UNIX_EPOCH_DAY;
}

bool Date_Breakdown(double date, tm* fields)
{
    int64_t seconds = 0;
    if (!Date_ToSeconds(date, &seconds)) {
        return false;
    }
    const __time64_t when = seconds;
    // Main thread only: the shared result is copied at once.
    const tm* result = g_DateLocal ? _localtime64(&when) : _gmtime64(&when);
    if (result == nullptr) {
        return false;
    }
    *fields = *result;
    return true;
}

bool Date_Rebuild(tm* fields, double* date)
{
    const __time64_t seconds = g_DateLocal ? _mktime64(fields) : _mkgmtime64(fields);
    if (seconds == -1) {
        return false;
    }
    *date = Date_FromSeconds(seconds);
    return true;
}

bool Date_IsLocal()
{
    return g_DateLocal;
}

void Date_SetLocal(bool local)
{
    g_DateLocal = local;
}

tm Date_GetCurrentTime()
{
    const __time64_t now = _time64(nullptr);
    const tm* result = g_DateLocal ? _localtime64(&now) : _gmtime64(&now);
    return result != nullptr ? *result : tm{};
}

bool Date_IsLeapYear(int64_t year)
{
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

int32_t Date_DaysInMonth(int64_t year, int32_t month)
{
    if (month < 1 || month > 12) {
        return 0;
    }
    return MONTH_DAYS[month - 1] + (month == 2 && Date_IsLeapYear(year) ? 1 : 0);
}

int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    if (year < 0) {
        return 0;
    }
    int64_t days = day - 1;
    for (int32_t m = 1; m < month && m <= 12; ++m) {
        days += Date_DaysInMonth(year, m);
    }
    const int64_t total = ((days * HOURS_PER_DAY + hour) * MINUTES_PER_HOUR + minute) * SECONDS_PER_MINUTE + second;
    return static_cast<int32_t>(total);
}
