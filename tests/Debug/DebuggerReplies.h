// Reading the debugger commands' replies back in tests, and the pieces of their requests.
#pragma once

#include "Harness/PacketDecoder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A status body as a reply carries it.
struct StatusBody {
    uint32_t paused = 0;
    uint32_t echoed = 0;
    std::vector<float> samples;
    int32_t fps = 0;
    uint32_t inUse = 0;
    uint64_t pooled = 0;
    std::vector<std::pair<uint16_t, std::string>> events;
    std::string output;
    // The profiler's record: its frame count (0 for the record of a single 0) and, per node of the
    // call tree, kind x 100000 + id and the call count.
    int32_t profiledFrames = 0;
    std::vector<std::pair<uint32_t, uint32_t>> nodes;
};

StatusBody ReadStatusBody(PacketDecoder& reply);

// Reads a reply's header: magic, its whole length, the command; fails the test when they differ.
void ExpectReplyHeader(PacketDecoder& reply, const std::string& bytes, uint32_t command);

// Little-endian request pieces.
std::string RequestU64(uint64_t value);
std::string RequestF64(double value);
// A text as the debugger writes it: u32 length counting the zero, the bytes and the zero.
std::string RequestText(const std::string& text);

// The address of an object as the debugger names it.
template <class T>
uint64_t DebuggerAddress(const T* object)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}
