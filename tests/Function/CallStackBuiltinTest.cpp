// debug_get_callstack over the script stack-trace list, and the profiler's suspension at a breakpoint.
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Builtins/MiscFamily.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The array's slots as texts: strings as themselves, numbers as "#<number>".
std::vector<std::string> Slots(const RValue& array)
{
    std::vector<std::string> slots;
    if (array.Kind() != KIND_ARRAY || array.arr == nullptr) {
        // The failure is recorded here because the empty list returned next would not say why a
        // comparison failed.
        ADD_FAILURE() << "no array";
        return slots;
    }
    for (int32_t i = 0; i < array.arr->length; ++i) {
        const RValue& slot = array.arr->elements[i];
        if (slot.Kind() == KIND_STRING) {
            slots.emplace_back(RValue_StringText(&slot));
        } else {
            std::string number = "#";
            number += std::to_string(static_cast<int64_t>(slot.real));
            slots.push_back(number);
        }
    }
    return slots;
}

// Calls the built-in's function directly, without looking it up in the registry. The slots are
// copied to strings before the result is released.
std::vector<std::string> CallStack(std::vector<RValue> arguments)
{
    RValue result = RValue_MakeUndefined();
    F_DebugGetCallstack(result, nullptr, nullptr, static_cast<int>(arguments.size()), arguments.data());
    std::vector<std::string> slots = Slots(result);
    RValue_Free(&result);
    return slots;
}

}  // namespace

TEST(DebugGetCallstack, ListsTheFramesInnermostFirstWithLinesFromOne)
{
    // A function-local static runs the registration once per process, even when the test is
    // repeated.
    static const bool registered = (Function_Misc_Register(), true);
    (void)registered;
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("debug_get_callstack", &id));

    // Each scope adds a frame for as long as it lives, so the last one declared is the innermost.
    // Lines are kept from zero: 9 is listed as 10 and 0 as 1, while a frame without a line shows
    // just its name.
    StackTraceScope outer("scr_outer", 9);
    StackTraceScope middle("scr_middle", 0);
    StackTraceScope inner("show_debug_message", STACK_TRACE_NO_LINE);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(CallStack({}), (Texts{"show_debug_message", "scr_middle:1", "scr_outer:10", "#0"}));
    // The argument limits the frames, not the closing 0 slot: 2 gives three slots, 0 or less gives
    // one, and 500 gives the three frames there are plus that slot.
    EXPECT_EQ(CallStack({RValue_MakeReal(2)}), (Texts{"show_debug_message", "scr_middle:1", "#0"}));
    EXPECT_EQ(CallStack({RValue_MakeReal(0)}), (Texts{"#0"}));
    EXPECT_EQ(CallStack({RValue_MakeReal(-4)}), (Texts{"#0"}));
    EXPECT_EQ(CallStack({RValue_MakeReal(500)}).size(), 4u);
}

TEST(DebugGetCallstack, WithoutFramesOnlyTheLastSlot)
{
    // A frame left over from elsewhere would add slots, so the test stops here if there is one.
    ASSERT_EQ(StackTrace_Count(), 0);
    EXPECT_EQ(CallStack({}), (std::vector<std::string>{"#0"}));
}

