// CBackground: one tile set: its image (a page entry or an own bitmap and texture), tile geometry and animation table.
#include "Files/Background/CBackground.h"

#include <cstring>
#include <numbers>

#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Runner/DataReader.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Record layout (after the name offset): the head every version has, then the tile geometry of version 2 on.
constexpr uint32_t kTransparent = 4;
constexpr uint32_t kSmooth = 8;
constexpr uint32_t kPreload = 12;
constexpr uint32_t kPageEntry = 16;
constexpr uint32_t kVersion = 20;
constexpr uint32_t kHeadSize = 24;
constexpr uint32_t kGeometry = 24;  // ten i32 fields from tileWidth to reserved
// Ten fields of 4 bytes from 24 end here at 64; the 8-byte frame length ends at 72, where the
// animation table starts.
constexpr uint32_t kFrameLength = 64;
constexpr uint32_t kFrames = 72;
constexpr int32_t kGeometryVersion = 2;
constexpr uint64_t kFrameEntrySize = 4;

}  // namespace

CBackground::~CBackground()
{
    Free();
}

void CBackground::ClearGeometry()
{
    tileWidth = tileHeight = tileSeparatorX = tileSeparatorY = tileBorderX = tileBorderY = 0;
    tileColumns = frameCount = tileCount = 0;
    frameLength = 0;
    frames = nullptr;
}

void CBackground::Free()
{
    delete bitmap;
    bitmap = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
    reserved = -1;
    // Only an entry made by MakeOwnPageEntry is heap memory. One from the data file is just
    // forgotten, so this test has to come before pageEntry is cleared.
    if (ownsPageEntry != 0) {
        MEMORY_FREE(pageEntry);
        ownsPageEntry = 0;
    }
    FreeTexture();
    pageEntry = nullptr;
    ClearGeometry();
}

bool CBackground::LoadFromChunk(DataReader& reader, uint32_t offset, int32_t index)
{
    // Starting from an empty record allows loading twice, and leaves zero geometry for versions
    // below 2, which skip ReadGeometry.
    Free();
    // Checks the 24 head bytes in one go, before any field is set.
    if (reader.Bytes(offset, kHeadSize, "the record") == nullptr) {
        return false;
    }
    const uint64_t at = offset;
    transparent = reader.U32(at + kTransparent, "the record") != 0;
    smooth = reader.U32(at + kSmooth, "the record") != 0;
    preload = reader.U32(at + kPreload, "the record") != 0;
    const uint32_t entryOffset = reader.U32(at + kPageEntry, "the record");
    if (entryOffset != 0) {
        // Used in place: TPAG, later in the file, fills in its page; drawing checks it then.
        const uint8_t* entry = reader.Bytes(entryOffset, sizeof(TPageEntry), "the page entry");
        if (entry == nullptr) {
            return false;
        }
        // ownsPageEntry stays 0, so Free never releases these bytes. The file image has to outlive
        // the record, for this entry as well as for frames.
        pageEntry = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(entry));
        width = pageEntry->originalWidth;
        height = pageEntry->originalHeight;
    }
    if (reader.I32(at + kVersion, "the record") >= kGeometryVersion) {
        return ReadGeometry(reader, offset, index);
    }
    return reader.Ok();
}

bool CBackground::ReadGeometry(DataReader& reader, uint32_t offset, int32_t index)
{
    int32_t fields[10] = {};
    const uint8_t* bytes = reader.Bytes(uint64_t{offset} + kGeometry, kFrames - kGeometry, "the tile geometry");
    if (bytes == nullptr) {
        return false;
    }
    // Copied rather than read through a cast pointer, so the record needs no particular alignment.
    std::memcpy(fields, bytes, sizeof fields);
    std::memcpy(&frameLength, bytes + (kFrameLength - kGeometry), sizeof frameLength);
    tileWidth = fields[0];
    tileHeight = fields[1];
    tileSeparatorX = fields[2];
    tileSeparatorY = fields[3];
    tileBorderX = fields[4];
    tileBorderY = fields[5];
    tileColumns = fields[6];
    frameCount = fields[7];
    tileCount = fields[8];
    reserved = fields[9];
    const bool usable = tileWidth > 0 && tileHeight > 0 && tileColumns > 0 && frameCount >= 1 && tileCount >= 0;
    if (!usable) {
        // Such a tile set could only divide by zero or read outside its table: it gets no tiles.
        DebugConsole->Output("BGND: tile set %d has unusable tile geometry; it has no tiles\n", index);
        ClearGeometry();
        return reader.Ok();
    }
    // Widened before multiplying: 70000 tiles of 70000 frames are 4.9 billion entries, more than
    // 32 bits hold.
    const uint64_t entries = static_cast<uint64_t>(tileCount) * static_cast<uint64_t>(frameCount);
    frames = reader.Records(uint64_t{offset} + kFrames, entries, kFrameEntrySize, "the animation table");
    // A null table is accepted only when no entries were asked for, that is, when tileCount is 0.
    return frames != nullptr || entries == 0 ? reader.Ok() : false;
}

uint32_t CBackground::FrameEntry(int64_t at) const
{
    // The product is taken in 64 bits, as in ReadGeometry. With 4 frames per tile, frame 2 of tile
    // 5 is entry 5 x 4 + 2 = 22, read at byte 88 of the table.
    if (frames == nullptr || at < 0 || at >= static_cast<int64_t>(tileCount) * frameCount) {
        return 0;
    }
    uint32_t value = 0;
    std::memcpy(&value, frames + static_cast<uint64_t>(at) * kFrameEntrySize, sizeof value);
    return value;
}

void CBackground::CreateTexture()
{
    // Releases the previous texture first, so that calling this again does not leak one.
    FreeTexture();
    texture = GR_Texture_CreateFromBitmap(bitmap);
    if (preload && texture >= 0) {
        GR_Texture_Preload(texture);
    }
}

void CBackground::MakeOwnPageEntry()
{
    // A page entry from the data file already describes the image and is left alone.
    if (pageEntry != nullptr && ownsPageEntry == 0) {
        return;
    }
    // An own entry is rebuilt from scratch, since the bitmap or the texture id may have changed
    // since it was made. Without a bitmap the record ends up with no entry.
    if (ownsPageEntry != 0) {
        MEMORY_FREE(pageEntry);
        pageEntry = nullptr;
        ownsPageEntry = 0;
    }
    if (bitmap == nullptr) {
        return;
    }
    const auto w = static_cast<int16_t>(bitmap->GetWidth());
    const auto h = static_cast<int16_t>(bitmap->GetHeight());
    // The entry holds a copy of the texture id, so CreateTexture has to run before this, and this
    // again after each new texture.
    pageEntry = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
    *pageEntry = TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(texture)};
    ownsPageEntry = 1;
}

void CBackground::FreeTexture()
{
    if (texture >= 0) {
        GR_Texture_Free(texture);
    }
    // The id is reset so that a second call does nothing; Free and CreateTexture both rely on
    // that.
    texture = -1;
}

intptr_t CBackground::GetTexture() const
{
    return pageEntry != nullptr ? reinterpret_cast<intptr_t>(pageEntry) : texture;
}

bool CBackground::DrawTile(float left, float top, float partWidth, float partHeight, float x, float y, float xScale,
                           float yScale, float angle, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                           uint32_t colourBL, double alpha) const
{
    const auto radians = static_cast<float>(angle * std::numbers::pi / 180.0);
    if (pageEntry != nullptr) {
        // An entry from the file is drawn only once TPAG has made it one of its entries.
        TPageEntry* entry = ownsPageEntry != 0 ? pageEntry : GR_TPE_FromAddress(reinterpret_cast<intptr_t>(pageEntry));
        // When the lookup gives null, the call returns false and draws nothing.
        return entry != nullptr && GR_TPE_DrawGeneral(entry, left, top, partWidth, partHeight, x, y, xScale, yScale,
                                                      radians, colourTL, colourTR, colourBR, colourBL, alpha);
    }
    // Without a page entry the image is the own texture, drawn by its id.
    return GR_Texture_DrawGeneral(texture, left, top, partWidth, partHeight, x, y, xScale, yScale, radians, colourTL,
                                  colourTR, colourBR, colourBL, alpha);
}
