// LayerSave: the saved-game form of room layers and their background, tilemap, sprite and tile elements.
#include "Files/Layer/LayerSave.h"

#include <initializer_list>

#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Fixed sizes of the element records: 13, 10 and 13 fields of four bytes.
constexpr uint32_t kBackgroundBytes = 13 * 4;
constexpr uint32_t kSpriteBytes = 10 * 4;
constexpr uint32_t kTileBytes = 13 * 4;
// Four-byte fields after a layer's name: depth, the two offsets and two speeds, visible, dynamic,
// the begin and end scripts, the effect and the shader.
constexpr int kLayerFixedFields = 11;
// A tilemap holds at least its seven fixed fields (a one-byte name) and its mask.
constexpr uint32_t kTilemapMinBytes = 7 * 4 + 1 + 4;

// Elements of fixed size are read field by field (every field is four bytes).
void ReadFixedElements(BufferFieldReader& in, uint32_t elementBytes)
{
    const int32_t count = in.Count(elementBytes);
    for (int64_t i = 0; i < static_cast<int64_t>(count) * (elementBytes / 4) && in.ok; ++i) {
        in.S32();
    }
}

void ReadTilemap(BufferFieldReader& in, IBuffer* buffer)
{
    in.S32();  // tile set
    MEMORY_FREE(in.Text());
    in.F32();
    in.F32();
    const int32_t width = in.S32();
    const int32_t height = in.S32();
    in.F32();  // animation frame position
    const int64_t cells = static_cast<int64_t>(width) * height;
    if (!in.ok || width < 0 || height < 0 || static_cast<uint64_t>(cells) > buffer->BytesLeft() / 4) {
        in.Fail();
        return;
    }
    for (int64_t i = 0; i <= cells && in.ok; ++i) {  // the cells, then the data mask
        in.U32();
    }
}

}  // namespace

void Layer_SerialiseRoom(CRoom* /*room*/, IBuffer* buffer)
{
    // Rooms hold no layers until the layer code builds them: an empty list.
    BufferField_WriteS32(buffer, 0);
}

bool Layer_Deserialise(CRoom* /*room*/, IBuffer* buffer)
{
    BufferFieldReader in(buffer);
    in.S32();  // id
    MEMORY_FREE(in.Text());
    for (int i = 0; i < kLayerFixedFields; ++i) {
        in.S32();
    }
    ReadFixedElements(in, kBackgroundBytes);
    const int32_t tilemaps = in.Count(kTilemapMinBytes);
    for (int32_t i = 0; i < tilemaps && in.ok; ++i) {
        ReadTilemap(in, buffer);
    }
    ReadFixedElements(in, kSpriteBytes);
    ReadFixedElements(in, kTileBytes);
    // The record is read whole so the stream stays in step; the room keeps no layer of it until the
    // layer code can hold one.
    return in.ok;
}
