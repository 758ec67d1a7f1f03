// The bounded chunk walk and the little-endian word read of checked bytes.
#include "Files/Runner/ChunkWalker.h"

#include "Platform/Console.h"

#include <cstring>

// A null image gets size 0, so the first Next finds offset 8 past the end and returns false
// without Failed().
ChunkWalker::ChunkWalker(const uint8_t* image, uint64_t size) : m_image(image), m_size(image != nullptr ? size : 0) {}

bool ChunkWalker::OuterLengthMatches(const uint8_t* image, uint64_t size)
{
    return image != nullptr && size >= CHUNK_HEADER_SIZE && Chunk_U32(image + 4) == size - CHUNK_HEADER_SIZE;
}

bool ChunkWalker::Next(GameChunk* chunk)
{
    if (m_failed || m_offset >= m_size) {
        return false;
    }
    const uint8_t* header = m_image + m_offset;
    uint32_t length = 0;
    if (m_size - m_offset >= CHUNK_HEADER_SIZE) {
        length = Chunk_U32(header + 4);
    }
    // Built before the bounds check because its error message prints the tag; bytes past the end
    // show as '?'.
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = m_size - m_offset > static_cast<uint64_t>(i) ? header[i] : '?';
        chunk->tagText[i] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    chunk->tagText[4] = 0;
    // The header test runs first so the subtraction cannot wrap: with 20 bytes left, length 12
    // fits and 13 fails.
    if (m_size - m_offset < CHUNK_HEADER_SIZE || length > m_size - m_offset - CHUNK_HEADER_SIZE) {
        ErrorConsole->Output("Chunk %s at offset %llu runs past the end of the file (%llu bytes)\n", chunk->tagText,
                             static_cast<unsigned long long>(m_offset), static_cast<unsigned long long>(m_size));
        m_failed = true;
        return false;
    }
    chunk->tag = Chunk_U32(header);
    chunk->offset = static_cast<uint32_t>(m_offset);
    chunk->payload = header + CHUNK_HEADER_SIZE;
    chunk->length = length;
    // An empty chunk still advances by 8, so the walk cannot stall.
    m_offset += CHUNK_HEADER_SIZE + static_cast<uint64_t>(length);
    return true;
}

uint32_t Chunk_U32(const uint8_t* bytes)
{
    uint32_t value = 0;
    // Copied because a chunk may start at an unaligned address, where a direct uint32_t read is
    // undefined.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
