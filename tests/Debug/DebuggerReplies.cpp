// Reading the debugger commands' replies back in tests.
#include "DebuggerReplies.h"

#include "Files/Networking/NetProtocol.h"
#include "Harness/DebuggerClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Words of one call-tree node in the profiler's record.
constexpr uint32_t kNodeWords = 5;

// Takes the size explicitly, so zero bytes inside a number are kept. The bytes are in memory
// order, which is little-endian on Windows.
std::string Bytes(const void* data, size_t size)
{
    return std::string(static_cast<const char*>(data), size);
}

}  // namespace

StatusBody ReadStatusBody(PacketDecoder& reply)
{
    StatusBody body;
    body.paused = reply.U32();
    body.echoed = reply.U32();
    const uint32_t samples = reply.U32();
    // The check on the remaining bytes ends the loop early when a wrong count claims more samples
    // than the reply holds.
    for (uint32_t i = 0; i < samples && reply.Remaining() >= 4; ++i) {
        body.samples.push_back(reply.F32());
    }
    body.fps = reply.S32();
    body.inUse = reply.U32();
    body.pooled = reply.U64();
    const uint16_t events = reply.U16();
    for (uint16_t i = 0; i < events && reply.Remaining() > 0; ++i) {
        // Read into a variable first: the order in which call arguments are evaluated is not
        // fixed, and the category comes before its text.
        const uint16_t category = reply.U16();
        body.events.emplace_back(category, reply.Text());
    }
    body.output = reply.Text();
    body.profiledFrames = reply.S32();
    // A frame count of 0 is the whole record, with no closing 0 after it to check.
    if (body.profiledFrames == 0) {
        return body;
    }
    // Values the tests don't compare are still read, to move on to the next field.
    reply.F32();
    reply.F32();
    reply.F32();
    const int32_t nodes = reply.S32();
    // A node count below 2 is taken to have no node words behind it.
    for (int32_t i = 0; nodes >= 2 && i < nodes && reply.Remaining() >= kNodeWords * 4; ++i) {
        const uint32_t key = reply.U32();
        const uint32_t calls = reply.U32();
        reply.U32();
        reply.S32();
        reply.S32();
        body.nodes.emplace_back(key, calls);
    }
    EXPECT_EQ(reply.U32(), 0u) << "the record ends in a 0";
    return body;
}

// Uses up the 12 header bytes, so call it before reading the body. The length is compared with all
// of bytes, header included.
void ExpectReplyHeader(PacketDecoder& reply, const std::string& bytes, uint32_t command)
{
    EXPECT_EQ(reply.U32(), kDebugPacketMagic);
    EXPECT_EQ(reply.U32(), bytes.size());
    EXPECT_EQ(reply.U32(), command);
}

std::string RequestU64(uint64_t value)
{
    return Bytes(&value, sizeof value);
}

std::string RequestF64(double value)
{
    return Bytes(&value, sizeof value);
}

std::string RequestText(const std::string& text)
{
    const auto length = static_cast<uint32_t>(text.size() + 1);
    // The zero is added as a counted string, since appending "\0" as a literal would add nothing.
    // "name" becomes the length 5, four letters and the zero.
    return DebuggerClient_Words({length}) + text + std::string(1, '\0');
}
