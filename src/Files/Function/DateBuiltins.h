// The date_ built-ins: calendar arithmetic on date values by the time-zone flag.
#pragma once

#include "Files/Code/Script.h"

// The rows of the misc family that come after the clipboard's, in their fixed order.
void Date_RegisterFunctions();

// BUILTIN_FUNCTION opens the definitions as well as these declarations, so the parameter list is
// written in one place and a declaration cannot drift from its body. A body has result, self, argc
// and args at hand and answers by writing result, not by returning a value. The order of the lines
// here has no effect: a script reaches a built-in by the name in its table row, and the order of
// the rows fixes the numbers. A renamed function must change here, at its body and in its row.
BUILTIN_FUNCTION(F_DateCurrentDatetime);
BUILTIN_FUNCTION(F_DateCreateDatetime);
BUILTIN_FUNCTION(F_DateValidDatetime);
BUILTIN_FUNCTION(F_DateIncYear);
BUILTIN_FUNCTION(F_DateIncMonth);
BUILTIN_FUNCTION(F_DateIncWeek);
BUILTIN_FUNCTION(F_DateIncDay);
BUILTIN_FUNCTION(F_DateIncHour);
BUILTIN_FUNCTION(F_DateIncMinute);
BUILTIN_FUNCTION(F_DateIncSecond);
BUILTIN_FUNCTION(F_DateGetYear);
BUILTIN_FUNCTION(F_DateGetMonth);
BUILTIN_FUNCTION(F_DateGetWeek);
BUILTIN_FUNCTION(F_DateGetDay);
BUILTIN_FUNCTION(F_DateGetHour);
BUILTIN_FUNCTION(F_DateGetMinute);
BUILTIN_FUNCTION(F_DateGetSecond);
BUILTIN_FUNCTION(F_DateGetWeekday);
BUILTIN_FUNCTION(F_DateGetDayOfYear);
BUILTIN_FUNCTION(F_DateGetHourOfYear);
BUILTIN_FUNCTION(F_DateGetMinuteOfYear);
BUILTIN_FUNCTION(F_DateGetSecondOfYear);
BUILTIN_FUNCTION(F_DateYearSpan);
BUILTIN_FUNCTION(F_DateMonthSpan);
BUILTIN_FUNCTION(F_DateWeekSpan);
BUILTIN_FUNCTION(F_DateDaySpan);
BUILTIN_FUNCTION(F_DateHourSpan);
BUILTIN_FUNCTION(F_DateMinuteSpan);
BUILTIN_FUNCTION(F_DateSecondSpan);
BUILTIN_FUNCTION(F_DateCompareDatetime);
BUILTIN_FUNCTION(F_DateCompareDate);
BUILTIN_FUNCTION(F_DateCompareTime);
BUILTIN_FUNCTION(F_DateDateOf);
BUILTIN_FUNCTION(F_DateTimeOf);
BUILTIN_FUNCTION(F_DateDatetimeString);
BUILTIN_FUNCTION(F_DateDateString);
BUILTIN_FUNCTION(F_DateTimeString);
BUILTIN_FUNCTION(F_DateDaysInMonth);
BUILTIN_FUNCTION(F_DateDaysInYear);
BUILTIN_FUNCTION(F_DateLeapYear);
BUILTIN_FUNCTION(F_DateIsToday);
BUILTIN_FUNCTION(F_DateSetTimezone);
BUILTIN_FUNCTION(F_DateGetTimezone);
