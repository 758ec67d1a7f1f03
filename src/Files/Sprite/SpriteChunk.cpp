// Sprites chunk (SPRT): the sprite records with their frames, masks, own sequences, nine-slice settings and skeleton error report.
#include "Files/Sprite/SpriteChunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Files/Sprite/VectorLoad.h"
#include "Platform/Console.h"

namespace {

// Record fields (byte offsets from the record's start).
constexpr uint32_t kRecordName = 0x00;
constexpr uint32_t kRecordWidth = 0x04;
constexpr uint32_t kRecordHeight = 0x08;
constexpr uint32_t kRecordBoxLeft = 0x0C;
constexpr uint32_t kRecordBoxRight = 0x10;
constexpr uint32_t kRecordBoxBottom = 0x14;
constexpr uint32_t kRecordBoxTop = 0x18;
constexpr uint32_t kRecordTransparent = 0x1C;
constexpr uint32_t kRecordSmooth = 0x20;
constexpr uint32_t kRecordPreload = 0x24;
constexpr uint32_t kRecordBoxMode = 0x28;
constexpr uint32_t kRecordCollisionKind = 0x2C;
constexpr uint32_t kRecordXOrigin = 0x30;
constexpr uint32_t kRecordYOrigin = 0x34;
constexpr uint32_t kRecordFrameWord = 0x38;
// The extended header that a frame word of -1 introduces.
constexpr uint32_t kRecordVersion = 0x3C;
constexpr uint32_t kRecordKind = 0x40;
constexpr uint32_t kRecordSpeed = 0x44;
constexpr uint32_t kRecordSpeedType = 0x48;
constexpr uint32_t kRecordSequence = 0x4C;
constexpr uint32_t kRecordNineSlice = 0x50;
constexpr uint32_t kExtendedMark = 0xFFFFFFFFu;
constexpr uint32_t kLastVersion = 3;
// Version 1's payload follows the speed type; each later version adds one offset word before it.
constexpr uint32_t kVersion1Payload = 0x4C;
// Vector payload versions from which page entries precede the shapes.
constexpr uint32_t kSwfEntriesVersion = 8;
constexpr uint32_t kSvgEntriesVersion = 1;
// The nine-slice block: four borders, the enabled word and five tile modes.
constexpr uint32_t kNineSliceWords = 10;
// A skeleton payload: format version, an unread word, JSON and atlas lengths after the page list.
constexpr uint32_t kSkeletonLastVersion = 3;
// Both header sizes count words from the last entry word. Version 1 puts its single page's three
// words at 5, 6 and 7, so its texts start at word 8 (byte 32); later versions hold a page count at
// word 5 and start their texts at word 6 (byte 24).
constexpr uint32_t kSkeletonV1Header = 7;  // then page word, width and height
constexpr uint32_t kSkeletonHeader = 5;    // then the page count
constexpr uint32_t kSkeletonPageWords = 3;
// The report's frame: two lines of 77 "!" above and below.
constexpr int kBangLineLength = 77;
constexpr size_t kSkeletonMessageSize = 1024;
// Room for "__newsprite" and a 32-bit index.
constexpr size_t kGeneratedNameSize = 32;

// Entry lists of the data file's sprites are carved from shared blocks, freed when the next chunk
// loads: one allocation per block instead of one per sprite. A block holds this many pointers
// (or one list when it is longer).
constexpr size_t kEntryBlock = 16384;

// Sprites keep raw pointers into these blocks. Growing the outer vector moves the inner ones
// together with their storage, and an inner one is never resized past its reserve, so lists handed
// out stay where they are.
std::vector<std::vector<TPageEntry*>> g_EntryBlocks;

// Hands out count consecutive null slots of the newest block. With 384 slots left, a request for
// 500 opens a new block and those 384 stay unused; a request for 20000 gets a block reserved at
// that size.
TPageEntry** TakeEntryList(uint32_t count)
{
    if (g_EntryBlocks.empty() || g_EntryBlocks.back().capacity() - g_EntryBlocks.back().size() < count) {
        g_EntryBlocks.emplace_back();
        g_EntryBlocks.back().reserve(std::max<size_t>(kEntryBlock, count));
    }
    std::vector<TPageEntry*>& block = g_EntryBlocks.back();
    const size_t start = block.size();
    block.resize(start + count);
    return block.data() + start;
}

// A u32 count and that many entry offsets at at; each non-zero entry must hold 22 bytes of the image.
bool ReadEntries(CSprite& sprite, DataReader& reader, uint64_t at, uint32_t* count)
{
    *count = reader.U32(at, "the frame count");
    const uint8_t* words = reader.Records(at + 4, *count, 4, "the frame list");
    if (words == nullptr || *count == 0) {
        return reader.Ok();
    }
    sprite.tpes = TakeEntryList(*count);
    for (uint32_t k = 0; k < *count; ++k) {
        uint32_t offset = 0;
        std::memcpy(&offset, words + 4u * k, sizeof offset);
        // An offset of 0 becomes a null entry, so later entries keep their frame numbers. A bad
        // offset does not stop the loop; the Ok at the end turns it into a failure.
        const uint8_t* entry = offset != 0 ? reader.Bytes(offset, sizeof(TPageEntry), "a frame entry") : nullptr;
        // The image is the loader's own copy; TPAG rewrites the entries' page fields in place.
        sprite.tpes[k] = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(entry));
    }
    return reader.Ok();
}

// Reads a count, the entry offsets, a mask count and the masks, each found from the lengths before
// it. Three frames put the mask count at at + 16 and the mask bytes at at + 20.
bool LoadBitmapFrames(CSprite& sprite, DataReader& reader, uint64_t at)
{
    uint32_t frames = 0;
    if (!ReadEntries(sprite, reader, at, &frames)) {
        return false;
    }
    sprite.frameCount = static_cast<int32_t>(frames);
    const uint64_t masksAt = at + 4 + 4 * uint64_t{frames};
    const uint32_t masks = reader.U32(masksAt, "the mask count");
    sprite.dataMaskCount = static_cast<int32_t>(masks);
    if (masks > 0) {
        // The mask size comes from the sprite and not from the frame section, so the record's
        // leading fields have to be in place before this runs.
        const int64_t rows = sprite.MaskRows();
        const int64_t rowBytes = sprite.MaskRowBytes();
        // A count above INT32_MAX has turned negative in the casts above and is refused here
        // together with empty rows, so the product below stays positive.
        if (rows < 1 || rowBytes < 1 || sprite.frameCount < 0 || sprite.dataMaskCount < 0) {
            return reader.Fail("the mask size");
        }
        // Four masks for four frames are one each; a single mask for four frames is shared, and
        // separateMasks is 0.
        sprite.separateMasks = masks == frames ? 1 : 0;
        sprite.dataMasks = reader.Records(masksAt + 4, masks, static_cast<uint64_t>(rows * rowBytes), "the masks");
        std::copy(sprite.bbox, sprite.bbox + 4, sprite.dataMaskBox);
    }
    sprite.ComputeBoundingRadius();
    return reader.Ok();
}

// The formatted text replaces the raw error, so Skeleton_LastError is read before
// Skeleton_SetLastError is called. Text beyond 1023 characters is cut. The name goes to a %s and
// must not be null; Sprite_Load generates one where the record has none.
void ReportSkeletonError(const char* name)
{
    char message[kSkeletonMessageSize];
    std::snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", name, Skeleton_LastError());
    Skeleton_SetLastError(message);
    Skeleton_CountError();
    char bangs[kBangLineLength + 2];
    std::memset(bangs, '!', kBangLineLength);
    bangs[kBangLineLength] = '\n';
    bangs[kBangLineLength + 1] = '\0';
    ReleaseConsole->Output("%s%s%s%s%s", bangs, bangs, message, bangs, bangs);
}

// Returns false only for damaged data. When SpriteSkeleton_Load gives null, or the version is
// above 3, the error is reported and the sprite is kept with a null skeleton, so one such sprite
// does not stop the whole chunk.
bool LoadSkeleton(CSprite& sprite, DataReader& reader, uint64_t at, const char* name)
{
    uint32_t pages = 0;
    if (!ReadEntries(sprite, reader, at, &pages)) {
        return false;
    }
    // Points at the last entry word rather than past it, so header words count from 1: with two
    // pages it is at + 8 and the version sits at at + 12. With no pages it is the count word
    // itself.
    const uint64_t last = at + 4 * uint64_t{pages};
    const uint32_t version = reader.U32(last + 4, "the skeleton version");
    const uint32_t jsonLength = reader.U32(last + 12, "the skeleton text length");
    const uint32_t atlasLength = reader.U32(last + 16, "the atlas text length");
    sprite.frameCount = SPRITE_SKELETON_FRAME_COUNT;
    if (version <= kSkeletonLastVersion) {
        const bool first = version <= 1;
        const uint64_t textAt = last + 4 * uint64_t{first ? kSkeletonV1Header + 1 : kSkeletonHeader + 1};
        const uint32_t pageCount = first ? 0 : reader.U32(last + 4 * uint64_t{kSkeletonHeader}, "the page count");
        const uint64_t textLength = uint64_t{jsonLength} + atlasLength;
        const uint8_t* json = reader.Bytes(textAt, textLength, "the skeleton texts");
        // The pointer is dropped: this call only checks that the page records, 12 bytes each, fit
        // behind the texts. SpriteSkeleton_Load gets the start of the JSON and the lengths.
        reader.Records(textAt + textLength, pageCount, 4 * kSkeletonPageWords, "the page sizes");
        if (!reader.Ok()) {
            return false;
        }
        uint32_t v1Page[kSkeletonPageWords] = {};
        for (uint32_t w = 0; first && w < kSkeletonPageWords; ++w) {
            v1Page[w] = reader.U32(last + 4 * uint64_t{kSkeletonHeader + w}, "the page words");
        }
        sprite.skeleton =
            SpriteSkeleton_Load(version, json, jsonLength, atlasLength, pageCount, v1Page, sprite.tpes, pages);
    }
    if (sprite.skeleton == nullptr) {
        ReportSkeletonError(name);
    }
    return true;
}

// A vector payload: its version, the page entries from the version that has them, then the shapes.
bool LoadVector(CSprite& sprite, DataReader& reader, uint64_t at)
{
    const bool swf = sprite.kind == SPRITE_KIND_SWF;
    const uint32_t version = reader.U32(at, "the vector version");
    uint32_t entries = 0;
    uint64_t data = at + 4;
    // The entry list pushes the shapes back by its own size: with three entries they start at at +
    // 20 instead of at + 4.
    if (version >= (swf ? kSwfEntriesVersion : kSvgEntriesVersion)) {
        if (!ReadEntries(sprite, reader, data, &entries)) {
            return false;
        }
        data += 4 + 4 * uint64_t{entries};
    }
    if (!reader.Ok()) {
        return false;
    }
    const auto count = static_cast<int32_t>(std::min<uint32_t>(entries, INT32_MAX));
    return swf ? Sprite_LoadSWF(sprite, reader, data, sprite.xorigin, sprite.yorigin, count)
               : Sprite_LoadSVG(sprite, reader, data, sprite.xorigin, sprite.yorigin, version, count);
}

bool LoadNineSlice(CSprite& sprite, DataReader& reader, uint32_t offset)
{
    const uint8_t* words = reader.Records(offset, kNineSliceWords, 4, "the nine-slice block");
    if (words == nullptr) {
        return false;
    }
    int32_t fields[kNineSliceWords];
    std::memcpy(fields, words, sizeof fields);
    auto* settings = new CNineSliceData();
    settings->left = fields[0];
    settings->top = fields[1];
    settings->right = fields[2];
    settings->bottom = fields[3];
    settings->enabled = fields[4] != 0 ? 1 : 0;
    for (int32_t k = 0; k < CNineSliceData::kTileModeCount; ++k) {
        settings->tilemode[k] = fields[5 + k];
    }
    settings->cacheDirty = 1;
    sprite.SetNineSlice(settings);
    return true;
}

bool LoadPayload(CSprite& sprite, DataReader& reader, uint64_t at, const char* name)
{
    switch (sprite.kind) {
    case SPRITE_KIND_BITMAP: return LoadBitmapFrames(sprite, reader, at);
    case SPRITE_KIND_SKELETON: return LoadSkeleton(sprite, reader, at, name);
    default: return LoadVector(sprite, reader, at);
    }
}

// The payload loads first, then the sequence and the nine-slice block, which are reached by
// offsets of their own and are optional: an offset of 0 means the sprite has none.
bool LoadExtended(CSprite& sprite, DataReader& reader, uint64_t at, const char* name)
{
    const uint32_t version = reader.U32(at + kRecordVersion, "the header");
    if (reader.Ok() && (version < 1 || version > kLastVersion)) {
        return reader.Fail("the version");
    }
    sprite.kind = reader.U32(at + kRecordKind, "the header");
    if (reader.Ok() && sprite.kind > SPRITE_KIND_SVG) {
        return reader.Fail("the kind");
    }
    sprite.playbackSpeed = reader.F32(at + kRecordSpeed, "the header");
    sprite.playbackSpeedType = reader.I32(at + kRecordSpeedType, "the header");
    // The version has to be checked before these words are read: in a version 1 record the word at
    // 0x4C is already the start of the payload.
    const uint32_t sequence = version >= 2 ? reader.U32(at + kRecordSequence, "the header") : 0;
    const uint32_t nineSlice = version >= 3 ? reader.U32(at + kRecordNineSlice, "the header") : 0;
    // The payload moves by one word per version: 0x4C for version 1, 0x50 for version 2 and 0x54
    // for version 3.
    if (!reader.Ok() || !LoadPayload(sprite, reader, at + kVersion1Payload + 4 * (version - 1), name)) {
        return false;
    }
    if (sequence != 0 && !Sprite_LoadSequence(sprite, reader, sequence)) {
        return false;
    }
    return reader.Ok() && (nineSlice == 0 || LoadNineSlice(sprite, reader, nineSlice));
}

}  // namespace

// Reads all the fixed fields before it looks at Ok once, so a failed read can leave the sprite
// partly filled; Sprite_Load deletes such a sprite.
bool Sprite_LoadFromChunk(CSprite& sprite, DataReader& reader, uint32_t offset, const char* name)
{
    const uint64_t at = offset;
    sprite.width = reader.I32(at + kRecordWidth, "the record");
    sprite.height = reader.I32(at + kRecordHeight, "the record");
    sprite.bbox[BOX_LEFT] = static_cast<float>(reader.I32(at + kRecordBoxLeft, "the record"));
    sprite.bbox[BOX_RIGHT] = static_cast<float>(reader.I32(at + kRecordBoxRight, "the record"));
    sprite.bbox[BOX_BOTTOM] = static_cast<float>(reader.I32(at + kRecordBoxBottom, "the record"));
    sprite.bbox[BOX_TOP] = static_cast<float>(reader.I32(at + kRecordBoxTop, "the record"));
    sprite.transparent = reader.U32(at + kRecordTransparent, "the record") != 0 ? 1 : 0;
    sprite.smooth = reader.U32(at + kRecordSmooth, "the record") != 0 ? 1 : 0;
    sprite.preload = reader.U32(at + kRecordPreload, "the record") != 0 ? 1 : 0;
    sprite.bboxMode = reader.U32(at + kRecordBoxMode, "the record");
    sprite.collisionKind = reader.U32(at + kRecordCollisionKind, "the record");
    sprite.xorigin = reader.I32(at + kRecordXOrigin, "the record");
    sprite.yorigin = reader.I32(at + kRecordYOrigin, "the record");
    // This word has three readings: the extended mark, 0 for a count in the next word, or the
    // frame count itself. A 5 here means five entries starting at 0x3C.
    const uint32_t frameWord = reader.U32(at + kRecordFrameWord, "the record");
    sprite.fromDataFile = 1;
    if (!reader.Ok()) {
        return false;
    }
    if (frameWord == kExtendedMark) {
        return LoadExtended(sprite, reader, at, name);
    }
    // Without the extended header the frame section starts at the frame word, or after it with its
    // own count when the word is 0.
    return LoadBitmapFrames(sprite, reader, frameWord == 0 ? at + kRecordVersion : at + kRecordFrameWord);
}

// Slots keep the numbers of the list, empty ones included. A damaged record ends the load with
// false, and the sprites placed before it stay in the table.
bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("SPRT", payload, length);
    const DataWords offsets = chunk.List(0, "the sprite list");
    // The chunk fills an emptied table, so no sprite still uses the entry lists of a load before.
    if (!chunk.Ok() || Sprite_SlotCount() != 0) {
        return false;
    }
    g_EntryBlocks.clear();
    if (!Sprite_SetDataFileSlots(static_cast<int32_t>(offsets.count))) {
        return false;
    }
    // The list is read from the chunk, but its offsets count from the start of the image, so the
    // records need a second reader.
    DataReader reader("SPRT");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        const uint32_t offset = offsets[i];
        if (offset == 0) {
            continue;
        }
        reader.SetRecord("sprite", i);
        const uint32_t nameOffset = reader.U32(uint64_t{offset} + kRecordName, "the record");
        const char* name = nameOffset != 0 ? reader.Name(nameOffset, "the name") : nullptr;
        char generated[kGeneratedNameSize];
        // A name that failed to read can also arrive as null; testing Ok keeps such damage from
        // being covered by a generated name.
        if (name == nullptr && reader.Ok()) {
            std::snprintf(generated, sizeof generated, "__newsprite%u", i);
            name = generated;
            DebugConsole->Output("SPRT: sprite %u has no name; named %s\n", i, name);
        }
        auto* sprite = new CSprite();
        // Until Sprite_Place receives the sprite nothing else holds it, so the failure path has to
        // delete it.
        if (!reader.Ok() || !Sprite_LoadFromChunk(*sprite, reader, offset, name)) {
            delete sprite;
            return false;
        }
        Sprite_Place(static_cast<int32_t>(i), sprite, name);
    }
    return true;
}

// Runs over what Sprite_Load placed. Sprites with their own entries are left alone, and a
// skeleton's frameCount is a fixed number, not the length of its tpes, so looping by it could read
// past the list.
void Sprite_CheckFrameEntries()
{
    for (int32_t i = 0; i < Sprite_DataFileCount(); ++i) {
        CSprite* sprite = Sprite_Get(i);
        if (sprite == nullptr || sprite->tpes == nullptr || sprite->ownsTpes != 0 || sprite->kind == SPRITE_KIND_SKELETON) {
            continue;
        }
        for (int32_t k = 0; k < sprite->frameCount; ++k) {
            if (sprite->tpes[k] != nullptr && !TexturePages_IsEntry(sprite->tpes[k])) {
                ErrorConsole->Output("SPRT: sprite %d (%s): frame %d is not a texture-page entry\n", i, sprite->name, k);
                sprite->tpes[k] = nullptr;
            }
        }
    }
}

// Has to come before Sprite_Load, which refuses a table that still has slots.
void Sprite_BeginLoad()
{
    Sprite_Init();
    SpriteSkeleton_InstallMemoryHooks();
}
