// DataReader: the bounded reader every chunk loader reads the game data through (offsets, counts, lists, names).
//
// Every read is checked against the bytes the reader spans before anything is read. The first read
// that does not fit (or value the loader finds damaged) is reported once, through the one error
// path, and from then on every read yields 0, null or an empty list, so a loader reads a record
// straight through and asks Ok() once where it would act on what it read. Fields are read through
// copies: the format has no alignment rule.
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Runner/DataWords.h"

class DataReader {
public:
    // Over the loaded game data image; messages start with the owner (a chunk tag or a loader name).
    explicit DataReader(const char* owner);
    // Over a chunk payload (offsets are payload-relative); names still refer to the loaded image.
    DataReader(const char* owner, const uint8_t* payload, uint64_t length);

    // Names the record being read in the messages that follow ("room 3"); a null kind names none.
    void SetRecord(const char* kind, int64_t index);
    bool Ok() const { return !m_failed; }
    // A value the loader found damaged (a negative count, a missing text): reported as
    // "owner: [record: ]what is damaged" through the one error path. Returns false.
    bool Fail(const char* what);

    // Whether length bytes at the offset lie inside; nothing is reported (a field a short record may lack).
    bool Holds(uint64_t offset, uint64_t length) const;
    // length bytes at the offset, or null.
    const uint8_t* Bytes(uint64_t offset, uint64_t length, const char* what);
    // count records of recordSize bytes at the offset, or null (no count and size can wrap the check).
    const uint8_t* Records(uint64_t offset, uint64_t count, uint64_t recordSize, const char* what);
    uint32_t U32(uint64_t offset, const char* what);
    int32_t I32(uint64_t offset, const char* what) { return static_cast<int32_t>(U32(offset, what)); }
    uint16_t U16(uint64_t offset, const char* what);
    float F32(uint64_t offset, const char* what);
    // A list: a u32 count at the offset, then count u32 words, all inside.
    DataWords List(uint64_t offset, const char* what);
    // The same, where offset 0 stands for an empty list (the lists of a room record).
    DataWords OptionalList(uint64_t offset, const char* what);
    // A name reference: the image offset of a NUL-terminated text, null for 0; the text and its NUL
    // must lie inside the image.
    const char* Name(uint32_t offset, const char* what);
    // A record of plain fields copied out of the data (zeroed when it does not fit).
    template <class Record>
    Record Copy(uint64_t offset, const char* what)
    {
        Record record{};
        if (const uint8_t* bytes = Bytes(offset, sizeof record, what)) {
            std::memcpy(&record, bytes, sizeof record);
        }
        return record;
    }

    // The bytes the reader spans (the image itself for an image reader).
    const uint8_t* Base() const { return m_bytes; }

private:
    // The one error path: the first failure is reported ("owner: [record: ]what fault"), every
    // failure marks the reader failed.
    bool Report(const char* what, const char* fault);
    // The fault of a read past the bytes the reader spans.
    const char* Outside() const;

    const char* m_owner;
    const uint8_t* m_bytes;
    uint64_t m_size;
    bool m_payload;
    bool m_failed = false;
    const char* m_recordKind = nullptr;
    int64_t m_recordIndex = 0;
};
