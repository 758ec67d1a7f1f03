// The tile-set built-ins: the name from the tile-set table and the description struct with its animated tiles.
#include "Files/Layer/Builtins/TilesetBuiltins.h"

#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Builtins/SpriteInfoBuiltins.h"
#include "Files/Graphics/TPageEntry.h"

#include <string>
#include <vector>

namespace {

// The frame length is held in microseconds; scripts see milliseconds.
constexpr double kMicrosecondsPerMillisecond = 1000.0;

// Tile t's entries up to (not including) the first 0, or nothing when the tile is not animated: its
// first entry is 0 or every entry before the first 0 is t itself.
std::vector<double> AnimatedFrames(const CBackground& tiles, int32_t t)
{
    std::vector<double> frames;
    bool moves = false;
    for (int32_t f = 0; f < tiles.frameCount; ++f) {
        const uint32_t entry = tiles.FrameEntry(static_cast<int64_t>(t) * tiles.frameCount + f);
        if (entry == 0) {
            break;
        }
        moves = moves || entry != static_cast<uint32_t>(t);
        frames.push_back(static_cast<double>(entry));
    }
    if (!moves) {
        frames.clear();
    }
    return frames;
}

// Adds the value in holder under the name and releases the holder.
void TakeMember(KVObjectBase* object, const char* name, RValue& holder)
{
    object->AddValue(name, &holder);
    RValue_Free(&holder);
}

void AddFrames(KVObjectBase* info, const CBackground& tiles)
{
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* frames = Script_ReturnNewStruct(holder);
    for (int32_t t = 0; t < tiles.tileCount && frames != nullptr; ++t) {
        const std::vector<double> entries = AnimatedFrames(tiles, t);
        if (entries.empty()) {
            continue;
        }
        RValue array = RValue_MakeUndefined();
        Script_ReturnRealArray(array, entries.data(), static_cast<int32_t>(entries.size()));
        TakeMember(frames, std::to_string(t).c_str(), array);
    }
    TakeMember(info, "frames", holder);
}

}  // namespace

BUILTIN_FUNCTION(F_TilesetGetName)
{
    Script_ReturnString(result, Background_GetName(KVGetInt32(args, 0)));
}

BUILTIN_FUNCTION(F_TilesetGetInfo)
{
    const CBackground* tiles = Background_Get(KVGetInt32(args, 0));
    if (tiles == nullptr) {
        return;
    }
    KVObjectBase* info = Script_ReturnNewStruct(result);
    if (info == nullptr) {
        return;
    }
    const int32_t texture = tiles->pageEntry != nullptr ? tiles->pageEntry->texture : tiles->texture;
    info->AddReal("width", tiles->GetWidth());
    info->AddReal("height", tiles->GetHeight());
    info->AddReal("texture", texture);
    info->AddReal("tile_width", tiles->tileWidth);
    info->AddReal("tile_height", tiles->tileHeight);
    info->AddReal("tile_horizontal_separator", tiles->tileSeparatorX);
    info->AddReal("tile_vertical_separator", tiles->tileSeparatorY);
    info->AddReal("tile_border_x", tiles->tileBorderX);
    info->AddReal("tile_border_y", tiles->tileBorderY);
    info->AddReal("tile_columns", tiles->tileColumns);
    info->AddReal("tile_count", tiles->tileCount);
    info->AddReal("frame_count", tiles->frameCount);
    info->AddReal("frame_length_ms", static_cast<double>(tiles->frameLength) / kMicrosecondsPerMillisecond);
    AddFrames(info, *tiles);
}

namespace {

// The tile set of argument 0; null after the message for one that does not exist.
const CBackground* TilesetOrError(RValue* args)
{
    const int32_t index = KVGetInt32(args, 0);
    if (!Background_Exists(index)) {
        VM_Error("Trying to get texture from non-existing tileset.");
        return nullptr;
    }
    return Background_Get(index);
}

}  // namespace

BUILTIN_FUNCTION(F_TilesetGetTexture)
{
    const CBackground* tileset = TilesetOrError(args);
    if (tileset == nullptr) {
        return;
    }
    const intptr_t value = tileset->GetTexture();
    TPageEntry* entry = tileset->pageEntry;
    result = entry != nullptr && value == reinterpret_cast<intptr_t>(entry)
                 ? GR_TPE_ToValue(entry)
                 : RValue_MakePtr(reinterpret_cast<void*>(value));
}

BUILTIN_FUNCTION(F_TilesetGetUvs)
{
    const CBackground* tileset = TilesetOrError(args);
    if (tileset != nullptr) {
        Sprite_MakeUVArray(result, tileset->pageEntry);
    }
}
