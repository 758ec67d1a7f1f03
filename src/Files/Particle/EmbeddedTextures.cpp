// EmbeddedTextures: the entry table read from the registered block, textures made straight from its images, and its extent.
#include "Files/Particle/EmbeddedTextures.h"

#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Support/Support_Assert.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps one image table and answers questions about it from its own header. EmbeddedTextures_Init
// must run first: it stores the pointer without copying the bytes, checks the layout and works out
// where the last image ends. Lookups then read size and offset from the table on each call, and
// texture creation goes through the same lookup.
struct Registered {
    const uint8_t* table = nullptr;
    uint32_t count = 0;
    uint64_t end = 0;  // bytes from the table's start to the end of its last image
};

Registered g_Table;

// Bytes of the count word and of one entry (size, offset).
constexpr uint32_t COUNT_BYTES = 4;
constexpr uint32_t ENTRY_BYTES = 8;

// Copies byte by byte, so the address needs no alignment; the word is taken in the machine's own
// byte order.
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

void EmbeddedTextures_Init(const uint8_t* table)
{
    g_Table = Registered{};
    if (table == nullptr) {
        return;
    }
    g_Table.table = table;
    g_Table.count = ReadU32(table);
    // The header has to end before the images start: 17 entries take 4 + 8 * 17 = 140 of the 256
    // bytes, and 31 is the most that fit.
    SUPPORT_ASSERT(COUNT_BYTES + uint64_t{ENTRY_BYTES} * g_Table.count <= EMBEDDED_TEXTURE_IMAGES_START);
    g_Table.end = EMBEDDED_TEXTURE_IMAGES_START;
    for (uint32_t e = 0; e < g_Table.count; ++e) {
        const uint8_t* entry = table + COUNT_BYTES + ENTRY_BYTES * e;
        const uint32_t offset = ReadU32(entry + 4);
        SUPPORT_ASSERT(offset >= EMBEDDED_TEXTURE_IMAGES_START && offset % EMBEDDED_TEXTURE_ALIGNMENT == 0);
        // The maximum is kept because entries need not be in offset order; 64-bit sums cannot
        // wrap.
        g_Table.end = std::max<uint64_t>(g_Table.end, uint64_t{offset} + ReadU32(entry));
    }
}

uint32_t EmbeddedTextures_Count()
{
    return g_Table.count;
}

const uint8_t* EmbeddedTextures_Image(uint32_t entry, uint32_t* size)
{
    if (g_Table.table == nullptr || entry >= g_Table.count) {
        *size = 0;
        return nullptr;
    }
    const uint8_t* record = g_Table.table + COUNT_BYTES + ENTRY_BYTES * entry;
    *size = ReadU32(record);
    return g_Table.table + ReadU32(record + 4);
}

D3DTexture* EmbeddedTextures_CreateTexture(uint32_t entry)
{
    uint32_t size = 0;
    const uint8_t* image = EmbeddedTextures_Image(entry, &size);
    TextureInfo info{};
    return GR_D3D_CreateTextureFromImage(image, size, &info, 0, false);
}

bool EmbeddedTextures_Contains(const void* pointer)
{
    if (g_Table.table == nullptr || pointer == nullptr) {
        return false;
    }
    const auto at = reinterpret_cast<uintptr_t>(pointer);
    const auto start = reinterpret_cast<uintptr_t>(g_Table.table);
    // Testing the start first keeps the unsigned subtraction from wrapping. The header counts as
    // inside, the end does not.
    return at >= start && at - start < g_Table.end;
}
