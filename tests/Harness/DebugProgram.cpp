// DebugProgram: the request layout of debugger programs.
#include "Harness/DebugProgram.h"

#include "Harness/Assembler.h"

#include <cstring>

// Gathers the sections of a debugger program through chained setters, then writes them out as one
// byte buffer. The setters only store their input, so sections may be given in any order; Bytes
// fixes the order and puts a size or count before each section. Names and strings are held as
// pointers, so their characters must stay alive until Bytes has run.
void DebugProgram::AppendU32(std::vector<uint8_t>* bytes, uint32_t value)
{
    const size_t at = bytes->size();
    bytes->resize(at + sizeof value);
    // After a text the end need not be a multiple of 4, so the word is copied rather than stored
    // through a uint32_t pointer.
    std::memcpy(bytes->data() + at, &value, sizeof value);
}

void DebugProgram::AppendText(std::vector<uint8_t>* bytes, const char* text)
{
    // The terminating zero is counted and written: "ab" gives the length 3 and then three bytes.
    const size_t length = std::strlen(text) + 1;
    AppendU32(bytes, static_cast<uint32_t>(length));
    bytes->insert(bytes->end(), text, text + length);
}

DebugProgram& DebugProgram::Code(std::string_view text)
{
    // A second call replaces the code, as with Strings and DebugStringPushes, while Variable and
    // Function add an entry per call.
    m_words = Asm_Words(text);
    return *this;
}

DebugProgram& DebugProgram::Variable(const char* name, std::vector<std::pair<uint32_t, uint32_t>> uses)
{
    m_variables.emplace_back(name, std::move(uses));
    return *this;
}

DebugProgram& DebugProgram::Function(const char* name, std::vector<uint32_t> offsets)
{
    m_functions.emplace_back(name, std::move(offsets));
    return *this;
}

DebugProgram& DebugProgram::Strings(std::vector<const char*> texts)
{
    m_strings = std::move(texts);
    return *this;
}

DebugProgram& DebugProgram::DebugStringPushes(std::vector<uint32_t> offsets)
{
    m_pushes = std::move(offsets);
    return *this;
}

std::vector<uint8_t> DebugProgram::Bytes() const
{
    std::vector<uint8_t> bytes;
    // The code is measured in bytes, so three words give 12; the later sections are led by their
    // number of entries.
    AppendU32(&bytes, static_cast<uint32_t>(m_words.size() * 4));
    for (uint32_t word : m_words) {
        AppendU32(&bytes, word);
    }
    AppendU32(&bytes, static_cast<uint32_t>(m_variables.size()));
    for (const auto& [name, uses] : m_variables) {
        AppendText(&bytes, name);
        AppendU32(&bytes, static_cast<uint32_t>(uses.size()));
        for (const auto& [scopeKind, offset] : uses) {
            AppendU32(&bytes, scopeKind);
            AppendU32(&bytes, offset);
        }
    }
    AppendU32(&bytes, static_cast<uint32_t>(m_functions.size()));
    for (const auto& [name, offsets] : m_functions) {
        AppendText(&bytes, name);
        AppendU32(&bytes, static_cast<uint32_t>(offsets.size()));
        for (uint32_t offset : offsets) {
            AppendU32(&bytes, offset);
        }
    }
    AppendU32(&bytes, static_cast<uint32_t>(m_strings.size()));
    for (const char* text : m_strings) {
        AppendText(&bytes, text);
    }
    AppendU32(&bytes, static_cast<uint32_t>(m_pushes.size()));
    for (uint32_t offset : m_pushes) {
        AppendU32(&bytes, offset);
    }
    return bytes;
}
