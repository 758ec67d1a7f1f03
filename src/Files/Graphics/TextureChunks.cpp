// Texture chunks: pages made through the renderer, TPAG entries rewritten once each, in whichever order the chunks come.
#include "Files/Graphics/TextureChunks.h"

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Bytes of a TPageEntry; the page index is its last i16, the source rectangle its first four.
constexpr uint32_t TPAGE_ENTRY_SIZE = 22;
constexpr uint32_t TPAGE_PAGE_FIELD = 20;
constexpr uint32_t TPAGE_X_FIELD = 0;
constexpr uint32_t TPAGE_Y_FIELD = 2;
constexpr uint32_t TPAGE_WIDTH_FIELD = 4;
constexpr uint32_t TPAGE_HEIGHT_FIELD = 6;

struct TextureChunkState {
    const uint8_t* tpag;
    uint32_t tpagLength;
    bool texturesLoaded;
    std::vector<int32_t> pages;  // engine texture id per page
    std::unordered_set<uint32_t> rewritten;  // image offsets of entries already rewritten
    std::unordered_set<uint32_t> entries;    // image offsets of every entry TPAG lists
};

TextureChunkState s_state;

int32_t EntryField(DataReader& reader, uint32_t offset, uint32_t field)
{
    return static_cast<int16_t>(reader.U16(uint64_t{offset} + field, "the entry"));
}

// Whether the entry's source rectangle lies inside its page. A page of unknown size (no image in the
// file and no size in its record) takes any rectangle; every copy of page pixels clips to the page.
bool InsidePage(DataReader& reader, uint32_t offset, int32_t texture)
{
    const CTexture* page = GR_Texture_Find(texture);
    if (page == nullptr || page->width == 0 || page->height == 0) {
        return true;
    }
    const int64_t x = EntryField(reader, offset, TPAGE_X_FIELD);
    const int64_t y = EntryField(reader, offset, TPAGE_Y_FIELD);
    const int64_t width = EntryField(reader, offset, TPAGE_WIDTH_FIELD);
    const int64_t height = EntryField(reader, offset, TPAGE_HEIGHT_FIELD);
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= page->width && y + height <= page->height;
}

bool RewriteEntries()
{
    if (s_state.tpag == nullptr) {
        return true;
    }
    DataReader chunk("TPAG", s_state.tpag, s_state.tpagLength);
    const DataWords offsets = chunk.List(0, "the entry list");
    DataReader reader("TPAG");
    for (uint32_t k = 0; k < offsets.count; ++k) {
        const uint32_t offset = offsets[k];
        if (offset == 0 || !s_state.rewritten.insert(offset).second) {
            continue;  // no entry, or one listed before
        }
        reader.SetRecord("entry", k);
        if (reader.Bytes(offset, TPAGE_ENTRY_SIZE, "the entry") == nullptr) {
            return false;
        }
        const auto page = static_cast<int16_t>(reader.U16(uint64_t{offset} + TPAGE_PAGE_FIELD, "the entry"));
        if (page < 0 || static_cast<size_t>(page) >= s_state.pages.size()) {
            ErrorConsole->Output("what!!!!\n");
            continue;
        }
        if (!InsidePage(reader, offset, s_state.pages[static_cast<size_t>(page)])) {
            return reader.Fail("the source rectangle (outside its page)");
        }
        // The image is the loader's own copy: entries are rewritten in place to name engine textures.
        const auto texture = static_cast<uint16_t>(s_state.pages[static_cast<size_t>(page)]);
        std::memcpy(const_cast<uint8_t*>(reader.Base()) + offset + TPAGE_PAGE_FIELD, &texture, sizeof texture);
    }
    return chunk.Ok();
}

}  // namespace

bool TPAG_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("TPAG", payload, length);
    const DataWords offsets = chunk.List(0, "the entry list");
    if (!chunk.Ok()) {
        return false;
    }
    s_state.tpag = payload;
    s_state.tpagLength = length;
    s_state.entries.clear();
    for (uint32_t k = 0; k < offsets.count; ++k) {
        // An entry outside the image is not one; the rewrite reports it.
        if (offsets[k] != 0 && GameData_At(offsets[k], TPAGE_ENTRY_SIZE) != nullptr) {
            s_state.entries.insert(offsets[k]);
        }
    }
    return !s_state.texturesLoaded || RewriteEntries();
}

bool TXTR_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("TXTR", payload, length);
    const DataWords offsets = chunk.List(0, "the page list");
    if (!chunk.Ok()) {
        return false;
    }
    s_state.pages.assign(offsets.count, -1);
    DataReader reader("TXTR");
    for (uint32_t k = 0; k < offsets.count; ++k) {
        reader.SetRecord("page", k);
        const uint64_t at = offsets[k];
        const uint32_t flags = reader.U32(at, "the record");
        const uint32_t dataLength = reader.U32(at + 8, "the record");
        const uint32_t dataOffset = reader.U32(at + 24, "the record");
        const uint8_t* data = dataOffset != 0 ? reader.Bytes(dataOffset, dataLength, "the image") : nullptr;
        if (!reader.Ok()) {
            return false;
        }
        const int32_t texture = GR_Texture_CreatePage(data, dataLength, 0, (flags & 1) != 0);
        s_state.pages[k] = texture;
        GR_Texture_SetPageInfo(texture, k, reader.U32(at + 20, "the record"), reader.U32(at + 4, "the record"),
                               reader.U32(at + 12, "the record"), reader.U32(at + 16, "the record"));
    }
    s_state.texturesLoaded = true;
    const bool rewritten = RewriteEntries();
    TextureGroup_RemapTextures();
    TextureLoadManager_LinkGroupTextures();
    return rewritten;
}

int32_t TexturePages_GetTexture(uint32_t page)
{
    return page < s_state.pages.size() ? s_state.pages[page] : -1;
}

uint32_t TexturePages_Count()
{
    return static_cast<uint32_t>(s_state.pages.size());
}

bool TexturePages_IsEntry(const void* address)
{
    const uint8_t* image = GameData_GetImage();
    if (address == nullptr || !GameData_ContainsRange(address, TPAGE_ENTRY_SIZE)) {
        return false;
    }
    const auto offset = static_cast<uint32_t>(static_cast<const uint8_t*>(address) - image);
    return s_state.entries.count(offset) != 0;
}

void TexturePages_Reset()
{
    s_state = TextureChunkState{};
}
