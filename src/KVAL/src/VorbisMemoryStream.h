// A Vorbis sound decoded from memory: the stream, its data-source callbacks, whole-sound decoding and info.
#pragma once

#include "KVAL/src/VorbisStream.h"

#include <cstddef>
#include <cstdint>

// The largest whole sound DecodeAll makes: a damaged last granule can claim terabytes.
constexpr uint64_t kDecodeAllCeilingBytes = uint64_t(1) << 30;

class VorbisMemoryStream : public VorbisStream {
public:
    // data stays the caller's and must outlive the stream.
    VorbisMemoryStream(const void* data, uint64_t size);

    void Open() override;

    static void QueryInfo(const void* data, uint64_t size, StreamInfo* out);
    // The whole sound as one block whose memory (KVAL_Alloc) and record the caller owns; none on a
    // failure, which is logged. FreeDecoded releases both.
    static QueueBuffer* DecodeAll(const void* data, uint64_t size);
    static void FreeDecoded(QueueBuffer* block);

    // The decoder's data source: the stream over its bytes.
    static size_t ReadCallback(void* buffer, size_t size, size_t count, void* stream);
    // A result outside the data is clamped to it and answers -1; an unknown origin changes nothing.
    static int SeekCallback(void* stream, ogg_int64_t offset, int origin);
    static int CloseCallback(void* stream);
    static long TellCallback(void* stream);

private:
    // The size of the data the callbacks serve (the compressed length replaces sourceSize once open).
    uint64_t m_DataSize;
};
