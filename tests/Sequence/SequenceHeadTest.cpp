// Tests the loop modes applied to a play head: play once, loop, ping-pong, other modes, empty lengths and a missing sequence.
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceTable.h"

#include <gtest/gtest.h>

namespace {

// Checks CSequence::WrapHeadPosition, which brings a moved play head back into line with the
// sequence's loop mode. Each row gives a mode, length, head and direction with the results
// expected. The fixture puts mode and length into a fresh sequence, passes copies of the rest in
// and out by pointer, and prints the row's text on a failure. Mode 0 plays once, 1 loops, 2 plays
// back and forth, and 3 leaves the head free to pass the ends.
struct WrapCase {
    const char* what;
    int32_t loopmode;
    float length;
    float head;
    float direction;
    float expectedHead;
    float expectedDirection;
    bool finished;
    bool wrapped;
};

class SequenceHeadTest : public testing::Test {
protected:
    void SetUp() override { m_sequence = SequenceTable_Create(); }
    void TearDown() override { SequenceTable_Clear(); }

    void Expect(const WrapCase& c)
    {
        m_sequence->loopmode = c.loopmode;
        m_sequence->length = c.length;
        float head = c.head;
        float direction = c.direction;
        // finished is cleared on entry; wrapped is only ever set.
        bool finished = true;
        bool wrapped = false;
        CSequence::WrapHeadPosition(m_sequence, &head, &direction, &finished, &wrapped);
        // The head needs a float tolerance because wrapping computes it: 20 - 10.3 need not give
        // exactly 9.7f. The direction is 1 or -1 in these rows, so it is compared exactly.
        EXPECT_FLOAT_EQ(head, c.expectedHead) << c.what;
        EXPECT_EQ(direction, c.expectedDirection) << c.what;
        EXPECT_EQ(finished, c.finished) << c.what;
        EXPECT_EQ(wrapped, c.wrapped) << c.what;
    }

    CSequence* m_sequence = nullptr;
};

TEST_F(SequenceHeadTest, PlayOnceClampsAndFinishesOnlyWhenTheHeadLeavesByItsDirection)
{
    const WrapCase cases[] = {
        {"landing exactly on the end finishes", 0, 10.0f, 10.0f, 1.0f, 10.0f, 1.0f, true, true},
        {"beyond the end is clamped", 0, 10.0f, 12.5f, 1.0f, 10.0f, 1.0f, true, true},
        {"at 0 moving forwards", 0, 10.0f, 0.0f, 1.0f, 0.0f, 1.0f, false, false},
        {"inside is left alone", 0, 10.0f, 4.5f, 1.0f, 4.5f, 1.0f, false, false},
        // A negative speed runs the head down with the direction still +1: clamped, never finished.
        {"below 0 moving forwards", 0, 10.0f, -0.5f, 1.0f, 0.0f, 1.0f, false, false},
        {"below 0 moving backwards", 0, 10.0f, -0.5f, -1.0f, 0.0f, -1.0f, true, true},
        {"beyond the end moving backwards", 0, 10.0f, 11.0f, -1.0f, 10.0f, -1.0f, false, false},
        {"an empty sequence ends at once", 0, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, true, true},
    };
    for (const WrapCase& c : cases) {
        Expect(c);
    }
}

TEST_F(SequenceHeadTest, LoopWrapsAndPingPongReflectsAndTurns)
{
    // In mode 2 the number of whole lengths passed decides the result. From 10.3 it is 1, odd: the
    // head becomes 20 - 10.3 = 9.7 and the direction -1. From 20.5 it is 2, even: the head becomes
    // 0.5 and the direction 1. The direction is set, not flipped, since the far row enters with -1
    // and leaves with 1 on an even count.
    const WrapCase cases[] = {
        {"loop past the end", 1, 10.0f, 10.5f, 1.0f, 0.5f, 1.0f, false, true},
        {"loop below 0", 1, 10.0f, -0.5f, -1.0f, 9.5f, -1.0f, false, true},
        {"loop at the end", 1, 10.0f, 10.0f, 1.0f, 0.0f, 1.0f, false, true},
        {"loop inside", 1, 10.0f, 3.0f, 1.0f, 3.0f, 1.0f, false, false},
        {"ping-pong past the end", 2, 10.0f, 10.3f, 1.0f, 9.7f, -1.0f, false, true},
        {"ping-pong below 0", 2, 10.0f, -0.3f, -1.0f, 0.3f, 1.0f, false, true},
        {"ping-pong over two lengths", 2, 10.0f, 20.5f, 1.0f, 0.5f, 1.0f, false, true},
        {"ping-pong inside", 2, 10.0f, 5.0f, -1.0f, 5.0f, -1.0f, false, false},
        // A quotient beyond 32 bits counts as even instead of being undefined.
        {"ping-pong far beyond", 2, 1.0f, 1.0e10f, -1.0f, 0.0f, 1.0f, false, true},
        {"mode 3 passes the ends", 3, 10.0f, 10.5f, 1.0f, 10.5f, 1.0f, false, false},
        {"mode 3 below 0", 3, 10.0f, -2.0f, -1.0f, -2.0f, -1.0f, false, false},
    };
    for (const WrapCase& c : cases) {
        Expect(c);
    }
}

TEST_F(SequenceHeadTest, AnEmptyOrNegativeLengthNeitherWrapsNorReflects)
{
    // Unlike mode 0, which finishes at once on length 0, modes 1 and 2 hand the head back
    // untouched when there is no positive length to divide by.
    const WrapCase cases[] = {
        {"loop of length 0", 1, 0.0f, 2.5f, 1.0f, 2.5f, 1.0f, false, false},
        {"loop of negative length", 1, -4.0f, -1.0f, -1.0f, -1.0f, -1.0f, false, false},
        {"ping-pong of length 0", 2, 0.0f, 2.5f, 1.0f, 2.5f, 1.0f, false, false},
        {"ping-pong of negative length", 2, -4.0f, 3.0f, 1.0f, 3.0f, 1.0f, false, false},
    };
    for (const WrapCase& c : cases) {
        Expect(c);
    }
}

TEST_F(SequenceHeadTest, ANullSequenceLeavesEverythingAsItWas)
{
    float head = 12.0f;
    float direction = -1.0f;
    bool finished = true;
    bool wrapped = true;
    // Both flags start true, so this also shows that the null check comes before finished is
    // cleared.
    CSequence::WrapHeadPosition(nullptr, &head, &direction, &finished, &wrapped);
    EXPECT_EQ(head, 12.0f);
    EXPECT_EQ(direction, -1.0f);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(wrapped);
}

}  // namespace
