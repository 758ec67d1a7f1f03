// The bounded reader of the game data and its chunk payloads, with its one error path.
#include "Files/Runner/DataReader.h"

#include "Files/Support/GameData.h"
#include "Platform/Console.h"

namespace {

// Bytes of a list's count and of each of its words.
constexpr uint64_t kWordBytes = sizeof(uint32_t);

}  // namespace

// The image's address and size are taken once, here, so the reader must be built after the game
// data is loaded and not outlive that image.
DataReader::DataReader(const char* owner)
    : m_owner(owner), m_bytes(GameData_GetImage()), m_size(GameData_GetSize()), m_payload(false)
{
}

// A null payload spans no bytes whatever length says, so the first read fails and is reported.
DataReader::DataReader(const char* owner, const uint8_t* payload, uint64_t length)
    : m_owner(owner), m_bytes(payload), m_size(payload != nullptr ? length : 0), m_payload(true)
{
}

// The kind pointer is kept, not copied, and must stay valid while the reader can still report; a
// string literal does.
void DataReader::SetRecord(const char* kind, int64_t index)
{
    m_recordKind = kind;
    m_recordIndex = index;
}

const char* DataReader::Outside() const
{
    return m_payload ? "lies outside the chunk" : "lies outside the game data";
}

bool DataReader::Fail(const char* what)
{
    return Report(what, "is damaged");
}

bool DataReader::Report(const char* what, const char* fault)
{
    // Only the first failure prints, since later ones are usually its consequences.
    if (!m_failed) {
        if (m_recordKind != nullptr) {
            ErrorConsole->Output("%s: %s %lld: %s %s\n", m_owner, m_recordKind, static_cast<long long>(m_recordIndex),
                                 what, fault);
        } else {
            ErrorConsole->Output("%s: %s %s\n", m_owner, what, fault);
        }
    }
    m_failed = true;
    return false;
}

bool DataReader::Holds(uint64_t offset, uint64_t length) const
{
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes, offset 96
    // holds 4 bytes but not 8, and offset 100 holds a length of 0.
    return m_bytes != nullptr && offset <= m_size && length <= m_size - offset;
}

const uint8_t* DataReader::Bytes(uint64_t offset, uint64_t length, const char* what)
{
    if (m_failed) {
        return nullptr;
    }
    if (!Holds(offset, length)) {
        Report(what, Outside());
        return nullptr;
    }
    return m_bytes + offset;
}

const uint8_t* DataReader::Records(uint64_t offset, uint64_t count, uint64_t recordSize, const char* what)
{
    // Divided rather than multiplied, so that no count and size can wrap.
    if (!m_failed && offset <= m_size && recordSize != 0 && count > (m_size - offset) / recordSize) {
        Report(what, Outside());
    }
    // After a failure Bytes returns null without using the product. Otherwise, with 100 bytes and
    // offset 4, 24 records of 4 bytes fit and 25 are refused above.
    return Bytes(offset, count * recordSize, what);
}

uint32_t DataReader::U32(uint64_t offset, const char* what)
{
    return Copy<uint32_t>(offset, what);
}

uint16_t DataReader::U16(uint64_t offset, const char* what)
{
    return Copy<uint16_t>(offset, what);
}

float DataReader::F32(uint64_t offset, const char* what)
{
    return Copy<float>(offset, what);
}

DataWords DataReader::List(uint64_t offset, const char* what)
{
    const uint32_t count = U32(offset, what);
    // If the count could not be read, the reader has already failed and this returns null, so the
    // list comes out empty.
    const uint8_t* words = Records(offset + kWordBytes, count, kWordBytes, what);
    return words != nullptr ? DataWords{words, count} : DataWords{};
}

DataWords DataReader::OptionalList(uint64_t offset, const char* what)
{
    return offset != 0 ? List(offset, what) : DataWords{};
}

const char* DataReader::Name(uint32_t offset, const char* what)
{
    const char* text = nullptr;
    // Texts lie in the image whatever the reader spans.
    if (!m_failed && !GameData_ReadName(offset, &text)) {
        Report(what, "lies outside the game data");
    }
    // Tested again because the lookup above may just have failed. A null result with Ok() still
    // true is a reference of 0.
    return m_failed ? nullptr : text;
}
