// The EMBI chunk: version 1, a count, then per image the data-file offsets of its name and its entry.
#include "Files/Graphics/EmbeddedImage.h"

#include "Files/Graphics/TPageEntry.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t EMBI_VERSION = 1;
constexpr uint32_t EMBI_HEADER = 8;
constexpr uint32_t EMBI_RECORD = 8;
constexpr const char* FALLBACK_NAME = "fallbacktexture";

struct EmbeddedImageState {
    std::vector<EmbeddedImage> images;
    TPageEntry* fallback = nullptr;
};

EmbeddedImageState g_Embedded;

}  // namespace

bool EmbeddedImage_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    EmbeddedImage_Reset();
    uint32_t version = 0;
    uint32_t count = 0;
    if (!Chunk_ReadU32(payload, length, 0, &version) || version != EMBI_VERSION) {
        ErrorConsole->Output("EMBI: version %u is not read\n", version);
        return false;
    }
    if (!Chunk_ReadU32(payload, length, 4, &count) || !Chunk_CountFits(length, EMBI_HEADER, count, EMBI_RECORD)) {
        ErrorConsole->Output("EMBI: %u images do not fit in %u bytes\n", count, length);
        return false;
    }
    g_Embedded.images.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* record = payload + EMBI_HEADER + static_cast<uint64_t>(EMBI_RECORD) * k;
        EmbeddedImage image{};
        const uint32_t entryOffset = Chunk_U32(record + 4);
        const uint8_t* entry = entryOffset != 0 ? GameData_At(entryOffset, sizeof(TPageEntry)) : nullptr;
        if (!GameData_ReadName(Chunk_U32(record), &image.name) || (entryOffset != 0 && entry == nullptr)) {
            ErrorConsole->Output("EMBI: image %u lies outside the data file\n", k);
            EmbeddedImage_Reset();
            return false;
        }
        image.entry = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(entry));
        g_Embedded.images.push_back(image);
    }
    return true;
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const EmbeddedImage& image : g_Embedded.images) {
        if (image.name == nullptr) {
            continue;
        }
        if (substring ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0) {
            return &image;
        }
    }
    return nullptr;
}

int32_t EmbeddedImage_Count()
{
    return static_cast<int32_t>(g_Embedded.images.size());
}

void GR_Texture_FindFallback()
{
    const EmbeddedImage* image = EmbeddedImage_Find(FALLBACK_NAME, true);
    g_Embedded.fallback = image != nullptr ? image->entry : nullptr;
}

TPageEntry* EmbeddedImage_GetFallback()
{
    return g_Embedded.fallback;
}

void EmbeddedImage_Reset()
{
    g_Embedded = EmbeddedImageState{};
}
