// The ordered family list: its steps, its start-up log line and the indexes its order gives built-ins.
#include "Files/Code/Script.h"
#include "Files/Function/BuiltinFamilies.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Keeps what the debug console prints.
struct CapturingConsole : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override
    {
        char line[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        text += line;
    }
};

int32_t IndexOf(const char* name)
{
    int32_t id = -1;
    return Function_Find(name, &id) ? id : -1;
}

class BuiltinFamiliesTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeAll();
        saved_ = DebugConsole;
        DebugConsole = &console_;
    }
    void TearDown() override
    {
        DebugConsole = saved_;
        Function_FreeAll();
    }

    CapturingConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(BuiltinFamiliesTest, StepsRunInTheStartUpOrderOnOneLogLine)
{
    const std::vector<std::string> expected = {"Game..", "Math..", "Graphic..", "File..", "Resource..",
        "Interaction..", "3D..", "Particle..", "Misc..", "Time..", "DS..", "Sound..", "Physics..", "Gamepad..",
        "Buffers..", "Networking..", "Shaders..", "Kavo..", "Multiplayer.."};
    std::vector<std::string> labels;
    std::string line;
    for (const BuiltinFamilyRow& row : BuiltinFamilies_List()) {
        labels.emplace_back(row.label);
        line += row.label;
        EXPECT_FALSE(row.registrars.empty()) << row.label;
    }
    EXPECT_EQ(labels, expected);

    InitTDLFunctions();
    EXPECT_EQ(console_.text, line + "Fini\n");
}

TEST_F(BuiltinFamiliesTest, FamilyOrderFixesTheIndexes)
{
    InitTDLFunctions();
    // Math before Misc before the internal family, which keeps its own order.
    const char* const inOrder[] = {"method", "debug_get_callstack", "@@NewTDLObject@@", "@@NewTDLArray@@",
        "@@This@@", "@@Global@@", "@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@",
        "@@finish_finally@@", "$PRINT", "$FAIL", "$ERROR", "ERROR", "testFailed", "@@typeof@@", "@@new@@",
        "@@delete@@", "exception_unhandled_handler", "@@instanceof@@", "@@Null@@", "@@NullObject@@",
        "@@Other@@", "@@GetInstance@@", "@@GlobalScope@@", "@@NewObject@@", "@@NewProperty@@",
        "@@CopyStatic@@", "@@SetStatic@@"};
    int32_t previous = -1;
    for (const char* name : inOrder) {
        const int32_t index = IndexOf(name);
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
    // The internal family's rows are consecutive: compiled code relies on their relative places.
    EXPECT_EQ(IndexOf("@@SetStatic@@") - IndexOf("@@NewTDLObject@@"), 27);
    // The try/catch rows keep the argument counts the compiler passes.
    const FunctionRecord* hook = Function_GetRecord(IndexOf("@@try_hook@@"));
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->argumentCount, 2);
}

}  // namespace
