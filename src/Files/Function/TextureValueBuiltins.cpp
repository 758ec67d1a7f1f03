// The texture-value built-ins: texture values (page entries or engine ids) read safely, their sizes, UVs, loading and the global scale.
#include "Files/Function/TextureValueBuiltins.h"

#include "Files/Function/SpriteInfoBuiltins.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/ImageDecode.h"

namespace {

// A texture value: a page entry only when the entry checks accept it (a runner pointer or one of the
// data file's entries), else the number as an engine texture id. Arbitrary addresses are never read.
struct TextureValue {
    const TPageEntry* entry = nullptr;
    int64_t id = -1;
};

TextureValue ReadTextureValue(RValue* args, int index)
{
    TextureValue value;
    value.entry = GR_TPE_FromValue(args[index]);
    value.id = value.entry != nullptr ? value.entry->texture : KVGetPtrOrInt(args, index);
    return value;
}

// The engine id as the texture table's functions take it (-1 for none).
int32_t TextureId(const TextureValue& value)
{
    return value.id >= 0 && value.id <= INT32_MAX ? static_cast<int32_t>(value.id) : -1;
}

}  // namespace

BUILTIN_FUNCTION(F_TextureGetWidth)
{
    const TextureValue value = ReadTextureValue(args, 0);
    result = RValue_MakeReal(GR_Texture_GetUVWidth(value.entry != nullptr ? value.entry->texture : value.id));
}

BUILTIN_FUNCTION(F_TextureGetHeight)
{
    const TextureValue value = ReadTextureValue(args, 0);
    result = RValue_MakeReal(GR_Texture_GetUVHeight(value.entry != nullptr ? value.entry->texture : value.id));
}

BUILTIN_FUNCTION(F_TextureGetUvs)
{
    Sprite_MakeUVArray(result, ReadTextureValue(args, 0).entry);
}

BUILTIN_FUNCTION(F_TextureGlobalScale)
{
    const int32_t scale = KVGetInt32(args, 0);
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        VM_Error("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    Image_SetTextureScale(scale);
}

BUILTIN_FUNCTION(F_TexturePreload)
{
    const int32_t id = TextureId(ReadTextureValue(args, 0));
    if (id >= 0) {
        GR_Texture_Preload(id);
    }
}

BUILTIN_FUNCTION(F_TextureSetPriority)
{
    const int32_t id = TextureId(ReadTextureValue(args, 0));
    const double priority = KVGetFloat(args, 1);
    if (id >= 0) {
        GR_Texture_SetPriority(id, priority);
    }
}

BUILTIN_FUNCTION(F_TextureGroupDelete)
{
    result = RValue_MakeBool(false);
    int32_t index = -1;
    // Names compare as exact text; groups from the data file are refused by the delete.
    if (TextureGroup_FindByName(KVGetString(args, 0), &index) != nullptr) {
        result = RValue_MakeBool(TextureGroup_Delete(index));
    }
}
