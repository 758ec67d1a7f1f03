// The text form of data structures: value records, container record framing and legacy map fields.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/Support/Support_Stream.h"

// How value records are read: legacy (kind, double, text: always a string), or by the record version.
enum DsReadMode : int32_t {
    DS_READ_LEGACY = 0,
    DS_READ_VERSION1 = 1,
    DS_READ_VERSION2 = 2,
    DS_READ_CURRENT = 3,
};

// Appends one value record. Arrays nest without native recursion; an array met again inside itself
// is written as undefined.
void WriteValue(CStream* stream, const RValue* value);
// Releases what value held and reads one record into it. False when a count in the record cannot
// be held by the bytes left (the value is then undefined or a partly filled array).
bool ReadValue(RValue* value, CStream* stream, DsReadMode mode);

// Decodes the uppercase hex pairs at *cursor up to ',', ':' or the end into a new heap text
// (MEMORY_FREE); the cursor moves past the field's digits.
char* DS_LegacyHexToText(const char** cursor);
// Decodes a legacy number field (most significant byte first, at most 8 bytes used).
double DS_LegacyHexToDouble(const char** cursor);

// A container record being written: the version (base + 3) first.
class DsTextWriter {
public:
    explicit DsTextWriter(int32_t versionBase);
    CStream& Stream() { return m_stream; }
    // The hexadecimal text of the record (new heap text).
    char* Finish();

private:
    CStream m_stream;
};

// A container record being read: the version decides the mode (legacy when asked).
class DsTextReader {
public:
    DsTextReader(const char* text, int32_t versionBase, bool legacy);
    bool VersionAccepted() const { return m_accepted; }
    int32_t ReadInt32() { return m_stream.ReadInt32(); }
    // A count of items, each recordsPerItem value records: negative counts are 0; false when the
    // bytes left cannot hold that many records.
    bool ReadCount(int64_t recordsPerItem, int32_t* count);
    // Whether the bytes left can hold records value records.
    bool Holds(int64_t records) const;
    bool Read(RValue* value) { return ReadValue(value, &m_stream, m_mode); }
    DsReadMode Mode() const { return m_mode; }

private:
    CStream m_stream;
    DsReadMode m_mode = DS_READ_CURRENT;
    bool m_accepted = false;
};
