// The texture-value built-ins: texture values (page entries or engine ids) read safely, their sizes, UVs, loading, the global scale and run-time texture groups.
#include "Files/Builtins/TextureValueBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/SpriteInfoBuiltins.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Files/Sprite/TextureGroupDef.h"

#include <json-c/json.h>

#include <string>
#include <vector>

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

// Resolved member file paths are made in a buffer of this size; a longer path is refused, not cut.
constexpr uint32_t kMemberPathSize = 1024;

// The members of a texture list: an array's elements, else the value alone.
std::vector<RValue*> Members(RValue* list)
{
    std::vector<RValue*> members;
    if (list->Kind() == KIND_ARRAY && list->arr != nullptr) {
        for (int32_t i = 0; i < RefArray_Length(list->arr); ++i) {
            members.push_back(RefArray_ElementAt(list->arr, i));
        }
    } else {
        members.push_back(list);
    }
    return members;
}

// One member's source into the group: a buffer (its count raised) or a file of the save area, else
// of the bundle. The error text when it names neither.
std::string AddMemberSource(TextureGroupInfo* group, size_t k, RValue* member)
{
    if (member->Kind() == KIND_REF) {
        IBuffer* buffer = Buffer_Get(KVGetRefUnbounded(member, 0, kRefBuffer, nullptr, true, false));
        if (buffer == nullptr) {
            return "invalid buffer reference";
        }
        ++buffer->refCount;
        group->memberBuffers[k] = buffer;
        return std::string();
    }
    const char* name = KVGetString(member, 0);
    char path[kMemberPathSize] = {};
    const bool found = name != nullptr && ((LoadSave_SaveFileExists(name) &&
                                            LoadSave_GetSaveFileName(path, sizeof path, name) == 0) ||
                                           (LoadSave_BundleFileExists(name) &&
                                            LoadSave_GetBundleFileName(path, sizeof path, name) == 0));
    if (!found || path[0] == '\0') {
        return std::string("unable to find texture ") + (name != nullptr ? name : "") + "\n";
    }
    group->memberFiles[k] = path;
    return std::string();
}

// The member texture: a 1 x 1 placeholder the loader fills from the member's source when first needed.
void AddMemberTexture(TextureGroupInfo* group, int32_t groupIndex, size_t k)
{
    const int32_t texture = GR_Texture_CreatePage(nullptr, 0, 0, false);
    if (CTexture* record = GR_Texture_Find(texture)) {
        record->group = groupIndex;
        record->pageIndex = -2;
        record->groupSlot = static_cast<uint32_t>(k);
    }
    group->textures[k] = texture;
}

// The definition as a script value in out: a struct as it is, else its text as JSON. The error text
// when the text does not parse.
std::string ReadDefinition(RValue* argument, RValue* out)
{
    if (argument->Kind() == KIND_OBJECT) {
        RValue_Set(out, argument);
        return std::string();
    }
    json_tokener_error error = json_tokener_success;
    json_object* parsed = json_tokener_parse_verbose(KVGetString(argument, 0), &error);
    if (parsed == nullptr) {
        return std::string("json parsing error - ") + json_tokener_error_desc(error);
    }
    JSON_TreeToRValue(out, parsed);
    json_object_put(parsed);
    return std::string();
}

// Fills a group just made; the error text of the first failure.
std::string FillGroup(TextureGroupInfo* group, int32_t index, RValue* args)
{
    const std::vector<RValue*> members = Members(&args[1]);
    group->memberFiles.assign(members.size(), std::string());
    group->memberBuffers.assign(members.size(), nullptr);
    group->textures.assign(members.size(), -1);
    for (size_t k = 0; k < members.size(); ++k) {
        std::string error = AddMemberSource(group, k, members[k]);
        if (!error.empty()) {
            return error;
        }
        AddMemberTexture(group, index, k);
    }
    ScopedRValue definition;
    std::string error = ReadDefinition(&args[2], &definition.value);
    if (!error.empty()) {
        return error;
    }
    // The parsed definition is rooted nowhere else while the sprites are made.
    KVObjectBase* root = definition.value.Kind() == KIND_OBJECT ? definition.value.obj : nullptr;
    if (root != nullptr) GC_AddRoot(root);
    const bool read = TextureGroupDef_Read(group, &definition.value);
    if (root != nullptr) GC_RemoveRoot(root);
    return read ? std::string() : std::string(TextureGroupDef_LastMessage());
}

}  // namespace

BUILTIN_FUNCTION(F_TextureGroupAdd)
{
    TextureGroupDef_InternKeys();
    const char* name = KVGetString(args, 0);
    int32_t index = -1;
    // Names compare as exact text: another letter case is another group.
    if (name == nullptr || TextureGroup_FindByName(name, &index) != nullptr) {
        VM_Error("texturegroup_add(): error - texture group with name \"%s\" already exists\n", name != nullptr ? name : "");
        return;
    }
    TextureGroupInfo* group = TextureGroup_Alloc(&index);
    if (group == nullptr) {
        return;
    }
    group->name = name;
    group->kind = kGroupAdded;
    const std::string error = FillGroup(group, index, args);
    if (!error.empty()) {
        // A half-made group is removed before the error is raised, so that a retry with the name works.
        TextureGroup_Delete(index);
        VM_Error("%s", error.c_str());
    }
}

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
