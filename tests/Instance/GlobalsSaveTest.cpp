// The globals' saved-game record: round trip, another game's record, and damaged or hostile records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Harness/InstanceTestSupport.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Saves the global variables and their flags to a buffer and loads them back, both from good
// records and from altered ones. The fixture swaps in a global object of its own, and SaveSample
// and ResetScope give each test a known record and a scope with different values to load it into.
// A record is refused when it belongs to another game or is damaged, while a different number of
// variables is only reported. The buffer has to be rewound between saving and loading.
constexpr char kFormatChanged[] = "Save game format has changed";
constexpr char kDamaged[] = "Save game is damaged (global variables)";

class GlobalsSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The first count, 3, is stored at the head of each record, so the records built by hand
        // below start with 3 as well.
        Variable_SetGameCounts(3, 0);
        Variable_Global_Init();
        // The existing global object is set aside and put back in TearDown, so the tests never
        // alter it.
        m_saved = g_pGlobalObject;
        g_pGlobalObject = NewGlobalScope();
        score = Code_Variable_FindOrAdd(nullptr, "g_score");
        name = Code_Variable_FindOrAdd(nullptr, "g_name");
        holder = Code_Variable_FindOrAdd(nullptr, "g_holder");
    }
    void TearDown() override
    {
        // Only the fixture's own scope was rooted here, so it is unrooted before the pointer goes
        // back to the saved object.
        GC_RemoveRoot(g_pGlobalObject);
        g_pGlobalObject = m_saved;
        Variable_Global_Release();
        Variable_SetGameCounts(0, 0);
    }

    // The object is returned already rooted, so whoever replaces it must remove the root first, as
    // ResetScope and TearDown do.
    static KVObjectBase* NewGlobalScope()
    {
        KVObjectBase* global = KVObjectBase_Create(16, KIND_UNSET, OBJECT_KIND_STRUCT);
        GC_AddRoot(global);
        return global;
    }

    // Saves three globals (a number, a string and a struct) and flags two ids.
    void SaveSample(IBuffer* buffer)
    {
        g_pGlobalObject->AddRealById(score, 1234);
        g_pGlobalObject->AddStringById(name, "player");
        g_pGlobalObject->AddObjectById(holder, KVObjectBase_Create(2, KIND_UNSET, OBJECT_KIND_STRUCT));
        Variable_SetGlobalFlag(score, true);
        // Index 9999 is the last of the 10000 flags, so the round trip covers the far end of the
        // table.
        Variable_SetGlobalFlag(VARIABLE_USER_ID_BASE + 9999, true);
        Variable_SaveGlobals(buffer);
    }

    // A fresh global scope holding the same three variables with other values, and a cleared flag table.
    void ResetScope()
    {
        GC_RemoveRoot(g_pGlobalObject);
        g_pGlobalObject = NewGlobalScope();
        g_pGlobalObject->AddRealById(score, 0);
        // The name starts as a number, so loading has to change its kind as well as its value.
        g_pGlobalObject->AddRealById(name, 0);
        g_pGlobalObject->AddRealById(holder, 5);
        Variable_Global_Init();
    }

    KVObjectBase* m_saved = nullptr;
    int32_t score = -1;
    int32_t name = -1;
    int32_t holder = -1;
};

TEST_F(GlobalsSaveTest, RoundTripRestoresValuesAndFlags)
{
    Buffer_Standard buffer(64, buffer_grow, 1);
    SaveSample(&buffer);
    ResetScope();
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_LoadGlobals(&buffer, false));
    EXPECT_EQ(g_pGlobalObject->FindVar(score)->real, 1234.0);
    EXPECT_STREQ(RValue_StringText(g_pGlobalObject->FindVar(name)), "player");
    EXPECT_EQ(g_pGlobalObject->FindVar(holder)->real, 5.0);  // objects are skipped unless asked for
    EXPECT_EQ(Variable_IsGlobalFlagged(score), 1);
    EXPECT_EQ(Variable_IsGlobalFlagged(VARIABLE_USER_ID_BASE + 9999), 1);
    EXPECT_EQ(Variable_IsGlobalFlagged(name), 0);
    EXPECT_EQ(Variable_GetGlobalFlagCount(), GLOBAL_FLAG_TABLE_INITIAL);

    ResetScope();
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_LoadGlobals(&buffer, true));
    EXPECT_EQ(g_pGlobalObject->FindVar(holder)->Kind(), KIND_UNDEFINED);  // never a raw address
}

TEST_F(GlobalsSaveTest, AnotherGamesRecordFails)
{
    Buffer_Standard buffer(64, buffer_grow, 1);
    SaveSample(&buffer);
    // Changed after saving, so the record says 3 while the game now says 4. The scope is not
    // reset, which leaves the score flag set as proof that loading stopped early.
    Variable_SetGameCounts(4, 0);
    buffer.Seek(0, 0);
    ScriptErrorCapture errors;
    EXPECT_FALSE(Variable_LoadGlobals(&buffer, false));
    EXPECT_EQ(errors.LastError(), kFormatChanged);
    EXPECT_EQ(Variable_IsGlobalFlagged(score), 1);  // nothing was changed
}

TEST_F(GlobalsSaveTest, ADifferentVariableCountIsReportedAndLoadingGoesOn)
{
    Buffer_Standard buffer(64, buffer_grow, 1);
    SaveSample(&buffer);
    ResetScope();
    // The record holds three variables and the scope now four. This mismatch gives the same
    // message as another game's record, but the load still returns true.
    g_pGlobalObject->AddRealById(Code_Variable_FindOrAdd(nullptr, "g_extra"), 1);
    buffer.Seek(0, 0);
    ScriptErrorCapture errors;
    EXPECT_TRUE(Variable_LoadGlobals(&buffer, false));
    EXPECT_EQ(errors.LastError(), kFormatChanged);
    EXPECT_EQ(g_pGlobalObject->FindVar(score)->real, 1234.0);
}

TEST_F(GlobalsSaveTest, EveryTruncationFailsWithAMessage)
{
    Buffer_Standard full(64, buffer_grow, 1);
    SaveSample(&full);
    ResetScope();
    // Every cut in the header and the variables, and a spread of cuts through the 10000 flags.
    std::vector<uint32_t> lengths;
    for (uint32_t length = 0; length < full.usedSize; ++length) {
        // Keeps the first 16 lengths, the last 95, and multiples of 997 in between, so the slow
        // middle part is only sampled.
        if (length < 16 || length + 96 > full.usedSize || length % 997 == 0) {
            lengths.push_back(length);
        }
    }
    ScriptErrorCapture errors;
    for (uint32_t length : lengths) {
        // The extra byte keeps the request above zero when the length is 0.
        void* copy = MEMORY_ALLOC(length + 1);
        std::memcpy(copy, full.data, length);
        Buffer_Standard cut(copy, static_cast<int>(length), buffer_fixed, 1, true);
        errors.Clear();
        EXPECT_FALSE(Variable_LoadGlobals(&cut, false)) << length;
        EXPECT_EQ(errors.LastError(), kDamaged) << length;
    }
}

TEST_F(GlobalsSaveTest, HostileCountsAreBoundedByTheDataLeft)
{
    struct Case {
        const char* what;
        std::vector<int32_t> words;
    };
    // The words are the game count, the flag count, the variable count, and then an id and a kind
    // for each variable. The last case names a number but ends before its value.
    const Case cases[] = {
        {"huge flag table", {3, 0x7FFFFFFF}},
        {"negative flag table", {3, -1}},
        {"huge variable count", {3, 0, 0x7FFFFFFF}},
        {"negative variable count", {3, 0, -2}},
        {"negative id", {3, 0, 1, -7, KIND_UNDEFINED}},
        {"value cut short", {3, 0, 1, 100000, KIND_NUMBER}},
    };
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        size_t bytes = c.words.size() * 4;
        void* copy = MEMORY_ALLOC(bytes);
        std::memcpy(copy, c.words.data(), bytes);
        Buffer_Standard buffer(copy, static_cast<int>(bytes), buffer_fixed, 1, true);
        // Cleared for each case so that a message left by the previous one cannot satisfy the
        // check.
        errors.Clear();
        EXPECT_FALSE(Variable_LoadGlobals(&buffer, false)) << c.what;
        EXPECT_EQ(errors.LastError(), kDamaged) << c.what;
    }
}

}  // namespace
