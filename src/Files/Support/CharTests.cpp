// Radix-digit and white-space tests over the digit tables and the Unicode category table.
#include "Files/Support/CharTests.h"

#include "Files/Support/UnicodeCategory.h"

namespace {

// Answers two independent character questions: digits by searching two parallel tables, white
// space by a few fixed code points first and the Unicode category after them.
const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kDigitCount = sizeof kLowerDigits - 1;

constexpr uint32_t kNoBreakSpace = 0xA0;
constexpr uint32_t kLineSeparator = 0x2028;

}  // namespace

bool Char_IsRadixDigit(int character, int radix)
{
    if (radix < 1) {
        return false;
    }
    // Capped at the 36 table entries, so a larger radix cannot read past them.
    const int count = radix < kDigitCount ? radix : kDigitCount;
    for (int i = 0; i < count; ++i) {
        if (character == kLowerDigits[i] || character == kUpperDigits[i]) {
            return true;
        }
    }
    return false;
}

bool Char_IsWhiteSpace(uint32_t codePoint)
{
    if (codePoint == ' ' || (codePoint >= '\t' && codePoint <= '\r') || codePoint == kNoBreakSpace ||
        codePoint == kLineSeparator) {
        return true;
    }
    // Lower code points are fully decided here: U+0085 is a control character, yet gives false.
    if (codePoint <= kNoBreakSpace) {
        return false;
    }
    const int category = Unicode_GetCategory(codePoint);
    // The range test depends on the numeric order of the category constants.
    return category == kUnicodeCategorySpacingMark ||
           (category >= kUnicodeCategorySpaceSeparator && category <= kUnicodeCategoryPrivateUse);
}
