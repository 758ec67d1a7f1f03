// Built-in variables reached from byte code through the real interpreter on a real instance.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Files/Code/CCode.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/Run_Command.h"
#include "Variable/VariableTestSupport.h"

namespace {

// Assembles short byte code texts, executes them on the fixture's instance and checks the fields,
// game values and errors that result. Run turns braced variable names into their built-in ids
// first, so the texts do not depend on the numbering. The tests cover stores, reads that feed
// arithmetic, and refused stores.
class ByteCodeTest : public VariableGlobalsTest {
protected:
    // Runs the text for the instance; the names in braces become built-in ids.
    void Run(std::string text)
    {
        // The search restarts after each replacement because the text changes length; the inserted
        // id holds no brace, so the loop ends.
        for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{')) {
            const size_t close = text.find('}', open);
            const std::string name = text.substr(open + 1, close - open - 1);
            text.replace(open, close - open + 1, std::to_string(Variable_BuiltIn_Find(name.c_str())));
        }
        std::unique_ptr<CCode> code(DispatchTest_MakeCode(text + "exit.i\n", "variable_code"));
        Code_Execute(m_self, m_self, code.get(), nullptr, 0);
    }
};

TEST_F(ByteCodeTest, StoresGoThroughTheSettersWithTheirSideEffects)
{
    // Direction 90 points up while y grows downward, so speed 2 becomes a vspeed of -2.
    Run("push.d 2\npop.v.d self {speed}\npush.d 90\npop.v.d self {direction}\n");
    EXPECT_EQ(m_self->vspeed, -2.0f);
    EXPECT_EQ(m_self->hspeed, 0.0f);
    Run("push.d 2.5\npop.v.d builtin {score}\npush.d 3.5\npop.v.d builtin {health}\n");
    // Score rounds 2.5 to the even 2, while health keeps its fraction.
    EXPECT_EQ(Run_GetGameValues().score, 2);
    EXPECT_EQ(Run_GetGameValues().health, 3.5);
    EXPECT_TRUE(m_errors->Errors().empty()) << m_errors->LastError();
}

TEST_F(ByteCodeTest, ReadsFeedTheStack)
{
    m_self->x = 7.0f;
    Run("push.v self {x}\npush.i.i 1\nadd.i.v\npop.v.v self {y}\n");
    EXPECT_EQ(m_self->y, 8.0f);
    Run("push.v builtin {room_speed}\npop.v.v self {xstart}\n");
    EXPECT_EQ(m_self->xstart, static_cast<float>(GetReal("room_speed", nullptr)));
}

TEST_F(ByteCodeTest, ReadOnlyVariablesRefuseTheStore)
{
    Run("push.i.i 7\npop.v.i self {bbox_left}\n");
    EXPECT_EQ(m_errors->LastError(), "unable to set built in variable bbox_left\n");
    m_errors->Clear();
    Run("push.i.i 7\npop.v.i builtin {fps}\n");
    EXPECT_EQ(m_errors->LastError(), "unable to set built in variable fps\n");
}

}  // namespace
