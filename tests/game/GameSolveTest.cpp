// The game solved in process: the winning path walked with the arrow keys through whole frames on the test clock reveals the message and freezes play.
#include "GameRunFixture.h"

#include "GameWinningPath.h"
#include "game/KVCGameAssets.h"
#include "game/KVCGameSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The arrow key that leaves a room through each code's edge (right, top, left, bottom).
constexpr uint32_t kExitKeys[4] = {39, 38, 37, 40};
// Frames a walk to an edge or a slide may take at most: far more than a room's side at 2 pixels a step.
constexpr int kFrameLimit = 600;

class GameSolveTest : public GameRunTest {
protected:
    // Frames until the test holds; false when the limit comes first.
    bool RunUntil(bool (*done)(CInstance* manager)) const
    {
        for (int frame = 0; frame < kFrameLimit; ++frame) {
            if (done(Manager())) {
                return true;
            }
            Frame();
        }
        return false;
    }
    static bool Sliding(CInstance* manager) { return Number(manager, KVC_VAR_STATE) == 1.0 || Flag(manager, KVC_VAR_SOLVED); }
    static bool Playing(CInstance* manager) { return Number(manager, KVC_VAR_STATE) == 0.0; }

    // Walks through the edge of each code in turn: the key held until the manager records it, then
    // released until the slide ends.
    void Walk(const std::vector<uint8_t>& codes) const
    {
        for (size_t k = 0; k < codes.size(); ++k) {
            SCOPED_TRACE("code " + std::to_string(k));
            HoldKey(kExitKeys[codes[k]], true);
            ASSERT_TRUE(RunUntil(&Sliding));
            HoldKey(kExitKeys[codes[k]], false);
            ASSERT_TRUE(RunUntil(&Playing));
        }
    }
};

TEST_F(GameSolveTest, TheWinningPathRevealsTheMessageAndFreezesPlay)
{
    Walk(std::vector<uint8_t>(std::begin(kGameWinningPath), std::end(kGameWinningPath)));
    ASSERT_TRUE(Flag(Manager(), KVC_VAR_SOLVED));
    const RValue text = Variable(Manager(), KVC_VAR_FLAG_STR);
    ASSERT_EQ(text.Kind(), static_cast<uint32_t>(KIND_STRING));
    EXPECT_EQ(std::string(RValue_StringText(&text)), kGameMessage);
    const RValue key = Variable(Manager(), KVC_VAR_KEY);
    EXPECT_EQ(std::string(RValue_StringText(&key)).size(), 40u);
    // Solved: the last exit started no slide, and no key moves the player any more.
    EXPECT_EQ(Number(Manager(), KVC_VAR_STATE), 0.0);
    const double x = BuiltIn(Player(), KVC_VAR_X);
    HoldKey(kExitKeys[0], true);
    for (int frame = 0; frame < 10; ++frame) {
        Frame();
    }
    EXPECT_EQ(BuiltIn(Player(), KVC_VAR_X), x);
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

TEST_F(GameSolveTest, OneChangedCodeFailsTheAttemptAndTheNextStartsOver)
{
    std::vector<uint8_t> path(std::begin(kGameWinningPath), std::end(kGameWinningPath));
    path[17] = static_cast<uint8_t>((path[17] + 1) % 4);
    Walk(path);
    EXPECT_FALSE(Flag(Manager(), KVC_VAR_SOLVED));
    EXPECT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), 0.0);
    const RValue text = Variable(Manager(), KVC_VAR_FLAG_STR);
    EXPECT_EQ(std::string(RValue_StringText(&text)), "");
    // The right path walked after the failure still wins: each attempt stands alone.
    Walk(std::vector<uint8_t>(std::begin(kGameWinningPath), std::end(kGameWinningPath)));
    EXPECT_TRUE(Flag(Manager(), KVC_VAR_SOLVED));
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

}  // namespace
