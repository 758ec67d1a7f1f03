// Tests of the platform answers: the OS type and case-insensitive comparison that folds ASCII only.
#include "Files/Platform/PlatformInfo.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(PlatformInfo, OSTypeIsWindows)
{
    EXPECT_EQ(Platform_GetOSType(), 0);
}

TEST(PlatformInfo, StrNICmpFoldsAsciiWhateverTheLocale)
{
    const struct {
        const char* a;
        const char* b;
        size_t n;
        int sign;
    } cases[] = {
        {"GamePad", "gamepAD", 7, 0},
        {"abcX", "ABCy", 3, 0},      // differs only after the first n
        {"abc", "abd", 3, -1},
        {"abd", "ABC", 3, 1},
        {"ab", "abc", 5, -1},        // the shorter text ends first
        {"", "", 4, 0},
        {"x", "y", 0, 0},
        {"[", "a", 1, -1},           // '[' lies between 'Z' and 'a': compared after folding
        {"\xC0", "\xE0", 1, -1},     // not ASCII: never folded, bytes unsigned
        {"\xE0", "a", 1, 1},
    };
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "English_United States.1252", "Turkish_Turkey.1254"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        for (const auto& c : cases) {
            EXPECT_EQ(Sign(Platform_StrNICmp(c.a, c.b, c.n)), c.sign) << locale << ": " << c.a << " / " << c.b;
        }
    }
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
