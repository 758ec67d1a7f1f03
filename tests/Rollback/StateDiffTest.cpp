// The rollback state diff: the report's lines for equal states, changed fields, variables, struct paths, graph structure, instance counts, kinds and the header fields.
#include "GameStateTest.h"

#include "Harness/ConsoleCapture.h"
#include "multiplayer/RollbackGameState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks the text report that compares two saved rollback states. A test builds instances, saves
// them, changes something and saves again; both sections are then wrapped into whole states with a
// frame and room in front, and the diff's lines are caught from the error console. Each report
// opens and closes with a fixed line and names the first differing byte in its second line, so
// tests either compare the full report or pick lines by index.
constexpr const char* kOpening = "============= Diff =============\n";
constexpr const char* kClosing = "=========== End Diff ===========\n";
constexpr uint64_t kFrame = 12;
constexpr int32_t kRoom = 3;
// Where the first instance record's x lies in a whole state.
constexpr size_t kFirstX = 16 + 60;

// Supplies the two ends of a comparison: Diff gives the lines really printed, Report the lines
// expected, with the fixed opening and closing put around them.
class StateDiffTest : public GameStateTest {
protected:
    // The report over two whole states of the same frame and room (unless given).
    static std::vector<std::string> Diff(const SavedSection& base, const SavedSection& rollback,
                                         int32_t rollbackRoom = kRoom)
    {
        // Both states get the same frame, so unless a test passes another room, any difference
        // comes from the two sections.
        const std::vector<uint8_t> a = State(kFrame, kRoom, base);
        const std::vector<uint8_t> b = State(kFrame, rollbackRoom, rollback);
        ConsoleCapture console(&ErrorConsole);
        RollbackDiffContext context;
        Rollback_DiffStates(&context, a.data(), static_cast<uint32_t>(a.size()), b.data(), static_cast<uint32_t>(b.size()));
        return console.Lines();
    }

    static std::string Position(size_t at) { return "Diff at byte position " + std::to_string(at) + "\n"; }

    static std::vector<std::string> Report(const std::vector<std::string>& lines)
    {
        std::vector<std::string> all;
        all.reserve(lines.size() + 2);
        all.emplace_back(kOpening);
        all.insert(all.end(), lines.begin(), lines.end());
        all.emplace_back(kClosing);
        return all;
    }
};

TEST_F(StateDiffTest, EqualStatesPrintTheirFullLengthAndNothingElse)
{
    CInstance* player = Make(kPlayerObject, 5.0f, 6.0f);
    SetText(Instance_AsObject(player), "diff_name", "same");
    const SavedSection saved = Save();
    // With no differing byte, the reported position is the length of the whole state, so it has to
    // be computed from the same section.
    const size_t length = State(kFrame, kRoom, saved).size();
    EXPECT_EQ(Diff(saved, saved), Report({Position(length)}));
}

TEST_F(StateDiffTest, AMovedInstancePrintsItsFieldsPositionAndOneLine)
{
    CInstance* player = Make(kPlayerObject, 1.1f, 6.0f);
    SetNumber(Instance_AsObject(player), "diff_near", 1.0);
    const SavedSection base = Save();
    player->x = 1.2f;
    // Closer than a single-precision step: not a difference.
    SetNumber(Instance_AsObject(player), "diff_near", 1.0000000001);
    // The position is 16 + 60 = 76, the first byte of x, since 1.1 and 1.2 already differ in their
    // lowest byte. The bytes of diff_near differ too, by 0.0000000001 in value, but that is far
    // below the single-precision step near 1 and prints no line.
    EXPECT_EQ(Diff(base, Save()),
              Report({Position(kFirstX), "Instance 0 (obj_player) diff in i_x: 1.100000 1.200000\n"}));
}

TEST_F(StateDiffTest, AStructMemberIsNamedByItsPath)
{
    CInstance* player = Make(kPlayerObject);
    KVObjectBase* bag = NewStruct();
    SetNumber(bag, "diff_count", 1.0);
    SetObject(Instance_AsObject(player), "diff_bag", bag);
    RValue list = NewArray({RValue_MakeReal(0), RValue_MakeInt32(7)});
    Instance_AsObject(player)->AddValue("diff_list", &list);
    const SavedSection base = Save();
    SetNumber(bag, "diff_count", 2.0);
    RValue eight = RValue_MakeInt32(8);
    // Writes 8 over the 7 at index 1 of the array the player holds. The local reference in list is
    // needed for this and released only afterwards.
    RefArray_EnsureIndex(list.arr, &eight, nullptr, 1);
    RValue_Free(&list);
    std::vector<std::string> lines = Diff(base, Save());
    // At least four lines must be there before the opening, the position and the closing are cut
    // off by iterator.
    ASSERT_GE(lines.size(), 4u);
    std::vector<std::string> differences(lines.begin() + 2, lines.end() - 1);
    // The order in which a variable map is walked is not part of the expectation, so the lines are
    // sorted before they are compared.
    std::sort(differences.begin(), differences.end());
    EXPECT_EQ(differences, (std::vector<std::string>{"Instance 0 (obj_player) diff in varMap.diff_bag.varMap.diff_count: 1.000000 2.000000\n",
                                                     "Instance 0 (obj_player) diff in varMap.diff_list[1]: 7 8\n"}));
}

TEST_F(StateDiffTest, AStructSharedInTheBaseButNotInTheRollbackStateIsAGraphDifference)
{
    CInstance* first = Make(kPlayerObject);
    CInstance* second = Make(kPlayerObject);
    KVObjectBase* shared = NewStruct();
    SetNumber(shared, "diff_a", 1.0);
    SetNumber(shared, "diff_b", 2.0);
    SetObject(Instance_AsObject(first), "diff_team", shared);
    SetObject(Instance_AsObject(second), "diff_team", shared);
    const SavedSection base = Save();
    // The copy holds the same names and numbers, so no value differs. What changes is that the
    // second instance no longer points to the struct of the first.
    KVObjectBase* copy = NewStruct();
    SetNumber(copy, "diff_a", 1.0);
    SetNumber(copy, "diff_b", 2.0);
    SetObject(Instance_AsObject(second), "diff_team", copy);
    const std::vector<std::string> lines = Diff(base, Save());
    const std::string graph = "Instance 1 (obj_player) diff in graph structure: orig instance seen: 1 rollback instance seens: 0\n";
    ASSERT_EQ(lines.size(), 6u);
    // The first three lines and the closing are left out; what remains must be the graph line,
    // twice.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 1), (std::vector<std::string>{graph, graph}));
}

TEST_F(StateDiffTest, OneMoreInstanceIsReportedAsACountOnly)
{
    Make(kPlayerObject);
    const SavedSection base = Save();
    SetNumber(Instance_AsObject(Make(kBulletObject)), "diff_hp", 3.0);
    const std::vector<std::string> lines = Diff(base, Save());
    // Five lines leave room for opening, position, length, instance count and closing, so nothing
    // may be printed about the bullet's own fields.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].rfind("Diff in state len: base: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "Diff in number of instances: 1 != 2\n");
}

TEST_F(StateDiffTest, DifferentKindsAreReportedAsSuchAndNotCompared)
{
    CInstance* player = Make(kPlayerObject);
    SetNumber(Instance_AsObject(player), "diff_hp", 5.0);
    const SavedSection base = Save();
    // The same name now holds a text instead of a number. The report shows the two kinds, 0 and 1,
    // and the count of five lines rules out a further line comparing 5 with "five".
    SetText(Instance_AsObject(player), "diff_hp", "five");
    const std::vector<std::string> lines = Diff(base, Save());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "Instance 0 (obj_player) diff in kind of rvalues of varMap.diff_hp: 0 1\n");
}

TEST_F(StateDiffTest, AnEmptyBaseMapAndTheRoomFieldReportNoDifference)
{
    // A base map that is there but holds nothing reports no element difference.
    KVObjectBase* emptied = NewStruct();
    SetNumber(emptied, "diff_gone", 1.0);
    // Setting a variable and removing it again leaves a map that exists but has no entries.
    emptied->variables->Remove(VarId("diff_gone"));
    KVObjectBase* filled = NewStruct();
    SetNumber(filled, "diff_gone", 1.0);
    {
        ConsoleCapture console(&ErrorConsole);
        RollbackDiffContext context;
        Rollback_DiffVariableMaps(&context, 0, "obj_player", "varMap", emptied->variables, filled->variables);
        EXPECT_EQ(console.Text(), "");
        // The other way round, the rollback map ran out first.
        Rollback_DiffVariableMaps(&context, 0, "obj_player", "varMap", filled->variables, emptied->variables);
        // The same capture serves both calls. As the first printed nothing, the text has to begin
        // with the second call's line.
        EXPECT_EQ(console.Text().rfind("Diff in number of hashmap elements [0]: orig iter state: ", 0), 0u) << console.Text();
    }
    // Only the room differs: byte 8, nothing else.
    Make(kPlayerObject);
    const SavedSection base = Save();
    // The same section stands on both sides and the rooms are 3 and 4. The room follows the eight
    // bytes of the frame, so the first difference is at byte 8, and no line names the room itself.
    EXPECT_EQ(Diff(base, base, kRoom + 1), Report({Position(8)}));
}

TEST_F(StateDiffTest, TheFrameAndThePathRecordsAreCompared)
{
    CInstance* player = Make(kPlayerObject);
    const SavedSection base = Save();
    // Setting a path speed gives the player a path record that the base section, saved before,
    // does not have.
    player->SetPathSpeed(3.0f);
    const std::vector<uint8_t> a = State(kFrame, kRoom, base);
    const SavedSection withPath = Save();
    // The frame moves on by one as well, so a single report has to show that a difference in the
    // frame does not keep the instances from being compared.
    const std::vector<uint8_t> b = State(kFrame + 1, kRoom, withPath);
    ConsoleCapture console(&ErrorConsole);
    RollbackDiffContext context;
    Rollback_DiffStates(&context, a.data(), static_cast<uint32_t>(a.size()), b.data(), static_cast<uint32_t>(b.size()));
    const std::vector<std::string> lines = console.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "Diff in current frame: base: 12 rollback: 13\n");
    EXPECT_EQ(lines[4], "Diff in paths 0: orig path exists: 0 rollback path exists: 1\n");
}

}  // namespace
