// Byte code working on bus and effect structs: member writes reach the library, errors unwind through the interpreter, and structs made by scripts are collected between frames.
#include "AudioStructTestSupport.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/CCode.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/AudioLibraryReleases.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/DispatchTestSupport.h"
#include "KVAL/src/KVAL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using builtin_test::Value;

namespace {

// Probes: the main bus, a new bus, and a new effect of the type given, as scripts get them.
BUILTIN_FUNCTION(SoundTest_MainBus)
{
    RValue_SetObject(&result, AudioBus_GetMain());
}

// The new bus is handed over in the result and kept nowhere else here, so a script that drops the
// result drops the bus.
BUILTIN_FUNCTION(SoundTest_NewBus)
{
    RValue_SetObject(&result, Audio_BusCreate());
}

// The effect the last snd_test_new_effect made (kept alive by the caller).
AudioEffectStruct* g_LastEffect = nullptr;

BUILTIN_FUNCTION(SoundTest_NewEffect)
{
    // No parameter struct is passed, so the effect starts with its default values.
    g_LastEffect = Audio_EffectStructCreate(KVGetUint32(args, 0), nullptr);
    RValue_SetObject(&result, g_LastEffect);
}

BUILTIN_FUNCTION(SoundTest_LastEffect)
{
    RValue_SetObject(&result, g_LastEffect);
}

// SetUp runs before each test, so a name may already be registered from an earlier one; it is then
// left as it is.
void AddOnce(const char* name, BuiltinFunction function, int32_t count)
{
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        Function_Add(name, function, count);
    }
}

class AudioBusScriptTest : public AudioStructFixture {
protected:
    void SetUp() override
    {
        AudioStructFixture::SetUp();
        // The probes must be registered before Run, whose texts call them by name.
        AddOnce("snd_test_main_bus", SoundTest_MainBus, 0);
        AddOnce("snd_test_new_bus", SoundTest_NewBus, 0);
        AddOnce("snd_test_new_effect", SoundTest_NewEffect, 1);
        AddOnce("snd_test_last_effect", SoundTest_LastEffect, 0);
    }

    // The id the class's member is registered under.
    static std::string Id(const char* member)
    {
        // A built-in variable's id wins; any other name is looked up, or added, among the ordinary
        // variables.
        const int32_t builtin = Variable_BuiltIn_Find(member);
        return std::to_string(builtin >= 0 ? builtin : Code_Variable_FindOrAdd(nullptr, member));
    }

    // Runs the text with {name} replaced by the member's id; the result.
    Value Run(std::string text)
    {
        // Each pass replaces one {name} and searches again from the start. It ends because an id
        // is put in as a number, without braces. Each opening brace needs its closing one.
        for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{')) {
            const size_t close = text.find('}', open);
            // For "{gain}" at 0 the closing brace is at 5: six characters are replaced, and the
            // four between the braces are looked up.
            text.replace(open, close - open + 1, Id(text.substr(open + 1, close - open - 1).c_str()));
        }
        std::unique_ptr<CCode> code(DispatchTest_MakeCode(text));
        Value result;
        VM_Execute(code.get(), nullptr, nullptr, &result.value, nullptr, 0, nullptr);
        return result;
    }
};

TEST_F(AudioBusScriptTest, ScriptsWriteBusAndEffectMembersThatTheLibraryFollows)
{
    Start();
    // The script writes -3 to the main bus's gain, then fetches the bus again and returns the gain
    // it reads.
    const Value gain = Run("push.d -3\ncall.i snd_test_main_bus 0\npop.v.d target {gain}\n"
                           "call.i snd_test_main_bus 0\npush.v target {gain}\nret.v\n");
    EXPECT_EQ(gain.value.real, 0.0) << "clamped on the way";
    // Starts at a value the clamped gain cannot have, so an output left unwritten fails the check.
    double library = -1.0;
    ASSERT_EQ(KVAL_BusGetParameter(0, 1, &library), 0);
    EXPECT_EQ(library, 0.0);

    // The type 4 is converted to a variable value for the call, and popz drops the returned
    // effect. The probe for the last effect fetches it again, once to write 99999 and once to read
    // back the limit of 21600.
    const Value cutoff = Run("push.d 4\nconv.d.v\ncall.i snd_test_new_effect 1\npopz.v\n"
                             "push.d 99999\ncall.i snd_test_last_effect 0\npop.v.d target {cutoff}\n"
                             "call.i snd_test_last_effect 0\npush.v target {cutoff}\nret.v\n");
    EXPECT_EQ(cutoff.value.real, 21600.0);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

TEST_F(AudioBusScriptTest, AWholeArrayWrittenToEffectsIsTheInterpretersError)
{
    Start();
    // No index is pushed, so the write addresses the array as a whole and is refused for that,
    // whatever the value.
    Run("push.d 5\ncall.i snd_test_main_bus 0\npop.v.d target {effects}\nexit.i\n");
    ASSERT_FALSE(Capture->Errors().empty());
    // Searched for rather than compared, so text around the message does not matter.
    EXPECT_NE(Capture->LastError().find("Cannot overwrite Struct.AudioBus.effects - access elements by index."),
              std::string::npos)
        << Capture->LastError();
}

TEST_F(AudioBusScriptTest, BusesScriptsDropAreCollectedBetweenFramesAndReleasedAtTheTick)
{
    Start();
    Run("call.i snd_test_new_bus 0\npopz.v\nexit.i\n");
    // Taken after the script and before the collection, so the difference of one is the dropped
    // bus. Collecting queues the release; Audio_Tick carries it out.
    const size_t before = AudioLibraryReleases_PendingCount();
    GC_CollectAll();
    EXPECT_EQ(AudioLibraryReleases_PendingCount(), before + 1) << "the dropped bus waits for the tick";
    Audio_Tick();
    EXPECT_EQ(AudioLibraryReleases_PendingCount(), 0u);
    EXPECT_TRUE(Capture->Errors().empty()) << Capture->LastError();
}

}  // namespace
