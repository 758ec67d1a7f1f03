// ChunkWalker: the bounded walk over the chunks of a data-file container (data.win and ".kvdebug").
#pragma once

#include <cstdint>

// Bytes of the container header (outer tag and length) and of each chunk header (tag and length).
constexpr uint32_t CHUNK_HEADER_SIZE = 8;

// Tags compare as the little-endian u32 of their four bytes in file order.
constexpr uint32_t Chunk_Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

struct GameChunk {
    uint32_t tag;
    uint32_t offset;  // of the chunk header inside the image
    const uint8_t* payload;
    uint32_t length;
    char tagText[5];  // the tag as text for messages (non-printing bytes as '?')
};

// Walks the chunks from offset 8 while the offset is below the size. A chunk whose header or payload
// does not lie whole inside the image (computed in 64 bits) ends the walk as a failure.
class ChunkWalker {
public:
    ChunkWalker(const uint8_t* image, uint64_t size);

    // The next chunk; false at the end or on a damaged chunk (then Failed() is true).
    bool Next(GameChunk* chunk);
    bool Failed() const { return m_failed; }
    // The image's stored outer length equals size - 8 (and the image holds its header).
    static bool OuterLengthMatches(const uint8_t* image, uint64_t size);

private:
    const uint8_t* m_image;
    uint64_t m_size;
    uint64_t m_offset = CHUNK_HEADER_SIZE;
    bool m_failed = false;
};

// The little-endian u32 at bytes the caller has checked (the data reader checks payload and record reads).
uint32_t Chunk_U32(const uint8_t* bytes);
