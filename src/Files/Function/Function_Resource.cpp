// The resource family of built-ins: assets by name and type, tags, sprites, rooms and the rest.
#include "Files/Function/Function_Resource.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Room/Room.h"
#include "Files/Script/ScriptCode.h"

#include <cstring>

namespace {

// Built-in names with this prefix are internal and never found as assets.
constexpr const char* kInternalPrefix = "@@";
// Script ids start here; lower script-type indices name built-ins.
constexpr int32_t kScriptIdBase = 100000;

int32_t FindBuiltin(const char* name)
{
    if (std::strncmp(name, kInternalPrefix, std::strlen(kInternalPrefix)) == 0) {
        return -1;
    }
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const FunctionRecord* record = Function_GetRecord(i);
        if (record != nullptr && record->name != nullptr && std::strcmp(record->name, name) == 0) {
            return i;
        }
    }
    return -1;
}

struct AssetSearch {
    int32_t type;
    int32_t (*find)(const char* name);
};

// The search order of the kinds that exist (sounds, paths, fonts, shaders, sequences,
// curves and particle systems join at their places when their tables do).
constexpr AssetSearch kSearchOrder[] = {
    {ASSET_TYPE_OBJECT, &Object_FindByName}, {ASSET_TYPE_SPRITE, &Sprite_Find}, {ASSET_TYPE_TILESET, &Background_Find},
    {ASSET_TYPE_TIMELINE, &TimeLine_FindByName}, {ASSET_TYPE_SCRIPT, &Script_FindId},
    {ASSET_TYPE_SCRIPT, &FindBuiltin}, {ASSET_TYPE_ROOM, &Room_FindByName},
};

const char* ScriptOrBuiltinName(int32_t index)
{
    if (index >= kScriptIdBase) {
        return Script_Exists(index) ? Script_GetName(index) : nullptr;
    }
    const FunctionRecord* record = Function_GetRecord(index);
    return record != nullptr ? record->name : nullptr;
}

}  // namespace

int32_t Asset_FindByName(const char* name, int32_t* type)
{
    if (name == nullptr) {
        return -1;
    }
    for (const AssetSearch& search : kSearchOrder) {
        const int32_t index = search.find(name);
        if (index >= 0) {
            *type = search.type;
            return index;
        }
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t type)
{
    if (index < 0) {
        return nullptr;
    }
    switch (type) {
    case ASSET_TYPE_OBJECT:
        return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case ASSET_TYPE_SPRITE:
        return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case ASSET_TYPE_ROOM:
        return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_TYPE_SCRIPT:
        return ScriptOrBuiltinName(index);
    case ASSET_TYPE_TILESET:
        return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case ASSET_TYPE_TIMELINE:
        return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    default:
        return nullptr;
    }
}

void Function_Resource_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
