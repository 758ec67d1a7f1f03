// CStream: a growable byte stream in memory with one position for writing and reading, hex text and zlib inflating.
#pragma once

#include <cstdint>

class CStream {
public:
    // initialLength zero bytes, position 0.
    explicit CStream(int64_t initialLength = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // The count written: 0 for no source, a count below 1 or a failed growth.
    int32_t Write(const void* bytes, int32_t count);
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    // A 32-bit length (0 for null) and the bytes, without a terminator.
    void WriteString(const char* text);

    // Reads take only bytes present; short or missing bytes read as zero.
    int32_t Read(void* destination, int32_t count);
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A new heap text (MEMORY_FREE) or null for a length of 0 or nothing left.
    void ReadString(char** text);

    // Base 0 start, 1 relative, 2 from the length; the position stays within [0, length].
    int32_t Seek(int32_t offset, int32_t base);
    int32_t GetLength() const { return static_cast<int32_t>(m_length); }
    int64_t GetPosition() const { return m_position; }
    const uint8_t* GetData() const { return m_data; }

    // The bytes before the position as uppercase hex in a new heap text; null and the position when
    // it is 0 or below. The result is the number of bytes converted.
    int32_t ToHex(char** text);
    // Loads the bytes of the leading run of hex pairs (either case); the rest of the text is ignored.
    void LoadFromHex(const char* text);

    // A 32-bit length L and L bytes of a zlib stream at the position (L 0: the whole stream) inflated
    // into a new stream at position 0, or null.
    CStream* ZDecompressStream();
    // 0, or a negative zlib-style code.
    static int32_t Inflate(CStream* source, CStream* destination);
    static void* ZAlloc(void* opaque, unsigned int items, unsigned int size);
    static void ZFree(void* opaque, void* block);

    // The stream reads memory owned elsewhere (not freed, never grown in place).
    void SetExternal(uint8_t* data, int64_t length);

private:
    bool Reserve(int64_t count);

    uint64_t m_external = 0;  // the data block belongs to someone else
    int64_t m_length = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// The most bytes either inflater (this stream's and the buffer's) produces before failing: the
// largest buffer. Tests lower it to reach the limit without gigabytes.
uint64_t ZInflate_OutputLimit();
void ZInflate_SetOutputLimit(uint64_t limit);
void ZInflate_ResetForTests();
