// The text form of data structures: iterative value records, record framing and legacy hex fields.
#include "Files/DS/DsText.h"

#include <cstring>
#include <vector>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Fewest bytes of one value record: its kind word.
constexpr int64_t kValueRecordBytes = 4;
// A legacy value record: kind word, double and the text's count word.
constexpr int64_t kLegacyRecordBytes = 16;
// Versions of a kind: base + 1 to base + 3; the writer writes the last.
constexpr int32_t kFirstVersion = 1;
constexpr int32_t kCurrentVersion = 3;
// Bytes of a number in a legacy map field.
constexpr int kLegacyNumberBytes = 8;

// Element counts are measured against this before arrays are sized, so a damaged text cannot ask
// for more elements than its bytes could hold.
int64_t BytesLeft(const CStream& stream)
{
    return stream.GetLength() - stream.GetPosition();
}

// A negative count becomes 0. With 12 bytes left and a unit of 4, a count of 3 passes and 4 fails,
// leaving *count untouched.
bool ReadCountWord(CStream& stream, int64_t unitBytes, int32_t* count)
{
    int32_t read = stream.ReadInt32();
    read = read < 0 ? 0 : read;
    if (read * unitBytes > BytesLeft(stream)) {
        return false;
    }
    *count = read;
    return true;
}

// Arrays being filled: elements (value records) or rows (element counts, each giving an array).
struct ArrayFrame {
    // Not owned: the array belongs to the value it was started in.
    RefArray* array;
    int32_t next;
    int32_t count;
    // True for the older two-level layout, where each element is itself an array with its own
    // count word instead of a value record.
    bool rows;
};

// Rebuilds one value with an explicit stack of frames, so deep nesting costs heap memory and not
// call stack. ReadRecord stores simple values at once and pushes a frame for an array; Run then
// fills the innermost frame first. A count that does not fit or an array that cannot be made
// clears m_ok and ends the loop.
class ValueReader {
public:
    ValueReader(CStream& stream, DsReadMode mode) : m_stream(stream), m_mode(mode) {}

    // On false, value may hold a partly filled array, which is still the caller's to release.
    bool Run(RValue* value)
    {
        ReadRecord(value, GC_GetContext());
        while (m_ok && !m_frames.empty()) {
            ArrayFrame& frame = m_frames.back();
            if (frame.next >= frame.count) {
                m_frames.pop_back();
                continue;
            }
            // Copied out of the frame because reading the element may push another one, and a
            // vector that grows leaves the frame reference dangling.
            RefArray* array = frame.array;
            const bool rows = frame.rows;
            RValue* element = RefArray_ElementAt(array, frame.next++);
            KVObjectBase* holder = RefArray_HolderObject(array);
            if (rows) {
                int32_t count = 0;
                m_ok = ReadCountWord(m_stream, kValueRecordBytes, &count) && StartArray(element, holder, count, false);
            } else {
                ReadRecord(element, holder);
            }
        }
        return m_ok;
    }

private:
    // A new array of count elements in target, filled by the frame pushed for it.
    bool StartArray(RValue* target, KVObjectBase* holder, int32_t count, bool rows)
    {
        RValue_SetNewArray(target, holder);
        // A count of 5 grows the array to include index 4; an empty array skips this, as it has no
        // last index.
        if (target->arr == nullptr || (count > 0 && !RefArray_GrowToInclude(target->arr, count - 1))) {
            return false;
        }
        m_frames.push_back(ArrayFrame{target->arr, 0, count, rows});
        return true;
    }

    // Version 1 stores a row count, then each row with its own count. Version 2 does the same,
    // except that a single row becomes a flat array: the words 1, 3 start one array of three
    // elements. Version 3 stores just the element count.
    void ReadArray(RValue* target, KVObjectBase* holder)
    {
        int32_t count = 0;
        if (m_mode == DS_READ_VERSION1) {
            m_ok = ReadCountWord(m_stream, kValueRecordBytes, &count) && StartArray(target, holder, count, true);
            return;
        }
        if (m_mode == DS_READ_VERSION2) {
            const int32_t rows = m_stream.ReadInt32();
            if (rows != 1) {
                const int32_t rowCount = rows < 0 ? 0 : rows;
                // Each row needs at least its 4-byte count word, the same size as the smallest
                // record.
                m_ok = rowCount * kValueRecordBytes <= BytesLeft(m_stream) && StartArray(target, holder, rowCount, true);
                return;
            }
        }
        m_ok = ReadCountWord(m_stream, kValueRecordBytes, &count) && StartArray(target, holder, count, false);
    }

    // target holds nothing of its own (released or a fresh zero slot).
    void ReadRecord(RValue* target, KVObjectBase* holder)
    {
        // Target becomes undefined first, so the branches below that return without storing leave
        // a valid value.
        RValue_Free(target);
        *target = RValue_MakeUndefined();
        const auto kind = static_cast<uint32_t>(m_stream.ReadInt32());
        if (m_mode == DS_READ_LEGACY) {
            m_stream.ReadDouble();
            ReadText(target);
            return;
        }
        switch (kind) {
        case KIND_NUMBER:
            target->real = m_stream.ReadDouble();
            target->kind = KIND_NUMBER;
            return;
        case KIND_STRING:
            ReadText(target);
            return;
        case KIND_ARRAY:
            ReadArray(target, holder);
            return;
        default:
            break;
        }
        if (m_mode == DS_READ_VERSION1) {
            // Only numbers, strings and arrays exist in that version; anything else is undefined.
            return;
        }
        switch (kind) {
        case KIND_BOOL:
            target->real = m_stream.ReadDouble();
            target->kind = KIND_BOOL;
            return;
        case KIND_PTR:
            // An address from a text means nothing in this process: never restored.
            m_stream.ReadInt64();
            return;
        case KIND_INT64:
        case KIND_REF:
            // Both kinds use the whole 64-bit payload; for a reference it carries the tag as well
            // as the index.
            target->i64 = m_stream.ReadInt64();
            target->kind = kind;
            return;
        case KIND_INT32:
            target->i64 = 0;
            target->i32 = m_stream.ReadInt32();
            target->kind = KIND_INT32;
            return;
        case KIND_UNDEFINED:
            return;
        default:
            // WriteRecord stores such a kind as a bare kind word, so reading no payload here keeps
            // the stream in step.
            ErrorConsole->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int>(kind));
            return;
        }
    }

    void ReadText(RValue* target)
    {
        char* text = nullptr;
        m_stream.ReadString(&text);
        RValue_InitString(target, text != nullptr ? text : "");
        if (text != nullptr) {
            MEMORY_FREE(text);
        }
    }

    CStream& m_stream;
    DsReadMode m_mode;
    std::vector<ArrayFrame> m_frames;
    bool m_ok = true;
};

// The frames on the stack form the path from the outermost array to the one being written.
struct WriteFrame {
    const RefArray* array;
    int32_t next;
};

// Only arrays still being written count: one that appears twice side by side is written in full
// both times.
bool OnPath(const std::vector<WriteFrame>& frames, const RefArray* array)
{
    for (const WriteFrame& frame : frames) {
        if (frame.array == array) {
            return true;
        }
    }
    return false;
}

// Writes one record; an array's elements are left to the caller's frame.
void WriteRecord(CStream* stream, const RValue* value, std::vector<WriteFrame>& frames)
{
    const uint32_t kind = value->Kind();
    // An array that contains itself would never end. For a = [1, a] the record is an array of 2:
    // the number 1, then undefined.
    if (kind == KIND_ARRAY && value->arr != nullptr && OnPath(frames, value->arr)) {
        stream->WriteInt32(KIND_UNDEFINED);
        return;
    }
    stream->WriteInt32(static_cast<int32_t>(kind));
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        stream->WriteDouble(value->real);
        return;
    case KIND_STRING:
        stream->WriteString(RValue_StringText(value));
        return;
    case KIND_ARRAY:
        // A null array is written as an empty one and gets no frame.
        stream->WriteInt32(value->arr != nullptr ? value->arr->length : 0);
        if (value->arr != nullptr) {
            frames.push_back(WriteFrame{value->arr, 0});
        }
        return;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        // ReadRecord drops a pointer's eight bytes but still reads them, so they must be written.
        stream->WriteInt64(value->i64);
        return;
    case KIND_UNDEFINED:
        return;
    case KIND_INT32:
        stream->WriteInt32(value->i32);
        return;
    default:
        ErrorConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(value->kind));
        return;
    }
}

// Expects 0-9 and A-F: '7' gives 7, 'C' gives 67 - 55 = 12.
int HexDigit(char c)
{
    return c < 'A' ? c - '0' : c - ('A' - 10);
}

bool EndsField(char c)
{
    return c == '\0' || c == ',' || c == ':';
}

}  // namespace

// Elements follow their array's count depth first, the order in which ValueReader::Run reads them
// back.
void WriteValue(CStream* stream, const RValue* value)
{
    std::vector<WriteFrame> frames;
    WriteRecord(stream, value, frames);
    while (!frames.empty()) {
        WriteFrame& frame = frames.back();
        if (frame.next >= frame.array->length) {
            frames.pop_back();
            continue;
        }
        // The index moves on before WriteRecord, which may push a frame and invalidate the
        // reference.
        const RValue* element = &frame.array->elements[frame.next++];
        WriteRecord(stream, element, frames);
    }
}

// Value must be initialised, since whatever it holds is released first.
bool ReadValue(RValue* value, CStream* stream, DsReadMode mode)
{
    ValueReader reader(*stream, mode);
    return reader.Run(value);
}

// Turns digit pairs into characters: "4869:" gives "Hi" and leaves the cursor on the colon. An odd
// last digit is dropped. The caller frees the text, which is null if allocation fails.
char* DS_LegacyHexToText(const char** cursor)
{
    const char* start = *cursor;
    const char* end = start;
    while (!EndsField(*end)) {
        ++end;
    }
    const auto pairs = static_cast<size_t>((end - start) / 2);
    auto* text = static_cast<char*>(MEMORY_ALLOC_CLEAR(pairs + 1));
    for (size_t i = 0; text != nullptr && i < pairs; ++i) {
        text[i] = static_cast<char>(HexDigit(start[2 * i]) * 16 + HexDigit(start[2 * i + 1]));
    }
    *cursor = end;
    return text;
}

// The first pair is the highest byte, so 3FF0000000000000 gives 1.0. Missing pairs count as zero,
// so "40" alone gives 2.0, and pairs after the eighth are skipped.
double DS_LegacyHexToDouble(const char** cursor)
{
    const char* p = *cursor;
    uint64_t bits = 0;
    int byte = 0;
    // The test of p[0] comes first, so p[1] is never read past the end of the text.
    for (; !EndsField(p[0]) && !EndsField(p[1]); p += 2, ++byte) {
        if (byte < kLegacyNumberBytes) {
            const auto value = static_cast<uint64_t>(HexDigit(p[0]) * 16 + HexDigit(p[1])) & 0xFF;
            // Byte 0 is shifted by 56 bits, byte 7 by 0.
            bits |= value << (8 * (kLegacyNumberBytes - 1 - byte));
        }
    }
    // Steps over an odd last digit, so the cursor ends on the separator.
    while (!EndsField(*p)) {
        ++p;
    }
    *cursor = p;
    double d = 0.0;
    static_assert(sizeof(d) == sizeof(bits));
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

DsTextWriter::DsTextWriter(int32_t versionBase)
{
    m_stream.WriteInt32(versionBase + kCurrentVersion);
}

char* DsTextWriter::Finish()
{
    char* text = nullptr;
    m_stream.ToHex(&text);
    return text;
}

DsTextReader::DsTextReader(const char* text, int32_t versionBase, bool legacy)
{
    m_stream.LoadFromHex(text != nullptr ? text : "");
    m_stream.Seek(0, 0);
    const int32_t version = m_stream.ReadInt32() - versionBase;
    m_accepted = version >= kFirstVersion && version <= kCurrentVersion;
    // The cast needs DsReadMode to number the versions 1 to 3. A rejected version gives no usable
    // mode, so m_accepted has to be checked before reading on.
    m_mode = legacy ? DS_READ_LEGACY : static_cast<DsReadMode>(version);
}

// With 40 bytes left, 10 ordinary records may fit but 3 legacy ones, at 48 bytes, do not. Ordinary
// records can be longer than the 4 bytes assumed, so true is no promise that all can be read.
bool DsTextReader::Holds(int64_t records) const
{
    const int64_t unit = m_mode == DS_READ_LEGACY ? kLegacyRecordBytes : kValueRecordBytes;
    return records >= 0 && records * unit <= BytesLeft(m_stream);
}

// A count of 5 with two records per item asks Holds for 10. Negative counts become 0, and *count
// is set only on success.
bool DsTextReader::ReadCount(int64_t recordsPerItem, int32_t* count)
{
    int32_t read = m_stream.ReadInt32();
    read = read < 0 ? 0 : read;
    if (!Holds(read * recordsPerItem)) {
        return false;
    }
    *count = read;
    return true;
}
