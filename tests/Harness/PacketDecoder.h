// PacketDecoder: reads back debugger packets (numbers, texts and encoded values) that the runner wrote, for tests.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

// One value as the packet carries it.
struct DecodedValue {
    uint32_t kind = 0;  // the whole kind word
    double real = 0;  // number and bool
    int64_t payload = 0;  // array, ptr, int64, ref and object (the address); int32
    int32_t objectKind = 0;
    std::string text;  // string

    // "number 4", "string 'hi'", "undefined", "object kind 0", "int32 5", "int64 7", ...
    std::string Describe() const;
};

// Reads in order from the start of a buffer's bytes up to its position (what was written). A read
// past the end fails the running test and reads as zero.
class PacketDecoder {
public:
    explicit PacketDecoder(const IBuffer* buffer);
    PacketDecoder(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    // A reply or request received as bytes.
    explicit PacketDecoder(const std::string& bytes)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.data())), m_size(static_cast<uint32_t>(bytes.size()))
    {
    }

    uint16_t U16();
    uint32_t U32();
    int32_t S32();
    float F32();
    double F64();
    uint64_t U64();
    std::string Text();
    DecodedValue Value();
    void Skip(uint32_t bytes);

    uint32_t Position() const { return m_position; }
    uint32_t Remaining() const { return m_size - m_position; }
    bool AtEnd() const { return m_position == m_size; }

private:
    bool Take(void* out, uint32_t bytes);

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};
