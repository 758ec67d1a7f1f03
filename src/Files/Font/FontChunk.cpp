// Fonts chunk (FONT): one record per slot, read in place from the data image.
#include "Files/Font/FontChunk.h"

#include <memory>

#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Runner/DataReader.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Console.h"

namespace {

// Slots the chunk filled: only their page entries come from the data file.
uint32_t g_ChunkSlots = 0;

}  // namespace

// Two readers are used: one bounded by the payload for the list of offsets, and one for the
// records those offsets name.
bool Font_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("FONT", payload, length);
    const DataWords offsets = chunk.List(0, "the font list");
    if (!chunk.Ok()) {
        return false;
    }
    Font_ResetTable(offsets.count);
    g_ChunkSlots = offsets.count;
    const uint32_t version = GameHeader_Get().version;
    DataReader reader("FONT");
    for (uint32_t k = 0; k < offsets.count; ++k) {
        // A zero offset marks an empty slot; skipping it without closing the gap keeps later fonts
        // at their own index.
        if (offsets[k] == 0) {
            continue;
        }
        reader.SetRecord("font", k);
        auto font = std::make_unique<CFontTD>();
        const char* name = reader.Name(reader.U32(offsets[k], "the asset name"), "the asset name");
        // The asset name was read through the same reader, so a failure there also surfaces in
        // this result.
        if (!font->LoadFromChunk(reader, offsets[k], version)) {
            return false;
        }
        // The slot takes the font over here; until then an early return frees it.
        Font_SetSlot(k, font.release(), name);
    }
    return true;
}

bool Font_CheckChunkPages()
{
    const uint32_t slots = g_ChunkSlots;
    // Cleared before the loop, so the check covers one load and a repeated call has nothing to
    // examine.
    g_ChunkSlots = 0;
    for (uint32_t k = 0; k < slots && k < static_cast<uint32_t>(Font_GetCount()); ++k) {
        const CFontTD* font = Font_Get(static_cast<int32_t>(k));
        if (font != nullptr && font->texture != nullptr && !TexturePages_IsEntry(font->texture)) {
            ErrorConsole->Output("FONT: font %u: the page entry is not a loaded texture-page entry\n", k);
            return false;
        }
    }
    return true;
}
