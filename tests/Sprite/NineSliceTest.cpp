// Tests the nine-slice settings as scripts see them: the six properties, their errors and warnings, and the drawing cache.
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Built-in names are looked up first. Any other name gets the id of an ordinary variable, added if
// it is new, so a misspelt name still yields an id and is left to the slot checks in Read and
// Write.
int32_t Id(const char* name)
{
    const int32_t builtIn = Variable_BuiltIn_Find(name);
    return builtIn >= 0 ? builtIn : Code_Variable_FindOrAdd(nullptr, name);
}

// Reaches the settings object the way a script does: the name gives an id, the id a slot found
// along the prototype chain, and the slot is read or written as a property of the object.
class NineSliceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The new object is held only by a plain pointer in this fixture, so the collector is kept
        // off while a test uses it.
        GC_GetState().enabled = false;
        m_settings = new CNineSliceData();
    }
    void TearDown() override { GC_GetState().enabled = true; }

    // Gives undefined when the slot is missing, after failing the test. Without an index the whole
    // property is read; with one, a single element.
    RValue Read(const char* name, int32_t index = ARRAY_NO_INDEX)
    {
        RValue* slot = m_settings->FindVarInChain(Id(name));
        EXPECT_NE(slot, nullptr) << name;
        RValue out = RValue_MakeUndefined();
        if (slot != nullptr) {
            RValue_GetWithProperty(&out, slot, m_settings, index);
        }
        return out;
    }
    void Write(const char* name, const RValue& value, int32_t index = ARRAY_NO_INDEX)
    {
        RValue* slot = m_settings->FindVarInChain(Id(name));
        // The ASSERT leaves only Write, so the calling test goes on and its later checks run on
        // unchanged settings.
        ASSERT_NE(slot, nullptr) << name;
        RValue_SetWithProperty(slot, &value, m_settings, index);
    }
    // Builds a script array from the numbers given, of any length, so that tests can pass too few
    // or too many modes.
    static RValue Modes(const std::vector<double>& modes)
    {
        RValue array = RValue_MakeUndefined();
        RValue_SetNewArray(&array, GC_GetContextOrGlobal());
        for (size_t k = 0; k < modes.size(); ++k) {
            const RValue mode = RValue_MakeReal(modes[k]);
            RValue_SetIndexed(&array, &mode, nullptr, static_cast<int32_t>(k));
        }
        return array;
    }

    CNineSliceData* m_settings = nullptr;
};

TEST_F(NineSliceTest, ClassAndBordersReadAndWrite)
{
    EXPECT_STREQ(m_settings->className, "NineSlice");
    ASSERT_NE(m_settings->prototype, nullptr);
    EXPECT_STREQ(m_settings->prototype->className, "NineSlicePrototype");
    // Cleared by hand so that the 1 seen below must come from the border writes.
    m_settings->cacheDirty = 0;
    Write("left", RValue_MakeReal(6.7));
    Write("bottom", RValue_MakeReal(3));
    // Borders are whole numbers: 6.7 is cut to 6 as it is stored, and the script reads back 6.
    EXPECT_EQ(m_settings->left, 6);
    EXPECT_EQ(Read("left").real, 6.0);
    EXPECT_EQ(Read("bottom").real, 3.0);
    EXPECT_EQ(m_settings->cacheDirty, 1);
    m_settings->cacheDirty = 0;
    Write("enabled", RValue_MakeReal(1));
    EXPECT_EQ(m_settings->enabled, 1);
    EXPECT_EQ(Read("enabled").real, 1.0);
    // Switching the slices on or off leaves the cache valid, unlike a border change.
    EXPECT_EQ(m_settings->cacheDirty, 0);
}

TEST_F(NineSliceTest, TileModesWholeAndByIndex)
{
    ConsoleCapture debug(&DebugConsole);
    // Six modes are passed for five places. The 9 is out of range and becomes 0 with a message.
    // The 8 is in the sixth place and is not looked at, so just one message is expected.
    Write("tilemode", Modes({1, 2, 9, 0, 3, 8}));
    EXPECT_EQ(std::vector<int32_t>(m_settings->tilemode, m_settings->tilemode + 5),
              (std::vector<int32_t>{1, 2, 0, 0, 3}));
    EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                                 "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n"}));
    RValue modes = Read("tilemode");
    ASSERT_EQ(modes.Kind(), KIND_ARRAY);
    // The property always reads back as five elements, whatever length was written.
    ASSERT_EQ(RefArray_Length(modes.arr), 5);
    EXPECT_EQ(RefArray_ElementAt(modes.arr, 4)->real, 3.0);
    EXPECT_EQ(Read("tilemode", 1).real, 2.0);
    // One mode by index is stored as it comes.
    Write("tilemode", RValue_MakeReal(7), 4);
    EXPECT_EQ(m_settings->tilemode[4], 7);
    // A value that is not an array is ignored.
    Write("tilemode", RValue_MakeReal(2));
    EXPECT_EQ(m_settings->tilemode[0], 1);
}

// Each action runs inside the loop after the captured errors are cleared, so a message can only
// come from its own case. Both reads and writes are tried against a wrong index.
TEST_F(NineSliceTest, PropertyErrors)
{
    ScriptErrorCapture errors;
    struct Case {
        std::function<void()> action;
        const char* error;
    };
    const std::vector<Case> cases = {
        {[&] { Read("left", 0); }, "trying to index a property which is not an array"},
        {[&] { Write("enabled", RValue_MakeReal(1), 2); }, "trying to index a property which is not an array"},
        {[&] { Read("tilemode", 5); }, "trying to access index 5 from an array with 5 elements"},
        {[&] { Write("tilemode", RValue_MakeReal(1), -1); }, "trying to access index -1 from an array with 5 elements"},
        {[&] { Write("tilemode", Modes({1, 2, 3})); }, "Array passed to tilemode property is too small - should have 5 elements"},
    };
    for (const Case& c : cases) {
        errors.Clear();
        c.action();
        // Only a part of the message is matched, since the full text may carry more around it.
        EXPECT_NE(errors.LastError().find(c.error), std::string::npos) << errors.LastError();
    }
    // The array of three would have put 1 here, so a 0 shows that it was refused as a whole before
    // anything was copied.
    EXPECT_EQ(m_settings->tilemode[0], 0);
}

// Capacity doubles when an added vertex no longer fits: the fifth vertex finds 4 places full and
// makes 8.
TEST_F(NineSliceTest, CacheGrowsByDoubling)
{
    std::vector<int32_t> capacities;
    for (int k = 0; k < 5; ++k) {
        m_settings->AddVertex(static_cast<float>(k), 1.0f, 0.5f, 0.25f);
        capacities.push_back(m_settings->cacheCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(m_settings->cacheCount, 5);
    // Both arrays hold two floats per vertex, so vertex 4 has its x at index 8 and its second
    // texture coordinate at index 9.
    EXPECT_EQ(m_settings->cachePositions[8], 4.0f);
    EXPECT_EQ(m_settings->cacheTexCoords[9], 0.25f);
}

}  // namespace
