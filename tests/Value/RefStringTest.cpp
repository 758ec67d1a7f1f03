// String records and the makers of string values.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Code/Value/RefString.h"
#include "Platform/MemoryManager.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

TEST(RefString, SetStringCopiesTheText)
{
    char text[] = "mutable";
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, text);
    // Changing the caller's buffer after the call would show through if the record only pointed at
    // it.
    text[0] = 'X';
    EXPECT_STREQ(RValue_StringText(&v), "mutable");
    EXPECT_TRUE(v.str->OwnsText());
    EXPECT_EQ(v.str->Length(), 7u);
    EXPECT_EQ(v.str->RefCount(), 1);
    RValue_Free(&v);
}

TEST(RefString, SetStringFromItsOwnTextWorks)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, "self");
    // The new text is the text of the record being replaced, so it has to be copied before that
    // record is released.
    RValue_SetString(&v, v.str->text);
    EXPECT_STREQ(RValue_StringText(&v), "self");
    RValue_Free(&v);
}

TEST(RefString, NullTextGivesAnEmptyRecord)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, nullptr);
    ASSERT_EQ(v.Kind(), KIND_STRING);
    // A record exists even without text; the missing text is a null pointer inside it, and its
    // length reads as 0.
    ASSERT_NE(v.str, nullptr);
    EXPECT_EQ(v.str->text, nullptr);
    EXPECT_EQ(v.str->Length(), 0u);
    RValue_Free(&v);
}

TEST(RefString, ConstantRecordsReferToTheTextWithoutOwningIt)
{
    // The record keeps only the address, so the text has to outlive it; static storage guarantees
    // that.
    static const char text[] = "constant";
    RValue v = RValue_MakeUndefined();
    RValue_SetStringConst(&v, text);
    EXPECT_EQ(v.str->text, text);
    EXPECT_FALSE(v.str->OwnsText());
    EXPECT_EQ(v.str->Length(), 8u);
    RValue_Free(&v);
}

TEST(RefString, SetStringRecordSharesTheRecordWithACount)
{
    RValue stored = RValue_MakeUndefined();
    RValue_SetString(&stored, "caption");
    RValue copy = RValue_MakeUndefined();
    RValue_SetStringRecord(&copy, stored.str);
    EXPECT_EQ(stored.str->RefCount(), 2);
    // Releasing the copy leaves the stored text intact, and the other way round.
    RValue_Free(&copy);
    EXPECT_STREQ(RValue_StringText(&stored), "caption");
    // The copy was released above, so it can be filled again without dropping a reference twice.
    RValue_SetStringRecord(&copy, stored.str);
    RValue_Free(&stored);
    EXPECT_STREQ(RValue_StringText(&copy), "caption");
    RValue_Free(&copy);
}

TEST(RefString, SetStringRecordOntoItsOwnRecordKeepsIt)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, "same");
    // Releasing the old reference before taking the new one would destroy the record here, as its
    // count is only 1.
    RValue_SetStringRecord(&v, v.str);
    EXPECT_STREQ(RValue_StringText(&v), "same");
    EXPECT_EQ(v.str->RefCount(), 1);
    RValue_Free(&v);
}

TEST(RefString, InitStringDoesNotReleaseWhatTheSlotHeld)
{
    RValue held = RValue_MakeUndefined();
    RValue_SetString(&held, "held");
    RValue slot = held;  // bytewise: the slot holds no reference of its own
    RValue_InitString(&slot, "fresh");
    // The count is still 1, so the slot's old payload was overwritten without a release. A release
    // would have destroyed the record that held still uses.
    EXPECT_EQ(held.str->RefCount(), 1);
    EXPECT_STREQ(RValue_StringText(&slot), "fresh");
    RValue_Free(&slot);
    RValue_Free(&held);
}

TEST(RefString, OverlongLengthIsRefused)
{
    ScriptErrorCapture errors;
    // The claimed length is 2^31, one more than an int32_t can hold, while the source has a single
    // character, so the refusal must come before any copying. The caller still gets an empty
    // record and has to release it.
    RefString* record = RefString_Create("x", 0x80000000ull);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text, nullptr);
    EXPECT_EQ(record->Length(), 0u);
    EXPECT_EQ(errors.Errors().size(), 1u);
    RefString::DecRef(record);
}

TEST(RefString, DuplicateCopiesOrGivesNull)
{
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);
    char* copy = String_Duplicate("abc");
    EXPECT_STREQ(copy, "abc");
    // The duplicate belongs to the caller and goes back through the memory manager's own release.
    MEMORY_FREE(copy);
}

}  // namespace
