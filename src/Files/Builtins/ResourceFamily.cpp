// The resource family of built-ins: the asset identity helpers and the family's table of rows in their fixed order.
#include "Files/Builtins/ResourceFamily.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Code/Script.h"
#include "Files/Font/Font_Main.h"
#include "Files/Builtins/AnimCurveBuiltins.h"
#include "Files/Builtins/AssetBuiltins.h"
#include "Files/Builtins/FontAssetBuiltins.h"
#include "Files/Builtins/LayerEffectBuiltins.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Builtins/ObjectBuiltins.h"
#include "Files/Builtins/PathBuiltins.h"
#include "Files/Builtins/RoomBuiltins.h"
#include "Files/Builtins/RoomInfoBuiltins.h"
#include "Files/Builtins/ScriptBuiltins.h"
#include "Files/Builtins/SequenceBuiltins.h"
#include "Files/Builtins/SpriteBuiltins.h"
#include "Files/Builtins/SpriteResidencyBuiltins.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Builtins/TextureBuiltins.h"
#include "Files/Builtins/TimeLineBuiltins.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Room/Room.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Sequence/SequenceChunks.h"
#include "Files/Shader/CShader.h"
#include "Files/Sound/Audio_Interface.h"
#include "Platform/Console.h"

#include <cstring>

namespace {

// Built-in names with this prefix are internal and never found as assets.
constexpr const char* kInternalPrefix = "@@";

// Finds a built-in for the name search. A refused name gives -1, the same miss value the other
// finders use, so Asset_FindByName simply moves on to the next kind.
int32_t FindBuiltin(const char* name)
{
    // The length limit is the prefix's own, so only the first two characters count: "@@name" is
    // refused, while "@name" goes on to the lookup. A name shorter than the prefix ends the
    // comparison at its terminator.
    if (std::strncmp(name, kInternalPrefix, std::strlen(kInternalPrefix)) == 0) {
        return -1;
    }
    return Function_FindBuiltin(name);
}

// One step of the name search: the finder to ask and the type to report when it hits. A finder
// must answer with a negative number for a miss, because 0 is a valid index. A type may appear in
// more than one step, as scripts do: once for script ids and once for built-ins.
struct AssetSearch {
    // The type handed to the caller on a hit. The built-in step reports the script type as well,
    // so the index alone tells the two apart later.
    int32_t type;
    // Called with a name that is never null, since Asset_FindByName filters null out first.
    int32_t (*find)(const char* name);
};

// The fixed search order: the first kind holding the name decides.
constexpr AssetSearch kSearchOrder[] = {
    {ASSET_TYPE_OBJECT, &Object_FindByName},
    {ASSET_TYPE_SPRITE, &Sprite_Find},
    {ASSET_TYPE_SOUND, &Audio_Find},
    {ASSET_TYPE_TILESET, &Background_Find},
    {ASSET_TYPE_PATH, &Path_Find},
    {ASSET_TYPE_FONT, &Font_Find},
    {ASSET_TYPE_TIMELINE, &TimeLine_FindByName},
    {ASSET_TYPE_SCRIPT, &Script_FindId},
    {ASSET_TYPE_SCRIPT, &FindBuiltin},
    {ASSET_TYPE_ROOM, &Room_FindByName},
    {ASSET_TYPE_SHADER, &Shader_FindByName},
    {ASSET_TYPE_SEQUENCE, &Sequence_Find},
    {ASSET_TYPE_ANIMCURVE, &AnimCurve_Find},
    {ASSET_TYPE_PARTICLE_SYSTEM, &ParticleSystem_FindAsset},
};

// Indexed by type; 12 has no kind.
constexpr const char* kTypeNames[] = {
    "object", "sprite", "sound", "room", "path", "script", "font", "timeline", "shader", "sequence",
    "animation curve", "particle system", "unknown", "tile set",
};
// This checks the number of names, not their order: the last type is 13, so 14 names are needed. A
// new type has to raise ASSET_TYPE_LAST and put its name at the matching position, or
// Asset_TypeName will give the wrong word without any build error.
static_assert(std::size(kTypeNames) == ASSET_TYPE_LAST + 1, "one name per asset type");

// Splits the one index space that scripts and built-ins share under the script type. Ids from the
// script base up are scripts and lower ones are built-in numbers: 100003 asks for a script, 57 for
// the record of built-in 57. Null means that neither exists.
const char* ScriptOrBuiltinName(int32_t index)
{
    // The existence test comes first so that an id with no script behind it gives null and its
    // name is not asked for.
    if (index >= FUNCTION_ID_SCRIPT_BASE) {
        return Script_Exists(index) ? Script_GetName(index) : nullptr;
    }
    // A number that has no record comes back as null and is passed on as a null name.
    const FunctionRecord* record = Function_GetRecord(index);
    return record != nullptr ? record->name : nullptr;
}

// Appends each used slot number in rising order and keeps what ids already holds. Slots may have
// gaps: with a count of 4 and slot 2 empty, it adds 0, 1 and 3.
void CollectSlots(int32_t count, bool (*exists)(int32_t), std::vector<int32_t>& ids)
{
    for (int32_t i = 0; i < count; ++i) {
        if (exists(i)) {
            ids.push_back(i);
        }
    }
}

// Texture ids of this value name no texture.
constexpr uint32_t kNoTextureId = 0xFFFFFFFF;
// Above this level the texture lines also report textures that no group holds.
constexpr int32_t kUngroupedTextureLevel = 1;
// Read only for textures that no group holds. It prints nothing by itself while the messages flag
// is 0.
int32_t g_TextureDebugLevel = 0;
// The main switch of the texture lines: 0 silences them whatever the level is, and any other value
// turns them on.
int32_t g_TextureDebugMessages = 0;

// Prints one line for a texture event. The flag, null and id tests come first, so with messages
// off neither the texture nor the groups are touched. A texture in a group is then reported at any
// level, one without a group only from level 2 up.
void LogTexture(const D3DTexture* texture, const char* event)
{
    // The null test must stay ahead of the id test, which reads through the pointer. The cast
    // makes the comparison unsigned, so an id stored as -1 also matches 0xFFFFFFFF.
    if (g_TextureDebugMessages == 0 || texture == nullptr || static_cast<uint32_t>(texture->textureId) == kNoTextureId) {
        return;
    }
    // The sizes are converted to 32-bit signed integers because the output call takes them through
    // %d, where the argument type has to fit the format.
    const auto width = static_cast<int32_t>(texture->width);
    const auto height = static_cast<int32_t>(texture->height);
    // The group is looked up by texture id, not by pointer, which is why the id that names no
    // texture was turned away above.
    const TextureGroupInfo* group = TextureGroup_FindByTexture(texture->textureId);
    if (group != nullptr) {
        ReleaseConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", event,
                               group->name.c_str(), texture->textureId, width, height);
    } else if (g_TextureDebugLevel > kUngroupedTextureLevel) {
        ReleaseConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", event,
                               texture->textureId, width, height);
    }
}

// Each row gives the name scripts use, the function that runs and the number of arguments, or
// FUNCTION_ANY_ARGUMENTS where the count varies. Position matters: a row inserted in the middle
// changes the number of every row after it. Two names may share one function, as
// sprite_set_cache_size and sprite_set_cache_size_ext do with 2 and 3 arguments, and as both
// spellings of room_set_background_color do.
constexpr BuiltinEntry kResourceFunctions[] = {
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_SpriteSetCacheSize, 2},
    {"sprite_set_cache_size_ext", F_SpriteSetCacheSize, 3},
    {"font_set_cache_size", F_FontSetCacheSize, 2},
    {"sprite_get_tpe", F_SpriteGetTPE, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_add_ext", F_SpriteAddExt, 5},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
    {"sprite_set_speed", F_SpriteSetSpeed, 3},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
    {"sprite_get_speed", F_SpriteGetSpeed, 1},
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2},
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0},
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texturegroup_get_textures", F_TextureGroupGetTextures, 1},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1},
    {"texturegroup_get_names", F_TextureGroupGetNames, 0},
    {"texturegroup_load", F_TextureGroupLoad, FUNCTION_ANY_ARGUMENTS},
    {"texturegroup_unload", F_TextureGroupUnload, 1},
    {"texturegroup_get_status", F_TextureGroupGetStatus, 1},
    {"texturegroup_set_mode", F_TextureGroupSetMode, FUNCTION_ANY_ARGUMENTS},
    {"texturegroup_exists", F_TextureGroupExists, 1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    // It checks its count before reading: called from every script_execute, it takes no padding.
    {"script_execute", F_ScriptExecute, FUNCTION_ANY_ARGUMENTS, true},
    {"script_execute_ext", F_ScriptExecuteExt, FUNCTION_ANY_ARGUMENTS},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_get_name", F_TimeLineGetName, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_get_info", F_RoomGetInfo, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_viewport", F_RoomSetViewport, 7},
    {"room_get_viewport", F_RoomGetViewport, 2},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_get_camera", F_RoomGetCamera, 2},
    {"room_set_camera", F_RoomSetCamera, 3},
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    {"asset_get_ids", F_AssetGetIds, 1},
    {"animcurve_get", F_AnimcurveGet, 1},
    {"animcurve_get_channel", F_AnimcurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"animcurve_create", F_AnimcurveCreate, 0},
    {"animcurve_destroy", F_AnimcurveDestroy, 1},
    {"animcurve_exists", F_AnimcurveExists, 1},
    {"animcurve_channel_new", F_AnimcurveChannelNew, 0},
    {"animcurve_point_new", F_AnimcurvePointNew, 0},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
    {"sequence_keyframedata_new", F_SequenceKeyframeDataNew, 1},
    {"sequence_track_new", F_SequenceTrackNew, 1},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
    {"fx_create", F_FxCreate, 1},
    {"fx_get_name", F_FxGetName, 1},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1},
    {"fx_get_parameter", F_FxGetParameter, 2},
    {"fx_get_parameters", F_FxGetParameters, 1},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1},
    {"fx_set_parameter", F_FxSetParameter, FUNCTION_ANY_ARGUMENTS},
    {"fx_set_parameters", F_FxSetParameters, 2},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2},
    {"layer_set_fx", F_LayerSetFx, 2},
    {"layer_get_fx", F_LayerGetFx, 1},
    {"layer_clear_fx", F_LayerClearFx, 1},
    {"layer_enable_fx", F_LayerEnableFx, 2},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1},
    {"tag_get_asset_ids", F_TagGetAssetIds, 2},
    {"tag_get_assets", F_TagGetAssets, 1},
    {"asset_get_tags", F_AssetGetTags, 1},
    {"asset_add_tags", F_AssetAddTags, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2},
    {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2},
    {"asset_clear_tags", F_AssetClearTags, 1},
};

}  // namespace

// Asks the finders of kSearchOrder one by one and stops at the first hit. If a sprite 4 and a
// sound 2 are both named "door", the object step misses, the sprite step returns 4 with type 1,
// and the sound is never asked. The type is written only on a hit, so a caller has to test the
// index before using it.
int32_t Asset_FindByName(const char* name, int32_t* type)
{
    // A null name counts as not found, which spares each finder its own test.
    if (name == nullptr) {
        return -1;
    }
    for (const AssetSearch& search : kSearchOrder) {
        const int32_t index = search.find(name);
        // Index 0 is a real asset, so the test has to include it.
        if (index >= 0) {
            *type = search.type;
            return index;
        }
    }
    return -1;
}

// The reverse of Asset_FindByName: it needs the type as well, because each kind numbers its assets
// on its own and index 3 can be a sprite and a room at once. Most kinds are tested for existence
// before the name is read.
const char* Asset_GetName(int32_t index, int32_t type)
{
    // Negative indices are the miss value of the searches, so the result of a failed search can be
    // passed in and gives null.
    if (index < 0) {
        return nullptr;
    }
    switch (type) {
    case ASSET_TYPE_OBJECT:
        return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case ASSET_TYPE_SPRITE:
        return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case ASSET_TYPE_SOUND:
        return Audio_SoundExists(index) ? Audio_SoundGetName(index) : nullptr;
    case ASSET_TYPE_ROOM:
        return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_TYPE_PATH:
        // Paths go to their getter with no existence test here, and so do sequences, curves and
        // particle systems below. For these four kinds the null for a missing asset has to come
        // from the getter itself.
        return Path_GetName(index);
    case ASSET_TYPE_SCRIPT:
        // Covers both scripts and built-ins, matching the two script steps of the name search.
        return ScriptOrBuiltinName(index);
    case ASSET_TYPE_FONT:
        return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case ASSET_TYPE_TIMELINE:
        return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    case ASSET_TYPE_SHADER:
        return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
    case ASSET_TYPE_SEQUENCE:
        return Sequence_GetName(index);
    case ASSET_TYPE_ANIMCURVE:
        return AnimCurve_GetName(index);
    case ASSET_TYPE_PARTICLE_SYSTEM:
        return ParticleSystem_GetAssetName(index);
    case ASSET_TYPE_TILESET:
        return Background_Exists(index) ? Background_GetName(index) : nullptr;
    // Reached for type 12 and for numbers outside the known types.
    default:
        return nullptr;
    }
}

// Splits a reference into its two halves: the tag in the upper 32 bits and the index in the lower
// 32. The value 0x0100000300000005 has the tag 0x01000003, so the type is 3, a room, and the index
// is 5.
int32_t Asset_FromRef(const RValue& value, int32_t* type)
{
    // The kind has to be tested before i64 is read, since the bits of a real or a pointer could
    // look like a valid tag.
    if (value.Kind() != KIND_REF) {
        return -1;
    }
    // The conversion to unsigned comes before the shift so that no sign bits are drawn into the
    // tag.
    const uint32_t tag = static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32);
    // References with other tags, such as those of instances, are refused here when they lie
    // outside the asset range. Type 12 lies inside it and is let through, although no asset has
    // it.
    if (tag < Asset_RefTag(ASSET_TYPE_OBJECT) || tag > Asset_RefTag(ASSET_TYPE_LAST)) {
        return -1;
    }
    *type = static_cast<int32_t>(tag - ASSET_REF_TAG_BASE);
    // Keeps the low half and reads it as signed, so a reference made with index -1 gives -1 again.
    // In that case the type has already been written.
    return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
}

const char* Asset_TypeName(int32_t type)
{
    // Both bounds are needed: ASSET_TYPE_NONE is -1 and would otherwise read in front of the
    // table. Type 12 takes the normal path and finds "unknown" in its own row.
    return type >= 0 && type <= ASSET_TYPE_LAST ? kTypeNames[type] : kTypeNames[ASSET_TYPE_UNKNOWN];
}

// Wraps Asset_FindByName for a script result. A room with index 2 comes back as a reference with
// the tag 0x01000003 and the index 2, so the kind travels with the number.
bool Asset_GetIndexFromName(const char* name, RValue& result)
{
    // The miss answer is stored before the search, so the early return below leaves a defined
    // result.
    Script_ReturnReal(result, -1.0);
    int32_t type = ASSET_TYPE_NONE;
    const int32_t index = Asset_FindByName(name, &type);
    if (index < 0) {
        return false;
    }
    // At this point the result holds only the real -1, which owns nothing, so it can be
    // overwritten without being freed.
    result = RValue_MakeRef(Asset_RefTag(type), index);
    return true;
}

// Sends the request to the list function of the kind. An unknown type leaves ids exactly as it was
// passed in.
void Asset_CollectIds(int32_t type, std::vector<int32_t>& ids)
{
    switch (type) {
    case ASSET_TYPE_OBJECT:
        Object_GetIds(ids);
        break;
    case ASSET_TYPE_SPRITE:
        Sprite_ListIndices(ids);
        break;
    case ASSET_TYPE_SOUND:
        Audio_SoundList(ids);
        break;
    case ASSET_TYPE_ROOM:
        Room_GetAssetIds(&ids);
        break;
    case ASSET_TYPE_PATH:
        Path_CollectIds(ids);
        break;
    case ASSET_TYPE_SCRIPT:
        Script_GetIds(ids);
        break;
    case ASSET_TYPE_FONT:
        // Fonts are the one kind listed here by testing slot after slot, with Font_GetCount as the
        // upper limit. Deleted or unused slots are left out by Font_Exists.
        CollectSlots(Font_GetCount(), &Font_Exists, ids);
        break;
    case ASSET_TYPE_TIMELINE:
        TimeLine_GetIds(ids);
        break;
    case ASSET_TYPE_SHADER:
        Shader_ListIndices(&ids);
        break;
    case ASSET_TYPE_SEQUENCE:
        Sequence_ListIds(ids);
        break;
    case ASSET_TYPE_ANIMCURVE:
        AnimCurve_ListIds(ids);
        break;
    case ASSET_TYPE_PARTICLE_SYSTEM:
        ParticleSystem_ListAssetIds(ids);
        break;
    case ASSET_TYPE_TILESET:
        Background_ListIds(ids);
        break;
    default:
        break;
    }
}

// Decides from the kind alone whether the argument can be read as an index, and calls the
// converting read only then. That is how a string or an array ends as -1 without a message.
int32_t Asset_ReadQuietIndex(RValue* args, int index, uint32_t tag)
{
    const uint32_t kind = args[index].Kind();
    // KIND_MASK_NUMERIC has one bit per kind. The test against 32 must come before the shift,
    // because shifting a 32-bit value by 32 or more is undefined in C++. References are tested
    // separately and do not depend on the mask.
    const bool readable = kind == KIND_REF || (kind < 32 && ((1u << kind) & KIND_MASK_NUMERIC) != 0);
    return readable ? KVGetRefIndex(args, index, tag, true) : -1;
}

// To be called while the texture record is still readable, since the line prints its id and size.
void Texture_LogFlushed(const D3DTexture* texture)
{
    LogTexture(texture, "flushed");
}

// Prints under the same conditions as a flush; only the event word differs.
void Texture_LogUnpacked(const D3DTexture* texture)
{
    LogTexture(texture, "unpacked");
}

// Values are stored as given. Levels 0 and 1 act alike in LogTexture; 2 and up add the textures
// without a group.
void Texture_SetDebugLevel(int32_t level)
{
    g_TextureDebugLevel = level;
}

void Texture_SetDebugMessages(int32_t flag)
{
    g_TextureDebugMessages = flag;
}

// The span points at the constant table itself, which lives as long as the program, so it may be
// kept. It shows the same rows in the same order that registration uses.
std::span<const BuiltinEntry> Function_Resource_Table()
{
    return kResourceFunctions;
}

// Does two things that belong together: it adds the rows, then names F_ScriptExecute as the
// function to be treated specially. If another function takes over the script_execute row, the
// second call has to change with it.
void Function_Resource_Register()
{
    Function_AddTable(kResourceFunctions);
    // Its calls of a script from byte code open the script in the caller's frame.
    Script_SetExecuteBuiltin(&F_ScriptExecute);
}
