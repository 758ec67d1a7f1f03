// The debugger's output block: appending, the size limit, emptying, and appends from several threads.
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Leaves the block empty for the next test.
class DebugOutput : public testing::Test {
protected:
    // Taking the output is what empties the block, so the result is thrown away. It runs before
    // the test as well, since code outside this fixture may have left text behind.
    void SetUp() override { Debug_TakeOutput(); }
    void TearDown() override { Debug_TakeOutput(); }
};

}  // namespace

TEST_F(DebugOutput, CollectsTextsUntilTaken)
{
    EXPECT_EQ(Debug_TakeOutput(), "");
    Debug_AppendOutput("first\n");
    Debug_AppendOutput("");
    // Empty and null texts are accepted and add nothing, not even a separator.
    Debug_AppendOutput(nullptr);
    Debug_AppendOutput("second\n");
    EXPECT_EQ(Debug_TakeOutput(), "first\nsecond\n");
    EXPECT_EQ(Debug_TakeOutput(), "");
}

TEST_F(DebugOutput, TextsThatWouldFillTheBlockAreDropped)
{
    // With a capacity of 32,768 this fills 32,668 bytes and leaves 100 for the edge cases below.
    const std::string block(kDebugOutputCapacity - 100, 'a');
    Debug_AppendOutput(block.c_str());
    Debug_AppendOutput(std::string(99, 'b').c_str());  // 32,767 bytes in all: dropped
    Debug_AppendOutput(std::string(98, 'c').c_str());  // 32,766: fits with its terminator
    Debug_AppendOutput("d");  // nothing more fits
    EXPECT_EQ(Debug_TakeOutput(), block + std::string(98, 'c'));

    Debug_AppendOutput(std::string(kDebugOutputCapacity, 'e').c_str());  // too long on its own
    Debug_AppendOutput("after");
    EXPECT_EQ(Debug_TakeOutput(), "after");
}

TEST_F(DebugOutput, AppendsFromSeveralThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Every line is 8 bytes, seven equal letters and a newline, so the check below can
            // step through the output in eights.
            const std::string line = std::string(7, static_cast<char>('A' + t)) + "\n";
            for (int i = 0; i < kLinesEach; ++i) {
                Debug_AppendOutput(line.c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string output = Debug_TakeOutput();
    // 4 x 500 x 8 is 16,000 bytes, below the block's limit, so no line may be dropped. Raising the
    // counts past that limit would break this check. It is an ASSERT because the loop reads
    // output[at + 7].
    ASSERT_EQ(output.size(), size_t(kThreads * kLinesEach * 8));
    for (size_t at = 0; at < output.size(); at += 8) {
        EXPECT_EQ(output.substr(at, 7), std::string(7, output[at])) << at;
        EXPECT_EQ(output[at + 7], '\n');
    }
}

TEST(DebugLink, ConnectedFlag)
{
    EXPECT_FALSE(Debug_IsConnected());
    Debug_SetConnected(true);
    EXPECT_TRUE(Debug_IsConnected());
    Debug_SetConnected(false);
    EXPECT_FALSE(Debug_IsConnected());
}
