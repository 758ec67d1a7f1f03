// The EMBI chunk: version 1, a count, then per image the data-file offsets of its name and its entry.
#include "Files/Graphics/EmbeddedImage.h"

#include "Files/Graphics/TPageEntry.h"
#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t EMBI_VERSION = 1;
// The version is at 0 and the count at 4, with the records right behind; a chunk of two images
// takes 8 + 2 * 8 = 24 bytes.
constexpr uint32_t EMBI_HEADER = 8;
constexpr uint32_t EMBI_RECORD = 8;
constexpr const char* FALLBACK_NAME = "fallbacktexture";

// Entries point into the loaded data file and aren't owned here, so that memory must outlive this
// state.
struct EmbeddedImageState {
    std::vector<EmbeddedImage> images;
    TPageEntry* fallback = nullptr;
};

EmbeddedImageState g_Embedded;

}  // namespace

bool EmbeddedImage_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    // Clears the old list and the fallback first, so a failed load leaves no images from an
    // earlier one.
    EmbeddedImage_Reset();
    DataReader chunk("EMBI", payload, length);
    const uint32_t version = chunk.U32(0, "the version");
    if (chunk.Ok() && version != EMBI_VERSION) {
        ErrorConsole->Output("EMBI: version %u is not read\n", version);
        return false;
    }
    const uint32_t count = chunk.U32(4, "the image count");
    // The records are checked before the count is used to reserve memory or to drive the loop.
    if (chunk.Records(EMBI_HEADER, count, EMBI_RECORD, "the images") == nullptr) {
        return false;
    }
    g_Embedded.images.reserve(count);
    DataReader reader("EMBI");
    for (uint32_t k = 0; k < count; ++k) {
        // Computed in 64 bits so that a large k can't wrap; record 2 starts at 24.
        const uint64_t record = EMBI_HEADER + uint64_t{EMBI_RECORD} * k;
        reader.SetRecord("image", k);
        EmbeddedImage image{};
        image.name = reader.Name(chunk.U32(record, "an image"), "the name");
        const uint32_t entryOffset = chunk.U32(record + 4, "an image");
        // An entry offset of 0 isn't an error: the image is kept with a null entry.
        const uint8_t* entry = entryOffset != 0 ? reader.Bytes(entryOffset, sizeof(TPageEntry), "the entry") : nullptr;
        // One bad record drops the whole list, including the images read before it.
        if (!reader.Ok()) {
            EmbeddedImage_Reset();
            return false;
        }
        // The image is the loader's own copy: the entry is used (and its page rewritten) in place.
        image.entry = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(entry));
        g_Embedded.images.push_back(image);
    }
    return true;
}

// Returns the first match in chunk order, comparing with regard to case. The pointer is into the
// list and ends with the next load or reset.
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

// Must run after EmbeddedImage_Load, which clears the fallback. The result is null when no name
// contains the text or the image found has no entry.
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
