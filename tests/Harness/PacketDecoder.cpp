// PacketDecoder: reading packets back in tests.
#include "Harness/PacketDecoder.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Value/RValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Reads a written packet back field by field through one cursor. The number readers, Text and Skip
// all go through Take, which checks the bounds, copies and advances; Value reads a kind word and
// picks the readers for what follows it. The bytes are borrowed, so they must outlive the decoder,
// and the size is fixed here, so later writes to the buffer are not seen.
PacketDecoder::PacketDecoder(const IBuffer* buffer) : m_data(buffer->data), m_size(buffer->position) {}

bool PacketDecoder::Take(void* out, uint32_t bytes)
{
    // The position never passes the size, so the subtraction cannot wrap, while adding bytes to
    // the position could. At 10 of 12, a read of 4 fails because 4 > 2.
    if (bytes > m_size - m_position) {
        ADD_FAILURE() << "packet read of " << bytes << " bytes at " << m_position << " past its end " << m_size;
        std::memset(out, 0, bytes);
        // Going to the end makes later reads fail too, instead of decoding from a misplaced
        // position.
        m_position = m_size;
        return false;
    }
    std::memcpy(out, m_data + m_position, bytes);
    m_position += bytes;
    return true;
}

uint16_t PacketDecoder::U16()
{
    uint16_t value = 0;
    Take(&value, sizeof value);
    return value;
}

uint32_t PacketDecoder::U32()
{
    uint32_t value = 0;
    Take(&value, sizeof value);
    return value;
}

int32_t PacketDecoder::S32()
{
    int32_t value = 0;
    Take(&value, sizeof value);
    return value;
}

float PacketDecoder::F32()
{
    float value = 0;
    Take(&value, sizeof value);
    return value;
}

double PacketDecoder::F64()
{
    double value = 0;
    Take(&value, sizeof value);
    return value;
}

uint64_t PacketDecoder::U64()
{
    uint64_t value = 0;
    Take(&value, sizeof value);
    return value;
}

std::string PacketDecoder::Text()
{
    const uint32_t length = U32();
    // The length counts the terminating zero, so even an empty text has length 1. Checking it here
    // also keeps a corrupt length from sizing the vector.
    if (length == 0 || length > m_size - m_position) {
        ADD_FAILURE() << "bad text length " << length << " at " << m_position;
        m_position = m_size;
        return {};
    }
    std::vector<char> bytes(length);
    Take(bytes.data(), length);
    EXPECT_EQ(bytes.back(), '\0') << "text without its terminating zero";
    return std::string(bytes.data(), length - 1);
}

void PacketDecoder::Skip(uint32_t bytes)
{
    // Take fills the full count with zeros when it fails, so the scratch space must be that large.
    std::vector<uint8_t> ignored(bytes);
    Take(ignored.data(), bytes);
}

DecodedValue PacketDecoder::Value()
{
    DecodedValue value;
    value.kind = U32();
    // The top four bits are left out of the choice but stay in value.kind: 0x10000005 is handled
    // as 5.
    switch (value.kind & 0x0FFFFFFF) {
    case KIND_NUMBER:
    case KIND_BOOL:
        value.real = F64();
        break;
    case KIND_STRING:
        value.text = Text();
        break;
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        value.payload = static_cast<int64_t>(U64());
        break;
    case KIND_OBJECT:
        value.payload = static_cast<int64_t>(U64());
        value.objectKind = S32();
        break;
    case KIND_INT32:
        value.payload = S32();
        break;
    default:
        // Other kinds, undefined among them, consume only the four bytes of the kind word.
        break;
    }
    return value;
}

std::string DecodedValue::Describe() const
{
    char text[64];
    switch (kind & 0x0FFFFFFF) {
    case KIND_NUMBER:
        // 17 significant digits tell any two doubles apart: 4 prints as 4, 0.1 as
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "number %.17g", real);
        return text;
    case KIND_BOOL:
        return real != 0 ? "bool 1" : "bool 0";
    case KIND_STRING:
        return "string '" + this->text + "'";
    case KIND_UNDEFINED:
        return "undefined";
    case KIND_OBJECT:
        return "object kind " + std::to_string(objectKind);
    case KIND_INT32:
        return "int32 " + std::to_string(payload);
    case KIND_INT64:
        return "int64 " + std::to_string(payload);
    case KIND_ARRAY:
        return "array";
    case KIND_PTR:
        return "ptr";
    case KIND_REF:
        return "ref";
    default:
        return "kind " + std::to_string(kind);
    }
}
