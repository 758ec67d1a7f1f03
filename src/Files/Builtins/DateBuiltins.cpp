// The date_ built-ins over the date value's conversions.
#include "Files/Builtins/DateBuiltins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <limits>

#include "Files/Run/TimeSource/Date.h"
#include "Files/Support/WideText.h"

namespace {

// Implements date arithmetic, field access, comparison and formatting for scripts, where a date is
// a real number counted in days. Most built-ins break the number down into a tm, read or change
// fields, and, where a new date is wanted, rebuild the number from them. Spans and two of the
// comparisons work on the numbers directly. A date that cannot be broken down gives a fallback
// that differs by built-in: -1, 0, 365 or a fixed text. The local-time setting is the state shared
// between calls, reached through Date_SetLocal and Date_IsLocal.
constexpr int32_t TM_YEAR_BASE = 1900;
constexpr int32_t FIRST_VALID_YEAR = 1970;
constexpr int32_t DAYS_PER_WEEK = 7;
constexpr int32_t SECONDS_PER_HOUR = 3600;
constexpr int32_t SECONDS_PER_MINUTE = 60;
constexpr int32_t SECONDS_PER_DAY = 86400;
// The date string's buffer, in characters.
constexpr size_t DATE_TEXT_CHARACTERS = 1024;
// Returned in place of a formatted date when the breakdown or the formatting fails.
constexpr const char* INVALID_TIME_TEXT = "invalid time";
// time_of keeps the time of day on 1 January 1970 (a Thursday).
constexpr int EPOCH_TM_YEAR = 70;
// tm_wday counts from Sunday as 0, which makes Thursday 4.
constexpr int EPOCH_WEEKDAY = 4;
// Span factors per unit: a year of 365.25 days, a month of 30.4375.
constexpr double SPAN_YEARS = 1.0 / 365.25;
constexpr double SPAN_MONTHS = 1.0 / 30.4375;
constexpr double SPAN_WEEKS = 1.0 / 7.0;
// From here the factors multiply up from days: a difference of 0.5 gives 12 hours, 720 minutes or
// 43200 seconds.
constexpr double SPAN_HOURS = 24.0;
constexpr double SPAN_MINUTES = 1440.0;
constexpr double SPAN_SECONDS = 86400.0;

// The date of argument 0 broken down, or false.
bool Breakdown(RValue* args, tm* fields)
{
    return Date_Breakdown(KVGetReal(args, 0), fields);
}

// Adds amount to one field, in 64 bits: a sum outside the field's range fails the rebuild.
void IncrementField(RValue& result, RValue* args, int tm::*field, int64_t unit)
{
    tm fields{};
    double date = -1.0;
    if (Breakdown(args, &fields)) {
        // The amount is widened before it is multiplied, because a 32-bit week count times 7 may
        // not fit in 32 bits. Three weeks on day 20 give 20 + 21 = 41, and the rebuild receives
        // that day number as it is.
        const int64_t sum = static_cast<int64_t>(fields.*field) + static_cast<int64_t>(KVGetInt32(args, 1)) * unit;
        const bool inRange = sum >= std::numeric_limits<int>::min() && sum <= std::numeric_limits<int>::max();
        // The narrowed value is meaningless when the sum is out of range, but the test below then
        // skips the rebuild and returns -1.
        fields.*field = static_cast<int>(sum);
        // A negative flag is the C library's way of saying that daylight saving is unknown; the
        // old date's flag may not hold for the new one.
        fields.tm_isdst = -1;
        if (!inRange || !Date_Rebuild(&fields, &date)) {
            date = -1.0;
        }
    }
    Script_ReturnReal(result, date);
}

void ReturnField(RValue& result, RValue* args, int tm::*field, int offset)
{
    tm fields{};
    // The offset turns the tm's base into the script's: tm_year 124 gives 2024 and tm_mon 0 gives
    // 1. It is not added to the -1 of a rejected date.
    Script_ReturnReal(result, Breakdown(args, &fields) ? fields.*field + offset : -1.0);
}

// Seconds into the year of the date, with the day of month shifted by dayShift; -1 when rejected.
int32_t SecondsIntoYear(RValue* args, int32_t dayShift)
{
    tm fields{};
    if (!Breakdown(args, &fields)) {
        return -1;
    }
    return Date_SecondsIntoYear(fields.tm_year + TM_YEAR_BASE, fields.tm_mon + 1, fields.tm_mday + dayShift,
                                fields.tm_hour, fields.tm_min, fields.tm_sec);
}

void ReturnYearCount(RValue& result, RValue* args, int32_t dayShift, int32_t divisor)
{
    const int32_t seconds = SecondsIntoYear(args, dayShift);
    // Both operands are integers, so the remainder is dropped: 90000 seconds divided by 86400 give
    // 1. A rejected date gives 0 here, unlike the week built-in's -1.
    Script_ReturnReal(result, seconds < 0 ? 0.0 : seconds / divisor);
}

void ReturnSpan(RValue& result, RValue* args, double factor)
{
    // The absolute value makes the argument order irrelevant, and the result keeps its fraction:
    // dates 10 days apart are 10 / 7, about 1.43 weeks.
    Script_ReturnReal(result, std::fabs(KVGetReal(args, 0) - KVGetReal(args, 1)) * factor);
}

double Order(double a, double b)
{
    // If either value is NaN both comparisons fail, and the answer is -1.
    return a == b ? 0.0 : (a > b ? 1.0 : -1.0);
}

// Formats with the time locale through the wide call, so the text reaches scripts as UTF-8.
void ReturnDateText(RValue& result, RValue* args, const wchar_t* format)
{
    tm fields{};
    wchar_t text[DATE_TEXT_CHARACTERS] = {};
    // wcsftime returns 0 when the text does not fit, and the buffer's contents cannot then be
    // relied on.
    if (!Breakdown(args, &fields) || std::wcsftime(text, DATE_TEXT_CHARACTERS, format, &fields) == 0) {
        Script_ReturnString(result, INVALID_TIME_TEXT);
        return;
    }
    Script_ReturnString(result, WideText_ToUTF8(text).c_str());
}

// Rejected dates keep a time of 0.
int32_t SecondOfDay(double date)
{
    tm fields{};
    if (!Date_Breakdown(date, &fields)) {
        return 0;
    }
    // For example, 13:01:05 gives 46800 + 60 + 5 = 46865.
    return fields.tm_hour * SECONDS_PER_HOUR + fields.tm_min * SECONDS_PER_MINUTE + fields.tm_sec;
}

bool ValidDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    // The order matters: the month is checked before Date_DaysInMonth is called, so that call only
    // sees months 1 to 12. The year has no upper limit, and second 60 is refused.
    return year >= FIRST_VALID_YEAR && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month) &&
           hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

}  // namespace

BUILTIN_FUNCTION(F_DateCurrentDatetime)
{
    Script_ReturnReal(result, Date_FromSeconds(_time64(nullptr)));
}

BUILTIN_FUNCTION(F_DateCreateDatetime)
{
    tm fields{};
    // Years before 1900 are raised to 1900: 1850 gives -50, which becomes 0. The other fields go
    // to the rebuild without a range check.
    fields.tm_year = std::max(KVGetInt32(args, 0) - TM_YEAR_BASE, 0);
    fields.tm_mon = KVGetInt32(args, 1) - 1;
    fields.tm_mday = KVGetInt32(args, 2);
    fields.tm_hour = KVGetInt32(args, 3);
    fields.tm_min = KVGetInt32(args, 4);
    fields.tm_sec = KVGetInt32(args, 5);
    fields.tm_isdst = -1;
    double date = 0.0;
    if (!Date_Rebuild(&fields, &date)) {
        // On this path the result is not assigned, so it stays as the caller prepared it.
        VM_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    Script_ReturnReal(result, date);
}

BUILTIN_FUNCTION(F_DateValidDatetime)
{
    const bool valid = ValidDate(KVGetInt32(args, 0), KVGetInt32(args, 1), KVGetInt32(args, 2), KVGetInt32(args, 3),
                                 KVGetInt32(args, 4), KVGetInt32(args, 5));
    Script_ReturnReal(result, valid ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_DateIncYear) { IncrementField(result, args, &tm::tm_year, 1); }
BUILTIN_FUNCTION(F_DateIncMonth) { IncrementField(result, args, &tm::tm_mon, 1); }
// The tm has no week field to change, so weeks are added as seven days each to the day of the
// month.
BUILTIN_FUNCTION(F_DateIncWeek) { IncrementField(result, args, &tm::tm_mday, DAYS_PER_WEEK); }
BUILTIN_FUNCTION(F_DateIncDay) { IncrementField(result, args, &tm::tm_mday, 1); }
BUILTIN_FUNCTION(F_DateIncHour) { IncrementField(result, args, &tm::tm_hour, 1); }
BUILTIN_FUNCTION(F_DateIncMinute) { IncrementField(result, args, &tm::tm_min, 1); }
BUILTIN_FUNCTION(F_DateIncSecond) { IncrementField(result, args, &tm::tm_sec, 1); }

BUILTIN_FUNCTION(F_DateGetYear) { ReturnField(result, args, &tm::tm_year, TM_YEAR_BASE); }
BUILTIN_FUNCTION(F_DateGetMonth) { ReturnField(result, args, &tm::tm_mon, 1); }
BUILTIN_FUNCTION(F_DateGetDay) { ReturnField(result, args, &tm::tm_mday, 0); }
BUILTIN_FUNCTION(F_DateGetHour) { ReturnField(result, args, &tm::tm_hour, 0); }
BUILTIN_FUNCTION(F_DateGetMinute) { ReturnField(result, args, &tm::tm_min, 0); }
BUILTIN_FUNCTION(F_DateGetSecond) { ReturnField(result, args, &tm::tm_sec, 0); }
// Needs no offset: 0 is Sunday and 6 is Saturday.
BUILTIN_FUNCTION(F_DateGetWeekday) { ReturnField(result, args, &tm::tm_wday, 0); }

BUILTIN_FUNCTION(F_DateGetWeek)
{
    const int32_t seconds = SecondsIntoYear(args, 1);
    // Two whole-number divisions, first to days and then to weeks: 950400 seconds are 11 days,
    // which is week 1. The day shift of 1 is already in the seconds, so weeks turn over a day
    // earlier than elapsed days alone would give.
    Script_ReturnReal(result, seconds < 0 ? -1.0 : (seconds / SECONDS_PER_DAY) / DAYS_PER_WEEK);
}

// The shift of 1 puts the day number one ahead of the elapsed days; the three counts below pass 0
// and report elapsed units.
BUILTIN_FUNCTION(F_DateGetDayOfYear) { ReturnYearCount(result, args, 1, SECONDS_PER_DAY); }
BUILTIN_FUNCTION(F_DateGetHourOfYear) { ReturnYearCount(result, args, 0, SECONDS_PER_HOUR); }
BUILTIN_FUNCTION(F_DateGetMinuteOfYear) { ReturnYearCount(result, args, 0, SECONDS_PER_MINUTE); }
BUILTIN_FUNCTION(F_DateGetSecondOfYear) { ReturnYearCount(result, args, 0, 1); }

BUILTIN_FUNCTION(F_DateYearSpan) { ReturnSpan(result, args, SPAN_YEARS); }
BUILTIN_FUNCTION(F_DateMonthSpan) { ReturnSpan(result, args, SPAN_MONTHS); }
BUILTIN_FUNCTION(F_DateWeekSpan) { ReturnSpan(result, args, SPAN_WEEKS); }
BUILTIN_FUNCTION(F_DateDaySpan) { ReturnSpan(result, args, 1.0); }
BUILTIN_FUNCTION(F_DateHourSpan) { ReturnSpan(result, args, SPAN_HOURS); }
BUILTIN_FUNCTION(F_DateMinuteSpan) { ReturnSpan(result, args, SPAN_MINUTES); }
BUILTIN_FUNCTION(F_DateSecondSpan) { ReturnSpan(result, args, SPAN_SECONDS); }

BUILTIN_FUNCTION(F_DateCompareDatetime)
{
    Script_ReturnReal(result, Order(KVGetReal(args, 0), KVGetReal(args, 1)));
}

BUILTIN_FUNCTION(F_DateCompareDate)
{
    // Reads both dates as integers, so dates with the same integer reading compare equal whatever
    // their times. No breakdown takes place, so a rejected date is compared like any other number.
    Script_ReturnReal(result, Order(KVGetInt32(args, 0), KVGetInt32(args, 1)));
}

BUILTIN_FUNCTION(F_DateCompareTime)
{
    // Only the time of day counts, so dates years apart can be equal, and a rejected date compares
    // as midnight.
    Script_ReturnReal(result, Order(SecondOfDay(KVGetReal(args, 0)), SecondOfDay(KVGetReal(args, 1))));
}

BUILTIN_FUNCTION(F_DateDateOf)
{
    tm fields{};
    double date = -1.0;
    if (Breakdown(args, &fields)) {
        fields.tm_hour = 0;
        fields.tm_min = 0;
        fields.tm_sec = 0;
        // Midnight may fall under a different daylight saving state than the original time, so the
        // flag is reset before the rebuild.
        fields.tm_isdst = -1;
        if (!Date_Rebuild(&fields, &date)) {
            date = -1.0;
        }
    }
    Script_ReturnReal(result, date);
}

BUILTIN_FUNCTION(F_DateTimeOf)
{
    tm fields{};
    double date = -1.0;
    if (Breakdown(args, &fields)) {
        // Replaces every calendar field and leaves hour, minute and second alone, so results from
        // different days can be compared directly.
        fields.tm_year = EPOCH_TM_YEAR;
        fields.tm_mon = 0;
        fields.tm_mday = 1;
        fields.tm_wday = EPOCH_WEEKDAY;
        fields.tm_yday = 0;
        fields.tm_isdst = -1;
        if (!Date_Rebuild(&fields, &date)) {
            date = -1.0;
        }
    }
    Script_ReturnReal(result, date);
}

// The formats are the locale's own: %c for date and time, %x for the date, %X for the time.
BUILTIN_FUNCTION(F_DateDatetimeString) { ReturnDateText(result, args, L"%c"); }
BUILTIN_FUNCTION(F_DateDateString) { ReturnDateText(result, args, L"%x"); }
BUILTIN_FUNCTION(F_DateTimeString) { ReturnDateText(result, args, L"%X"); }

BUILTIN_FUNCTION(F_DateDaysInMonth)
{
    tm fields{};
    const bool known = Breakdown(args, &fields);
    // A rejected date gives 0 days, whereas the year built-in below falls back to 365.
    Script_ReturnReal(result, known ? Date_DaysInMonth(fields.tm_year + TM_YEAR_BASE, fields.tm_mon + 1) : 0);
}

BUILTIN_FUNCTION(F_DateDaysInYear)
{
    tm fields{};
    const bool leap = Breakdown(args, &fields) && Date_IsLeapYear(fields.tm_year + TM_YEAR_BASE);
    Script_ReturnReal(result, leap ? 366.0 : 365.0);
}

BUILTIN_FUNCTION(F_DateLeapYear)
{
    tm fields{};
    const bool leap = Breakdown(args, &fields) && Date_IsLeapYear(fields.tm_year + TM_YEAR_BASE);
    Script_ReturnReal(result, leap ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_DateIsToday)
{
    tm fields{};
    const tm now = Date_GetCurrentTime();
    // Year and day of year settle the calendar day; the time of day plays no part.
    const bool today = Breakdown(args, &fields) && fields.tm_year == now.tm_year && fields.tm_mon == now.tm_mon &&
                       fields.tm_yday == now.tm_yday;
    Script_ReturnReal(result, today ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_DateSetTimezone)
{
    // Scripts use 0 for local time, the reverse of the flag stored here. Any other value turns
    // local time off, and the getter below reports that as 1.
    Date_SetLocal(KVGetInt32(args, 0) == 0);
    Script_ReturnReal(result, 0.0);
}

BUILTIN_FUNCTION(F_DateGetTimezone)
{
    Script_ReturnReal(result, Date_IsLocal() ? 0.0 : 1.0);
}
