// Tests of calling a built-in with the values it may read: the count it is told, padding of short calls, values handed back, padding released.
#include "Files/Code/Builtin/BuiltinFamily.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the last call of SeeArguments saw.
struct Seen {
    int argc = -1;
    const RValue* args = nullptr;
    std::vector<uint32_t> kinds;
    std::vector<double> reals;
};
Seen g_seen;
int g_readable = 0;

// Notes the count and the first g_readable values, then takes over its first value.
BUILTIN_FUNCTION(SeeArguments)
{
    g_seen.argc = argc;
    g_seen.args = args;
    for (int i = 0; i < g_readable; ++i) {
        g_seen.kinds.push_back(args[i].Kind());
        g_seen.reals.push_back(args[i].Kind() == KIND_NUMBER ? args[i].real : 0.0);
    }
    if (argc > 0) {
        args[0] = RValue_MakeReal(99.0);
    }
}

TEST(FunctionInvokeTest, ShortCallsArePaddedWithUndefinedUpToWhatTheBuiltinMayRead)
{
    // The built-in is always told the count the call gave (none for a negative count).
    struct Case {
        int32_t declared;
        int32_t given;
        int readable;  // how many values it may read
        bool copied;   // whether it gets a padded copy instead of the caller's values
    };
    const Case cases[] = {
        {2, 2, 2, false},
        {3, 1, 3, true},
        {20, 1, 20, true},  // more than the padding kept on the stack
        {FUNCTION_ANY_ARGUMENTS, 2, 16, true},
        {FUNCTION_ANY_ARGUMENTS, 0, 16, true},
        {FUNCTION_ANY_ARGUMENTS, 16, 16, false},
        {FUNCTION_ANY_ARGUMENTS, 20, 20, false},
        {1, -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "declared " << c.declared << ", given " << c.given);
        std::vector<RValue> args;
        for (int i = 0; i < 20; ++i) {
            args.push_back(RValue_MakeReal(i + 1.0));
        }
        g_seen = Seen{};
        g_readable = c.readable;
        RValue result = RValue_MakeUndefined();
        Function_Invoke(SeeArguments, c.declared, result, nullptr, nullptr, c.given, args.data());

        const int given = c.given < 0 ? 0 : c.given;
        EXPECT_EQ(g_seen.argc, given);
        EXPECT_EQ(g_seen.args != args.data(), c.copied);
        for (int i = 0; i < c.readable; ++i) {
            if (i < given) {
                EXPECT_EQ(g_seen.kinds[i], static_cast<uint32_t>(KIND_NUMBER)) << i;
                EXPECT_EQ(g_seen.reals[i], i + 1.0) << i;
            } else {
                EXPECT_EQ(g_seen.kinds[i], static_cast<uint32_t>(KIND_UNDEFINED)) << i;
            }
        }
        // The caller's values come back as the built-in left them, and nothing past them changes.
        EXPECT_EQ(args[0].real, given > 0 ? 99.0 : 1.0);
        for (int i = given > 0 ? given : 1; i < 20; ++i) {
            EXPECT_EQ(args[i].Kind(), static_cast<uint32_t>(KIND_NUMBER)) << i;
            EXPECT_EQ(args[i].real, i + 1.0) << i;
        }
    }
}

TEST(FunctionInvokeTest, ARowThatReadsOnlyWhatItIsGivenGetsTheCallersValues)
{
    // Two rows of one body taking any number: only the one marked as reading no further than its
    // count is called on the caller's own values; both see the count and the values given.
    constexpr BuiltinEntry kRows[] = {
        {"function_invoke_test_padded", SeeArguments, FUNCTION_ANY_ARGUMENTS},
        {"function_invoke_test_given_only", SeeArguments, FUNCTION_ANY_ARGUMENTS, true},
    };
    Function_AddTable(kRows);
    for (const BuiltinEntry& row : kRows) {
        SCOPED_TRACE(row.name);
        const FunctionRecord* record = Function_GetRecord(Function_FindBuiltin(row.name));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->argumentCount, FUNCTION_ANY_ARGUMENTS);
        RValue args[2] = {RValue_MakeReal(1.0), RValue_MakeReal(2.0)};
        g_seen = Seen{};
        g_readable = 2;
        RValue result = RValue_MakeUndefined();
        Function_Invoke(record->function, Function_DeclaredForCall(record), result, nullptr, nullptr, 2, args);
        EXPECT_EQ(g_seen.argc, 2);
        EXPECT_EQ(g_seen.args == args, row.readsOnlyGiven);
        ASSERT_EQ(g_seen.reals.size(), 2u);
        EXPECT_EQ(g_seen.reals[1], 2.0);
        EXPECT_EQ(args[0].real, 99.0);
    }
}

RefString* g_text = nullptr;
int g_slot = 0;

// Stores a reference of g_text into the value at g_slot, past what the caller gave.
BUILTIN_FUNCTION(WriteIntoPadding)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetStringRecord(&text, g_text);
    args[g_slot] = text;
}

TEST(FunctionInvokeTest, WhatABuiltinStoresInThePaddingIsReleased)
{
    struct Case {
        int32_t declared;
        int32_t given;
        int slot;
    };
    const Case cases[] = {{FUNCTION_ANY_ARGUMENTS, 1, 15}, {FUNCTION_ANY_ARGUMENTS, 1, 1}, {3, 1, 2}, {20, 0, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "declared " << c.declared << ", slot " << c.slot);
        g_text = RefString_Create("kept", 4);
        g_slot = c.slot;
        RValue args[1] = {RValue_MakeReal(1.0)};
        RValue result = RValue_MakeUndefined();
        Function_Invoke(WriteIntoPadding, c.declared, result, nullptr, nullptr, c.given, args);
        EXPECT_EQ(g_text->RefCount(), 1);
        RefString::DecRef(g_text);
    }
}

}  // namespace
