// Unicode General_Category look-up; the table itself is generated from the Unicode data at build time.
#pragma once

#include <cstdint>

// Category numbers in the order of the Unicode property value list.
enum UnicodeCategory : int {
    kUnicodeCategoryUnassigned = 0,  // Cn
    kUnicodeCategoryUppercaseLetter = 1,  // Lu
    kUnicodeCategoryLowercaseLetter = 2,  // Ll
    kUnicodeCategoryTitlecaseLetter = 3,  // Lt
    kUnicodeCategoryModifierLetter = 4,  // Lm
    kUnicodeCategoryOtherLetter = 5,  // Lo
    kUnicodeCategoryNonspacingMark = 6,  // Mn
    kUnicodeCategorySpacingMark = 7,  // Mc
    kUnicodeCategoryEnclosingMark = 8,  // Me
    kUnicodeCategoryDecimalNumber = 9,  // Nd
    kUnicodeCategoryLetterNumber = 10,  // Nl
    kUnicodeCategoryOtherNumber = 11,  // No
    kUnicodeCategoryConnectorPunctuation = 12,  // Pc
    kUnicodeCategoryDashPunctuation = 13,  // Pd
    kUnicodeCategoryOpenPunctuation = 14,  // Ps
    kUnicodeCategoryClosePunctuation = 15,  // Pe
    kUnicodeCategoryInitialPunctuation = 16,  // Pi
    kUnicodeCategoryFinalPunctuation = 17,  // Pf
    kUnicodeCategoryOtherPunctuation = 18,  // Po
    kUnicodeCategoryMathSymbol = 19,  // Sm
    kUnicodeCategoryCurrencySymbol = 20,  // Sc
    kUnicodeCategoryModifierSymbol = 21,  // Sk
    kUnicodeCategoryOtherSymbol = 22,  // So
    kUnicodeCategorySpaceSeparator = 23,  // Zs
    kUnicodeCategoryLineSeparator = 24,  // Zl
    kUnicodeCategoryParagraphSeparator = 25,  // Zp
    kUnicodeCategoryControl = 26,  // Cc
    kUnicodeCategoryFormat = 27,  // Cf
    kUnicodeCategorySurrogate = 28,  // Cs
    kUnicodeCategoryPrivateUse = 29,  // Co
};

// Code points run from 0 to U+10FFFF.
constexpr uint32_t kUnicodeCodePointCount = 0x110000;

// The category of a code point; code points from U+110000 on are unassigned (Cn).
int Unicode_GetCategory(uint32_t codePoint);
