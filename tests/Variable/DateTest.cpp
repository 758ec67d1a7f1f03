// The date family: UTC dates against known days, local time against msvcrt, and dates the calendar rejects.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "Files/Builtins/DateBuiltins.h"
#include "Files/Run/TimeSource/Date.h"
#include "Variable/VariableTestSupport.h"

namespace {

// 2024-02-29 00:00 UTC and 2025-03-01 00:00 UTC as date values.
constexpr double kLeapDay2024 = 45351.0;
// 366 days after the leap day: one day to 1 March 2024, then 365 to 1 March 2025, so 45351 + 366 =
// 45717.
constexpr double kMarchFirst2025 = 45717.0;
// 54 days before 1 March 2025, so 45717 - 54 = 45663. Subtracting 5 from it gives 1 January, which
// the day-of-year checks use.
constexpr double kJanuarySixth2025 = 45663.0;

// Runs each test with the date functions in UTC, so the expected fields do not depend on the
// machine's time zone. The flag outlives a test, so TearDown turns local time on again.
class DateTest : public VariableTest {
protected:
    void SetUp() override
    {
        VariableTest::SetUp();
        Date_SetLocal(false);
    }
    void TearDown() override
    {
        Date_SetLocal(true);
        VariableTest::TearDown();
    }

    template <typename... Numbers>
    RValue Call(BuiltinFunction function, Numbers... numbers)
    {
        // The trailing undefined keeps the array non-empty when a builtin is called with no
        // numbers. It is not included in the count passed below.
        RValue args[] = {RValue_MakeReal(static_cast<double>(numbers))..., RValue_MakeUndefined()};
        // Starts as undefined, so a builtin that raises an error and writes nothing is seen as
        // KIND_UNDEFINED.
        RValue result = RValue_MakeUndefined();
        function(result, nullptr, nullptr, static_cast<int>(sizeof...(numbers)), args);
        return result;
    }
    template <typename... Numbers>
    double CallReal(BuiltinFunction function, Numbers... numbers)
    {
        RValue result = Call(function, numbers...);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(result.Kind(), KIND_NUMBER);
        return result.real;
    }
};

TEST_F(DateTest, CreateAndIncrementAcrossTheLeapDay)
{
    const double leap = CallReal(&F_DateCreateDatetime, 2024, 2, 29, 0, 0, 0);
    EXPECT_NEAR(leap, kLeapDay2024, 1e-5);
    // 29 February 2025 does not exist, so the extra day carries over into 1 March instead of being
    // cut back to the 28th.
    const double next = CallReal(&F_DateIncYear, leap, 1);
    EXPECT_NEAR(next, kMarchFirst2025, 1e-5);
    EXPECT_EQ(CallReal(&F_DateGetMonth, next), 3);
    EXPECT_EQ(CallReal(&F_DateGetDay, next), 1);
    EXPECT_EQ(CallReal(&F_DateGetYear, next), 2025);
    EXPECT_EQ(CallReal(&F_DateGetWeekday, next), 6);  // a Saturday
}

TEST_F(DateTest, ValidDatetime)
{
    struct Case {
        int y, mo, d, h, mi, s;
        double valid;
    };
    // The last column is the expected answer. 2000 is a leap year because 400 divides it, 1900 is
    // not, and hour 24 is refused although 23:59:59 is accepted.
    const Case cases[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2000, 2, 29, 0, 0, 0, 1},  {1900, 2, 29, 0, 0, 0, 0}, {1969, 6, 1, 0, 0, 0, 0},
        {2024, 13, 1, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0},  {2024, 4, 30, 23, 59, 59, 1},
        {2024, 4, 30, 24, 0, 0, 0}, {2024, 4, 30, 0, -1, 0, 0}, {2024, 4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal(&F_DateValidDatetime, c.y, c.mo, c.d, c.h, c.mi, c.s), c.valid) << c.y << "-" << c.mo << "-" << c.d;
    }
}

TEST_F(DateTest, WeeksAndDaysOfTheYear)
{
    // Weeks count from 0 and follow the day of the year, not the weekday: 6 January is 6 / 7 = 0
    // and the 7th is 7 / 7 = 1.
    EXPECT_EQ(CallReal(&F_DateGetWeek, kJanuarySixth2025), 0);
    EXPECT_EQ(CallReal(&F_DateGetWeek, kJanuarySixth2025 + 1), 1);
    EXPECT_EQ(CallReal(&F_DateGetDayOfYear, kJanuarySixth2025 - 5), 1);
    EXPECT_EQ(CallReal(&F_DateGetHourOfYear, kJanuarySixth2025 - 5), 0);
    // Half a day past midnight on 1 January is 0.5 * 86400 = 43200 seconds.
    EXPECT_EQ(CallReal(&F_DateGetSecondOfYear, kJanuarySixth2025 - 5 + 0.5), 43200);
    EXPECT_EQ(Date_SecondsIntoYear(2024, 3, 1, 0, 0, 0), (31 + 29) * 86400);
    EXPECT_EQ(Date_SecondsIntoYear(-1, 3, 1, 0, 0, 0), 0);
}

TEST_F(DateTest, SpansAndComparisons)
{
    // 30.4375 days is the mean month, 365.25 / 12.
    EXPECT_NEAR(CallReal(&F_DateMonthSpan, 100.0, 100.0 + 30.4375), 1.0, 1e-12);
    // The later date comes first here and second in the month check, yet both spans are positive.
    EXPECT_NEAR(CallReal(&F_DateHourSpan, 10.5, 10.0), 12.0, 1e-9);
    EXPECT_EQ(CallReal(&F_DateCompareDatetime, 2.0, 1.0), 1);
    // Only the whole days count: both values fall on day 45351, although the first is later in
    // that day.
    EXPECT_EQ(CallReal(&F_DateCompareDate, 45351.9, 45351.1), 0);
    EXPECT_EQ(CallReal(&F_DateCompareTime, kLeapDay2024 + 0.25, kMarchFirst2025 + 0.5), -1);
}

TEST_F(DateTest, RejectedDatesGiveTheFallbacks)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double before1970 = 20000.0;  // 1954: UTC breakdowns reject it
    for (double date : {kNaN, std::numeric_limits<double>::infinity(), 1e300, before1970}) {
        EXPECT_EQ(CallReal(&F_DateGetYear, date), -1) << date;
        EXPECT_EQ(CallReal(&F_DateGetDayOfYear, date), 0) << date;
        EXPECT_EQ(CallReal(&F_DateDaysInMonth, date), 0) << date;
        // The fallback is an ordinary year's length, which agrees with the leap year answer of 0
        // below.
        EXPECT_EQ(CallReal(&F_DateDaysInYear, date), 365) << date;
        EXPECT_EQ(CallReal(&F_DateLeapYear, date), 0) << date;
        EXPECT_EQ(CallReal(&F_DateDateOf, date), -1) << date;
        RValue text = Call(&F_DateDatetimeString, date);
        EXPECT_STREQ(RValue_StringText(&text), "invalid time");
        // The caller owns the returned string and has to free it on every pass.
        RValue_Free(&text);
    }
}

TEST_F(DateTest, IncrementsThatCannotBeRebuiltGiveMinusOne)
{
    EXPECT_EQ(CallReal(&F_DateIncYear, kLeapDay2024, 2000000000), -1);  // past the int field
    // 45351 - 30000 = 15351, which lies below 25569, the value of 1 January 1970.
    EXPECT_EQ(CallReal(&F_DateIncDay, kLeapDay2024, -30000), -1);  // before 1970
    EXPECT_NEAR(CallReal(&F_DateIncWeek, kLeapDay2024, 1), kLeapDay2024 + 7, 1e-5);
}

TEST_F(DateTest, CreateBeforeTheEpochRaises)
{
    RValue result = Call(&F_DateCreateDatetime, 1950, 1, 1, 0, 0, 0);
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(m_errors->LastError(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

TEST_F(DateTest, TimeZoneFlagAndLocalFieldsFollowMsvcrt)
{
    EXPECT_EQ(CallReal(&F_DateGetTimezone), 1);
    Call(&F_DateSetTimezone, 0);
    EXPECT_EQ(CallReal(&F_DateGetTimezone), 0);
    const double date = kLeapDay2024 + 0.75;
    int64_t seconds = 0;
    ASSERT_TRUE(Date_ToSeconds(date, &seconds));
    const __time64_t when = seconds;
    // Copied at once, because _localtime64 returns a shared buffer that a later conversion can
    // overwrite.
    const tm local = *_localtime64(&when);
    EXPECT_EQ(CallReal(&F_DateGetHour, date), local.tm_hour);
    EXPECT_EQ(CallReal(&F_DateGetDay, date), local.tm_mday);

    const tm now = Date_GetCurrentTime();
    EXPECT_EQ(GetReal("current_month", nullptr), now.tm_mon + 1);
    EXPECT_EQ(GetReal("current_year", nullptr), now.tm_year + 1900);
    // The setting is a flag, not an offset: 7 reads back as 1.
    Call(&F_DateSetTimezone, 7);
    EXPECT_EQ(CallReal(&F_DateGetTimezone), 1);
}

}  // namespace
