// Shared parts of the bus and effect struct tests.
#include "AudioStructTestSupport.h"

#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/DispatchTestSupport.h"
#include "KVAL/src/Effects/GainEffect.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_null.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

using builtin_test::Value;

namespace {

// Every start of the library makes the main bus, whose class keeps the member ids of the name
// table it was first made with: the script core is installed before any test of this program runs,
// as the program has it before audio starts.
class ScriptCoreFirst : public testing::Environment {
public:
    void SetUp() override { DispatchTest_Install(); }
};

// The initialiser runs before main, so the environment is registered before the tests are run.
// GoogleTest owns the object and deletes it; the variable is there only to make the registration
// happen.
const testing::Environment* const g_ScriptCoreFirst = testing::AddGlobalTestEnvironment(new ScriptCoreFirst);

}  // namespace

void AudioStructFixture::SetUp()
{
    DispatchTest_Install();
    AudioFixture::SetUp();
}

Value AudioStructFixture::Read(KVObjectBase* object, const char* name, int32_t index)
{
    Value out;
    // The name is looked up as a variable id, and added if it is new, so a test may ask for a
    // member that no script has mentioned yet.
    Variable_GetValue(object, Code_Variable_FindOrAdd(nullptr, name), index, &out.value, false, false);
    return out;
}

void AudioStructFixture::Write(KVObjectBase* object, const char* name, const Value& value, int32_t index)
{
    // The setter takes a pointer it may write through, so it gets a copy and the caller's value
    // stays as it was.
    Value copy = value;
    Variable_SetValue(object, Code_Variable_FindOrAdd(nullptr, name), index, &copy.value);
}

bool AudioStructFixture::ReadBool(KVObjectBase* object, const char* name)
{
    Value read = Read(object, name);
    return RValue_ToBool(&read.value);
}

Value AudioStructFixture::Params(const std::vector<std::pair<const char*, double>>& members)
{
    Value holder;
    // The new struct is held by holder, and object is only a way to reach it while its members are
    // added.
    KVObjectBase* object = RValue_SetNewStruct(&holder.value);
    for (const auto& [name, number] : members) {
        RValue value = RValue_MakeReal(number);
        object->AddValue(name, &value, PROPERTY_FLAGS_ALL);
    }
    return holder;
}

double AudioStructFixture::LibraryGain(int32_t effect)
{
    BusGraph* graph = KVAL_State().Mixer;
    // The sign is tested before the conversion, because -1 would turn into 4294967295 as an
    // unsigned index.
    const auto found = graph != nullptr && effect >= 0 ? graph->GetEffect(uint32_t(effect)) : nullptr;
    // A cast from null gives null, so a missing mixer, a missing effect and an effect of another
    // kind all end in -1.
    const auto* gain = dynamic_cast<const GainEffect*>(found.get());
    return gain != nullptr ? gain->GetGain() : -1.0;
}

bool AudioStructFixture::LibraryBypassed(int32_t effect)
{
    BusGraph* graph = KVAL_State().Mixer;
    const auto found = graph != nullptr && effect >= 0 ? graph->GetEffect(uint32_t(effect)) : nullptr;
    // False also covers a missing effect, so a test that expects false should know by other means
    // that the effect exists.
    return found != nullptr && found->IsBypassed();
}

void AudioStructFixture::SetDeviceRate(uint32_t rate)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    // A failed assertion leaves only this function, and the calling test carries on. The check
    // keeps the write below from going through a null pointer.
    ASSERT_TRUE(context != nullptr && context->Device != nullptr);
    context->Device->Frequency = rate;
}

float AudioStructFixture::MixLevel()
{
    constexpr uint64_t kBlocksToSettle = 3;
    constexpr int kPollMilliseconds = 5;
    constexpr int kMostMilliseconds = 5000;
    // The current context is used without a check, so the library must be running when this is
    // called.
    auto* device = dynamic_cast<ALCdevice_null*>(KVAL_State().CurrentContext->Device);
    EXPECT_NE(device, nullptr) << "tests mix on the silent device";
    const uint64_t from = device != nullptr ? device->BlocksMixed.load() : 0;
    // With 100 blocks mixed on entry, the loop waits until the count reaches 103. It sleeps 5 ms
    // at a time and gives up after 1000 sleeps, and the level is then read from whatever signal
    // there is.
    for (int waited = 0; device != nullptr && waited < kMostMilliseconds &&
                         device->BlocksMixed.load() < from + kBlocksToSettle;
         waited += kPollMilliseconds) {
        Sleep(kPollMilliseconds);
    }
    const KVALDebugSignal signal = Audio_EngineAcquireDebugSignal();
    float loudest = 0.0f;
    // Frames times channels counts every sample of every channel. A refused signal has 0 frames,
    // so the loop is skipped and the level is 0.
    for (int32_t i = 0; i < signal.Frames * signal.Channels; ++i) {
        loudest = std::max(loudest, std::fabs(signal.Samples[i]));
    }
    // The samples are read only between acquire and release, so the loudest value is worked out
    // before this call.
    Audio_EngineReleaseDebugSignal();
    return loudest;
}
