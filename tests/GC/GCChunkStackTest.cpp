// Tests of GCChunkStack: order across chunk edges, joining without copies, and the chunks given back.
#include "Files/Code/GC/GCChunkStack.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Stack = GCChunkStack<int64_t>;
constexpr int32_t kChunk = Stack::kChunkItems;

// Pushes first .. first + count - 1.
void PushRange(Stack& stack, int64_t first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(stack.Push(first + i));
    }
}

}  // namespace

// Items come back last first across the edges of chunks, and the emptied stack holds no chunk.
TEST(GCChunkStackTest, PopsInReverseAcrossChunkEdges)
{
    Stack stack{};
    EXPECT_TRUE(stack.Empty());
    PushRange(stack, 0, 2 * kChunk + 3);
    EXPECT_EQ(stack.Top(), 2 * kChunk + 2);
    for (int64_t expected = 2 * kChunk + 2; expected >= 0; --expected) {
        ASSERT_FALSE(stack.Empty());
        ASSERT_EQ(stack.Pop(), expected);
    }
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.top, nullptr);
}

// Joining puts the other stack's items on top, partly filled chunks included, and leaves it empty.
TEST(GCChunkStackTest, TakeAllJoinsPartChunksWithoutLosingItems)
{
    Stack below{};
    Stack above{};
    PushRange(below, 0, kChunk + 5);
    PushRange(above, 100000, kChunk + 7);
    below.TakeAll(above);
    EXPECT_TRUE(above.Empty());
    int64_t count = 0;
    int64_t expected = 100000 + kChunk + 6;
    while (!below.Empty()) {
        const int64_t item = below.Pop();
        ASSERT_EQ(item, expected) << "item " << count;
        expected = expected == 100000 ? kChunk + 4 : expected - 1;
        ++count;
    }
    EXPECT_EQ(count, 2 * kChunk + 12);

    Stack empty{};
    PushRange(below, 7, 3);
    below.TakeAll(empty);  // nothing to join
    EXPECT_EQ(below.Pop(), 9);
    below.Free();
    EXPECT_TRUE(below.Empty());
}
