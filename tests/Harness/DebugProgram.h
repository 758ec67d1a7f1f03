// DebugProgram: builds the bytes of a program as the debugger sends it (breakpoint conditions, watches), for tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// Sections are written in the order of the request: code, variable fix-ups, function fix-ups,
// strings, push.ds fix-ups; sections not given are written empty.
class DebugProgram {
public:
    // The code from assembler text (the test fails on a mistake).
    DebugProgram& Code(std::string_view text);
    // A variable named at (scope kind, offset) pairs.
    DebugProgram& Variable(const char* name, std::vector<std::pair<uint32_t, uint32_t>> uses);
    // A function named at offsets.
    DebugProgram& Function(const char* name, std::vector<uint32_t> offsets);
    DebugProgram& Strings(std::vector<const char*> texts);
    // Offsets whose preceding word becomes push.ds.
    DebugProgram& DebugStringPushes(std::vector<uint32_t> offsets);

    std::vector<uint8_t> Bytes() const;

    // Little-endian pieces, for hand-made malformed programs.
    static void AppendU32(std::vector<uint8_t>* bytes, uint32_t value);
    static void AppendText(std::vector<uint8_t>* bytes, const char* text);

private:
    std::vector<uint32_t> m_words;
    std::vector<std::pair<const char*, std::vector<std::pair<uint32_t, uint32_t>>>> m_variables;
    std::vector<std::pair<const char*, std::vector<uint32_t>>> m_functions;
    std::vector<const char*> m_strings;
    std::vector<uint32_t> m_pushes;
};
