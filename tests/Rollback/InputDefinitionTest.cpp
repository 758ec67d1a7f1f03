// Rollback input definitions from structs: codes, widths, sizes, the default keys, mocks and the refused definitions.
#include "RollbackInputTest.h"

#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/InputDefinition.h"

#include <string>
#include <vector>

namespace {

using InputDefinitionTest = RollbackInputTest;

// Checks how a struct of labels and codes becomes the rollback input definition: entries in code
// order, a bit width per code, a record size in bytes, and errors that refuse a definition or skip
// a value. The tests define through RollbackInput_Define or RollbackInput_DefineMock and read the
// stored state back. Codes and Names flatten the main definition, so one comparison covers both
// its content and its order. The definition outlives the call that made it, so tests of a refusal
// first put a known one in place.
std::vector<int32_t> Codes()
{
    std::vector<int32_t> codes;
    for (const InputDefinitionEntry& entry : RollbackInput_GetDefinition()) codes.push_back(entry.code);
    return codes;
}

// A space follows each name, so a single entry reads back as "fire " and a label with two codes
// would appear twice.
std::string Names()
{
    std::string names;
    for (const InputDefinitionEntry& entry : RollbackInput_GetDefinition()) names += entry.name + " ";
    return names;
}

// Fields of keys 1.. so that the total is bits (every key one bit), after one room position (32).
std::vector<DefinitionField> FieldsOfBits(int32_t bits)
{
    std::vector<DefinitionField> fields = {{"x", {ROLLBACK_INPUT_ROOM_X}}};
    // The room position already takes 32 bits, so bits - 32 keys of one bit follow: 240 gives 208
    // keys, codes 6 to 213.
    for (int32_t key = 6; key < 6 + bits - 32; ++key) {
        std::string name = std::to_string(key);
        name.insert(name.begin(), 'k');
        fields.push_back({name, {double(key)}});
    }
    return fields;
}

TEST(RollbackInputFields, WidthsByCode)
{
    // Several codes sit on either side of a width change: 32774 takes 1 bit and 32775 takes 8,
    // 32784 takes 1 and 32785 takes 9. Codes outside the wide ranges, even a negative one, take 1
    // bit.
    const struct {
        int32_t code;
        int32_t width;
    } cases[] = {
        {1, 1},     {5, 1},     {6, 1},     {32769, 1}, {32774, 1}, {32775, 8}, {32776, 8}, {32777, 1},
        {32784, 1}, {32785, 9}, {32788, 9}, {32789, 1}, {40960, 32}, {40961, 32}, {40962, 14}, {40963, 14},
        {40964, 1}, {40965, 1}, {40966, 1}, {-3, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(RollbackInput_FieldWidth(c.code), c.width) << c.code;
}

TEST_F(InputDefinitionTest, DefinitionsAreSortedByCodeAndSized)
{
    ConsoleCapture console(&ErrorConsole);
    // A label with two codes gives two entries, so these three labels make four entries.
    RollbackInput_Define(Struct({{"jump", {32, 38}}, {"fire", {90}}, {"aim", {ROLLBACK_INPUT_AXIS_FIRST}}}));
    EXPECT_EQ(Codes(), (std::vector<int32_t>{32, 38, 90, ROLLBACK_INPUT_AXIS_FIRST}));
    // 1 + 1 + 1 + 9 bits.
    EXPECT_EQ(RollbackInput_GetInputSize(), 2);
    EXPECT_TRUE(console.Contains("Pushing 'fire' with keycode '90' to input definition, size "));
    EXPECT_TRUE(console.Contains(" to input definition, size 12 bits.\n"));

    RollbackInput_Define(Struct({{"x", {ROLLBACK_INPUT_ROOM_X}}}));
    // A new definition replaces the last one instead of adding to it: 32 bits are 4 bytes, without
    // the earlier 12 bits.
    EXPECT_EQ(RollbackInput_GetInputSize(), 4);
    // A real code is truncated.
    RollbackInput_Define(Struct({{"k", {65.9}}}));
    EXPECT_EQ(Codes(), (std::vector<int32_t>{65}));
    EXPECT_EQ(RollbackInput_GetInputSize(), 1);
}

TEST_F(InputDefinitionTest, TheDefaultKeysComeOnlyWhenNothingIsDefined)
{
    RollbackInput_UseDefaultDefinition();
    EXPECT_EQ(Names(), "space left up right down a c d s w x z ");
    // Twelve keys of one bit round up to 2 bytes.
    EXPECT_EQ(RollbackInput_GetInputSize(), 2);
    RollbackInput_Define(Struct({{"fire", {90}}}));
    // A definition is already in place, so this call changes nothing.
    RollbackInput_UseDefaultDefinition();
    EXPECT_EQ(Names(), "fire ");
}

TEST_F(InputDefinitionTest, ErrorsRefuseOrSkip)
{
    const struct {
        const char* name;
        std::vector<DefinitionField> fields;
        std::vector<std::string> errors;
        std::string namesAfter;  // "old" when the previous definition stays
    } cases[] = {
        {"empty", {}, {"Empty input definition."}, "old"},
        {"a duplicate code", {{"a", {32}}, {"b", {40}}, {"c", {32, 41}, true}},
         {"Input definition contains constant 32 twice which is not allowed."}, "old"},
        {"one bit over a record", FieldsOfBits(241),
         {"Input definition needs 241 bits or more, but an input record holds 240 bits."}, "old"},
        {"exactly a record", FieldsOfBits(240), {}, "240 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a single one-bit key makes a refusal visible: the name is still "old" and
        // the size still 1 byte.
        RollbackInput_Define(Struct({{"old", {1}}}));
        // Created after the setup definition, so it holds just the errors of the case itself.
        ScriptErrorCapture errors;
        RollbackInput_Define(Struct(c.fields));
        EXPECT_EQ(errors.Errors(), c.errors);
        if (c.namesAfter == "old") {
            EXPECT_EQ(Names(), "old ");
            EXPECT_EQ(RollbackInput_GetInputSize(), 1);
        } else {
            // 240 / 8 is 30 bytes. The full record is accepted, and one more bit is refused.
            EXPECT_EQ(RollbackInput_GetInputSize(), 30);
        }
    }
}

TEST_F(InputDefinitionTest, AnErrorThatUnwindsLeavesTheOldDefinition)
{
    RollbackInput_Define(Struct({{"old", {1}}}));
    // In this mode the error leaves RollbackInput_Define as an exception instead of returning to
    // it, so the stored definition must not be touched before the checks have passed.
    ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
    EXPECT_THROW(RollbackInput_Define(Struct(FieldsOfBits(300))), ScriptErrorThrown);
    EXPECT_EQ(Names(), "old ");
}

TEST_F(InputDefinitionTest, ValuesThatAreNoNumbersAreSkipped)
{
    ScriptErrorCapture errors;
    // An array with a text among its numbers.
    RValue array = RValue_MakeUndefined();
    Script_ReturnNewArray(array, 3);
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "up");
    Script_ArrayPush(array, RValue_MakeReal(32));
    Script_ArrayPush(array, text);
    Script_ArrayPush(array, RValue_MakeReal(38));
    RValue_Free(&text);
    RollbackInput_Define(StructWith("jump", array));
    EXPECT_EQ(errors.Errors(),
              (std::vector<std::string>{"Input definition with label jump is not a real value or array of reals."}));
    // The text alone is dropped; the numbers before and after it still become codes of the same
    // label.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{32, 38}));

    // Without this the first error would still be in the list compared below.
    errors.Clear();
    RValue word = RValue_MakeUndefined();
    RValue_SetString(&word, "65");
    // The struct has a field, so it is not refused as empty. Its one value is skipped, and the
    // empty result replaces the codes 32 and 38. The text "65" is not converted here, unlike in a
    // mock definition.
    RollbackInput_Define(StructWith("fire", word));
    EXPECT_EQ(errors.Errors(),
              (std::vector<std::string>{"Input definition with label fire is not a real value or array of reals."}));
    // The definition that ended empty is in place (the default keys replace it when a game is made).
    EXPECT_TRUE(RollbackInput_GetDefinition().empty());
}

TEST_F(InputDefinitionTest, MockDefinitionsPerPlayer)
{
    ConsoleCapture console(&ErrorConsole);
    ScriptErrorCapture errors;
    // A mock struct without fields is refused with an error that names the player, and no list is
    // stored for that player.
    RollbackInput_DefineMock(3, Struct({}));
    EXPECT_EQ(errors.LastError(), "Empty mock input definition for player_id 3.");
    EXPECT_EQ(RollbackInput_GetMockDefinition(3), nullptr);

    errors.Clear();
    RollbackInput_DefineMock(1, Struct({{"fire", {32}}}));
    EXPECT_TRUE(errors.Errors().empty());
    EXPECT_TRUE(console.Contains("Pushing 'fire' with keycode '32' to mock input definition for player_id 1.\n"));
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "65");
    RollbackInput_DefineMock(2, StructWith("text", text));
    EXPECT_EQ(errors.LastError(), "Mock definition contains non-real value.");
    // The value still becomes a code.
    ASSERT_NE(RollbackInput_GetMockDefinition(2), nullptr);
    EXPECT_EQ(RollbackInput_GetMockDefinition(2)->at(0).code, 65);

    // A new list replaces the player's old one; the main definition is untouched.
    RollbackInput_DefineMock(1, Struct({{"jump", {38}}}));
    ASSERT_EQ(RollbackInput_GetMockDefinition(1)->size(), 1u);
    EXPECT_EQ(RollbackInput_GetMockDefinition(1)->at(0).name, "jump");
    // This test defines mocks only, so an entry here would mean that a mock had leaked into the
    // main definition.
    EXPECT_TRUE(RollbackInput_GetDefinition().empty());
    RollbackInput_ClearMockDefinitions();
    EXPECT_EQ(RollbackInput_GetMockDefinition(1), nullptr);
}

}  // namespace
