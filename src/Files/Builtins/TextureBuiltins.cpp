// The texture and texture-group built-ins: each reads a group name or a texture id and calls the texture table, the group table or the load manager.
#include "Files/Builtins/TextureBuiltins.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Platform/Console.h"

#include <vector>

namespace {

// The overlay bits the texture-group debug switch sets (the overlay open with its "Texture Groups"
// window); turning it off clears only the window's bit.
constexpr uint32_t kOverlayTextureGroupBits = DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_TEXTURE_GROUPS_WINDOW;
// What the load, unload and status built-ins answer when they cannot act.
constexpr double kRefused = -1.0;

// The group a string argument names (its index through index); null for another kind or no group.
TextureGroupInfo* GroupOfArgument(RValue* args, int argIndex, int32_t* index)
{
    // The kind is tested before the text is read, so a number is never turned into text and looked
    // up as a name. On this path the index keeps the value the caller gave it, which is -1
    // throughout this file.
    if (args[argIndex].Kind() != KIND_STRING) {
        return nullptr;
    }
    return TextureGroup_FindByName(KVGetString(args, argIndex), index);
}

// The group a string argument names, or null with the built-in's console line for a missing group.
TextureGroupInfo* NamedGroupOrReport(RValue* args, const char* format, int32_t* index)
{
    // Callers test for a string first, so a null here means an unknown name and the report can
    // print the argument as text. The format must hold exactly one %s, since the name is the only
    // value passed.
    TextureGroupInfo* group = GroupOfArgument(args, 0, index);
    if (group == nullptr) {
        DebugConsole->Output(format, KVGetString(args, 0));
    }
    return group;
}

// A record whose device texture is its own (shared records are never touched here).
CTexture* OwnedRecord(CTexture* record)
{
    return record != nullptr && record->shared == 0 ? record : nullptr;
}

// Does nothing for an id with no record, a shared record or a record without a device texture, so
// callers can pass group members unchecked.
void FlushTexture(int32_t id)
{
    CTexture* record = OwnedRecord(GR_Texture_Find(id));
    if (record != nullptr && record->deviceTexture != nullptr) {
        GR_D3D_UnbindTexture(record->deviceTexture);
    }
}

// Fetches the record through GR_Texture_Get, where the flush and ready helpers use
// GR_Texture_Find. The same three cases are skipped silently, so a caller learns nothing about
// whether a prefetch was issued.
void PrefetchTexture(int32_t id)
{
    CTexture* record = OwnedRecord(GR_Texture_Get(id, false, false, false, false));
    if (record != nullptr && record->deviceTexture != nullptr) {
        GR_D3D_PrefetchTexture(record->deviceTexture);
    }
}

// True only for an unshared record whose device texture has a device object and carries the
// resident flag. The order of the tests matters, because each pointer is checked before the next
// test reads through it.
bool TextureReady(int32_t id)
{
    const CTexture* record = OwnedRecord(GR_Texture_Find(id));
    return record != nullptr && record->deviceTexture != nullptr && record->deviceTexture->device != nullptr &&
           (record->deviceTexture->flags & kTexResident) != 0;
}

// The member list of a group a texturegroup_get_ list answers.
using MemberList = std::vector<int32_t> TextureGroupInfo::*;

// Shared body of the four list built-ins; the member pointer picks which id vector of the group is
// read.
void ReturnMemberList(RValue& result, int argc, RValue* args, const char* name, MemberList list)
{
    // The array is made before any check, so an unknown group or a non-string argument answers an
    // empty array rather than an error value.
    Script_ReturnNewArray(result);
    if (argc != 1) {
        VM_Error("%s() - needs the name of the texture group", name);
        return;
    }
    int32_t index = -1;
    const TextureGroupInfo* group = GroupOfArgument(args, 0, &index);
    if (group == nullptr) {
        return;
    }
    const std::vector<int32_t>& members = group->*list;
    // The ids are widened into a temporary vector because the array call takes doubles; every
    // int32 value fits a double exactly.
    std::vector<double> values(members.begin(), members.end());
    Script_ReturnRealArray(result, values.data(), static_cast<int32_t>(values.size()));
}

}  // namespace

BUILTIN_FUNCTION(F_TextureDebugMessages)
{
    Texture_SetDebugMessages(KVGetInt32(args, 0));
    Script_ReturnReal(result, -1.0);
}

BUILTIN_FUNCTION(F_TextureFlush)
{
    // Set up front because -1 is the answer on every path, whether or not anything was flushed.
    Script_ReturnReal(result, -1.0);
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (args[0].Kind() != KIND_STRING) {
        const int32_t id = KVGetInt32(args, 0);
        // Loads for this id are cancelled before the texture is unbound. Without a manager only
        // the cancelling is skipped and the flush still runs.
        if (manager != nullptr) {
            manager->CancelTextureLoads(id, true);
        }
        FlushTexture(id);
        return;
    }
    int32_t index = -1;
    const TextureGroupInfo* group = NamedGroupOrReport(args, "texture_flush(): Texture group %s not found\n", &index);
    if (group == nullptr) {
        return;
    }
    if (manager != nullptr) {
        manager->CancelGroupLoads(index, false);
    }
    for (int32_t member : group->textures) {
        FlushTexture(member);
    }
}

BUILTIN_FUNCTION(F_TexturePrefetch)
{
    Script_ReturnReal(result, -1.0);
    if (args[0].Kind() != KIND_STRING) {
        const int32_t id = KVGetInt32(args, 0);
        PrefetchTexture(id);
        // Looked up again after the prefetch, because the helper returns no record and the group
        // to refresh is known only from the record. A missing or shared record refreshes nothing.
        const CTexture* record = OwnedRecord(GR_Texture_Find(id));
        if (record != nullptr) {
            TextureLoadManager_RefreshGroupState(record->group);
        }
        return;
    }
    int32_t index = -1;
    const TextureGroupInfo* group =
        NamedGroupOrReport(args, "texture_prefetch(): Texture group %s not found\n", &index);
    if (group == nullptr) {
        return;
    }
    for (int32_t member : group->textures) {
        PrefetchTexture(member);
    }
    // Refreshed once after the whole loop, so the group's state is worked out with every member
    // already requested.
    TextureLoadManager_RefreshGroupState(index);
}

BUILTIN_FUNCTION(F_TextureIsReady)
{
    // Zero stands until readiness is proved, so an unknown group also answers 0.
    Script_ReturnReal(result, 0.0);
    if (args[0].Kind() != KIND_STRING) {
        Script_ReturnReal(result, TextureReady(KVGetInt32(args, 0)) ? 1.0 : 0.0);
        return;
    }
    int32_t index = -1;
    const TextureGroupInfo* group =
        NamedGroupOrReport(args, "texture_is_ready(): Texture group %s not found\n", &index);
    if (group == nullptr) {
        return;
    }
    // One member that is not ready settles the answer: with three members and the second not
    // ready, the third is never tested and 0 stays. A group with no textures passes the loop and
    // answers 1.
    for (int32_t member : group->textures) {
        if (!TextureReady(member)) {
            return;
        }
    }
    Script_ReturnReal(result, 1.0);
}

BUILTIN_FUNCTION(F_TextureGroupGetTextures)
{
    ReturnMemberList(result, argc, args, "texturegroup_get_textures", &TextureGroupInfo::textures);
}

BUILTIN_FUNCTION(F_TextureGroupGetSprites)
{
    ReturnMemberList(result, argc, args, "texturegroup_get_sprites", &TextureGroupInfo::sprites);
}

BUILTIN_FUNCTION(F_TextureGroupGetFonts)
{
    ReturnMemberList(result, argc, args, "texturegroup_get_fonts", &TextureGroupInfo::fonts);
}

BUILTIN_FUNCTION(F_TextureGroupGetTilesets)
{
    ReturnMemberList(result, argc, args, "texturegroup_get_tilesets", &TextureGroupInfo::tilesets);
}

BUILTIN_FUNCTION(F_TextureGroupGetNames)
{
    // Walked from the last group, so the names land in group order.
    std::vector<const char*> names;
    // Each name goes in at the front, which undoes the backward walk. With groups 0 and 2 in use
    // and 1 not, the list is first {2}, then {0, 2}.
    for (int32_t i = TextureGroup_Count() - 1; i >= 0; --i) {
        const TextureGroupInfo* group = TextureGroup_Get(i);
        if (group != nullptr && group->inUse != 0) {
            // Only a pointer into the group's own string is kept, so the groups must not change
            // before the array is returned below.
            names.insert(names.begin(), group->name.c_str());
        }
    }
    if (!names.empty()) {
        Script_ReturnStringArray(result, names.data(), static_cast<int32_t>(names.size()));
    }
}

BUILTIN_FUNCTION(F_TextureGroupExists)
{
    int32_t index = -1;
    // A non-string argument answers false just like an unknown name, and neither prints to the
    // console.
    Script_ReturnBool(result, GroupOfArgument(args, 0, &index) != nullptr);
}

BUILTIN_FUNCTION(F_TextureGroupGetStatus)
{
    Script_ReturnReal(result, kRefused);
    if (args[0].Kind() != KIND_STRING) {
        return;
    }
    int32_t index = -1;
    if (NamedGroupOrReport(args, "texturegroup_get_status(): Texture group %s not found\n", &index) == nullptr) {
        return;
    }
    const int32_t status = TextureGroup_GetStatus(index);
    // The group was found by name, yet its status can still come back as missing; the refusal
    // value then stays instead of that status being handed to the script.
    if (status == TEXTURE_GROUP_MISSING) {
        DebugConsole->Output("texturegroup_get_status(): Texture group %s status can't be determined\n",
                             KVGetString(args, 0));
        return;
    }
    Script_ReturnReal(result, static_cast<double>(status));
}

BUILTIN_FUNCTION(F_TextureGroupLoad)
{
    Script_ReturnReal(result, kRefused);
    TextureLoadManager* manager = TextureLoadManager_Get();
    // The count is tested first, so the short circuit keeps args[0] from being read when no
    // argument was passed.
    if (argc < 1 || args[0].Kind() != KIND_STRING || manager == nullptr) {
        return;
    }
    int32_t index = -1;
    if (NamedGroupOrReport(args, "texturegroup_load(): Texture group \"%s\" not found\n", &index) == nullptr) {
        return;
    }
    // Prefetching is on unless the script passes a second argument that is false.
    const bool prefetch = argc >= 2 ? KVGetBool(args, 1) : true;
    // The async setting is read at each call, so a change applies from the next load. Zero is
    // answered only if the manager accepts the group; otherwise -1 stays.
    if (manager->LoadGroup(index, prefetch, TextureLoadManager_Settings().async)) {
        Script_ReturnReal(result, 0.0);
    }
}

BUILTIN_FUNCTION(F_TextureGroupUnload)
{
    Script_ReturnReal(result, kRefused);
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (args[0].Kind() != KIND_STRING || manager == nullptr) {
        return;
    }
    int32_t index = -1;
    if (NamedGroupOrReport(args, "texturegroup_unload(): Texture group %s not found\n", &index) == nullptr) {
        return;
    }
    // As with loading, 0 replaces the refusal only when the manager reports success.
    if (manager->UnloadGroup(index)) {
        Script_ReturnReal(result, 0.0);
    }
}

BUILTIN_FUNCTION(F_TextureGroupSetMode)
{
    Script_ReturnReal(result, -1.0);
    TextureLoadSettings& settings = TextureLoadManager_Settings();
    // The argument is stored inverted: passing true sets autoload to false. Each of the three
    // arguments is applied only if present, so a call with one argument leaves the debug and
    // sprite settings alone.
    if (argc >= 1) {
        settings.autoload = !KVGetBool(args, 0);
    }
    if (argc >= 2) {
        settings.debug = KVGetBool(args, 1);
        uint32_t& flags = g_DebugOverlayState.flags;
        // Turning debug on sets both the open bit and the window bit. Turning it off clears the
        // window bit alone, so an overlay that was open for other windows stays open.
        flags = settings.debug ? (flags | kOverlayTextureGroupBits) : (flags & ~DEBUG_OVERLAY_TEXTURE_GROUPS_WINDOW);
    }
    if (argc >= 3) {
        int32_t sprite = KVGetInt32(args, 2);
        // An id that names no sprite is reported and replaced by -1 before it is stored, so a
        // stale id never becomes the default.
        if (!Sprite_Exists(sprite)) {
            DebugConsole->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                                 sprite);
            sprite = -1;
        }
        Sprite_SetDefault(sprite);
    }
}
