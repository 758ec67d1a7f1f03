// The asset lookup and asset tag built-ins: names, references and types of assets, their tags, and assets by tag.
#include "Files/Builtins/AssetBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Tags/TagManager.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Bit 24 of a reference's tag marks the asset families.
constexpr uint32_t kAssetTagBit = 0x01000000;
// The asset type sits in the low byte of an asset tag.
constexpr uint32_t kAssetTypeMask = 0xFF;

uint32_t RefTag(const RValue& value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32);
}

bool IsAssetRef(const RValue& value)
{
    return value.Kind() == KIND_REF && (RefTag(value) & kAssetTagBit) != 0;
}

// The asset named by a built-in's arguments: its index and type, or false when the built-in must stop.
struct TagTarget {
    int32_t index = -1;
    int32_t type = ASSET_TYPE_NONE;
};

// The argument counts a tag built-in accepts: the base count, or one more with the type.
struct TagCall {
    const char* name;
    int baseCount;
};

// Checks the count and resolves the asset (by name, reference, or number plus type).
bool ResolveTagTarget(const TagCall& call, int argc, RValue* args, TagTarget& target)
{
    if (argc != call.baseCount && argc != call.baseCount + 1) {
        VM_Error("%s() - wrong number of arguments", call.name);
        return false;
    }
    const bool hasType = argc == call.baseCount + 1;
    const RValue* typeArg = hasType ? &args[call.baseCount] : nullptr;
    const uint32_t kind = args[0].Kind();
    if (kind != KIND_STRING && kind != KIND_REF) {
        if (!hasType) {
            // Stops here even when the report returns: there is no type argument to read.
            VM_Error("%s() - asset type argument is required for numeric asset indexes", call.name);
            return false;
        }
        target.index = KVGetInt32(args, 0);
        target.type = KVGetInt32(args, call.baseCount);
        return true;
    }
    target.index = kind == KIND_STRING ? Asset_FindByName(KVGetString(args, 0), &target.type)
                                       : Asset_FromRef(args[0], &target.type);
    if (target.index < 0) {
        target.type = ASSET_TYPE_NONE;
        return true;
    }
    if (typeArg != nullptr) {
        const int32_t given = KVGetInt32(args, call.baseCount);
        if (given != target.type) {
            const char* assetName = Asset_GetName(target.index, target.type);
            VM_Error("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", call.name,
                     assetName != nullptr ? assetName : "", Asset_TypeName(target.type), Asset_TypeName(given));
            return false;
        }
    }
    return true;
}

// A type outside the table or an index past the key's 24 bits would share another asset's key: such
// an asset is answered as one without tags.
bool HasOwnKey(const TagTarget& target)
{
    return target.type >= 0 && target.type <= ASSET_TYPE_LAST && target.index >= 0 &&
           target.index <= kTagAssetIndexLimit;
}

// The shared body of the four built-ins that take tags: result 0, then op's answer.
void TagOperation(RValue& result, int argc, RValue* args, const TagCall& call, const char* reportName,
                  bool (*op)(const TagTarget&, const char** texts, int32_t n))
{
    Script_ReturnReal(result, 0.0);
    TagTarget target;
    if (!ResolveTagTarget(call, argc, args, target)) {
        return;
    }
    std::vector<const char*> texts;
    if (!AssetTags_ReadTagsArgument(args, 1, reportName, texts) || !HasOwnKey(target)) {
        return;
    }
    const bool answer = op(target, texts.data(), static_cast<int32_t>(texts.size()));
    Script_ReturnReal(result, answer ? 1.0 : 0.0);
}

bool AddOp(const TagTarget& t, const char** texts, int32_t n)
{
    return TagManager_AddTags(t.index, t.type, texts, n);
}

bool RemoveOp(const TagTarget& t, const char** texts, int32_t n)
{
    return TagManager_RemoveTags(t.index, t.type, texts, n);
}

bool HasAllOp(const TagTarget& t, const char** texts, int32_t n)
{
    return TagManager_HasTags(t.index, t.type, texts, n, true);
}

bool HasAnyOp(const TagTarget& t, const char** texts, int32_t n)
{
    return TagManager_HasTags(t.index, t.type, texts, n, false);
}

// One name for both has forms in the console reports.
constexpr const char* kHasReportName = "asset_has_tag";

}  // namespace

bool AssetTags_ReadTagsArgument(RValue* args, int argIndex, const char* name, std::vector<const char*>& texts)
{
    const RValue& value = args[argIndex];
    if (value.Kind() == KIND_STRING) {
        texts.push_back(KVGetString(args, argIndex));
        return true;
    }
    if (value.Kind() == KIND_ARRAY && value.arr != nullptr && value.arr->elements != nullptr) {
        for (int32_t i = 0; i < value.arr->length; ++i) {
            if (value.arr->elements[i].Kind() == KIND_STRING) {
                texts.push_back(KVGetString(value.arr->elements, i));
            }
        }
        return true;
    }
    if (value.Kind() == KIND_ARRAY) {
        DebugConsole->Output("%s: array parameter %d invalid\n", name, argIndex + 1);
    } else {
        DebugConsole->Output("%s: parameter %d should be string or array of strings\n", name, argIndex + 1);
    }
    return false;
}

BUILTIN_FUNCTION(F_AssetGetIndex)
{
    Script_ReturnReal(result, -1.0);
    if (args[0].Kind() == KIND_REF) {
        if (IsAssetRef(args[0])) {
            Script_ReturnReal(result, static_cast<double>(static_cast<uint32_t>(args[0].i64)));
        }
        return;
    }
    Asset_GetIndexFromName(KVGetString(args, 0), result);
}

BUILTIN_FUNCTION(F_AssetGetType)
{
    Script_ReturnReal(result, -1.0);
    if (args[0].Kind() == KIND_REF) {
        if (IsAssetRef(args[0])) {
            Script_ReturnReal(result, static_cast<double>(RefTag(args[0]) & kAssetTypeMask));
        }
        return;
    }
    int32_t type = ASSET_TYPE_NONE;
    if (Asset_FindByName(KVGetString(args, 0), &type) >= 0) {
        Script_ReturnReal(result, static_cast<double>(type));
    }
}

void Asset_ReturnRefArray(RValue& result, uint32_t tag, const std::vector<int32_t>& ids)
{
    const auto count = static_cast<int32_t>(ids.size());
    RefArray* array = Script_ReturnNewArray(result, count);
    if (array == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        array->elements[i] = RValue_MakeRef(tag, ids[static_cast<size_t>(i)]);
    }
    array->length = count;
}

BUILTIN_FUNCTION(F_AssetGetIds)
{
    const int32_t type = KVGetInt32(args, 0);
    std::vector<int32_t> ids;
    Asset_CollectIds(type, ids);
    Asset_ReturnRefArray(result, Asset_RefTag(type), ids);
}

BUILTIN_FUNCTION(F_AssetAddTags)
{
    TagOperation(result, argc, args, {"asset_add_tags", 2}, "asset_add_tags", &AddOp);
}

BUILTIN_FUNCTION(F_AssetRemoveTags)
{
    TagOperation(result, argc, args, {"asset_remove_tags", 2}, "asset_remove_tags", &RemoveOp);
}

BUILTIN_FUNCTION(F_AssetHasTags)
{
    TagOperation(result, argc, args, {"asset_has_tags", 2}, kHasReportName, &HasAllOp);
}

BUILTIN_FUNCTION(F_AssetHasAnyTag)
{
    TagOperation(result, argc, args, {"asset_has_any_tag", 2}, kHasReportName, &HasAnyOp);
}

BUILTIN_FUNCTION(F_AssetClearTags)
{
    Script_ReturnReal(result, 0.0);
    TagTarget target;
    if (ResolveTagTarget({"asset_clear_tags", 1}, argc, args, target) && HasOwnKey(target)) {
        Script_ReturnReal(result, TagManager_ClearTags(target.index, target.type) ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_AssetGetTags)
{
    Script_ReturnNewArray(result);
    TagTarget target;
    if (!ResolveTagTarget({"asset_get_tags", 1}, argc, args, target) || !HasOwnKey(target)) {
        return;
    }
    const TagList* list = TagManager_GetAssetTags(target.index, target.type);
    if (list != nullptr && list->count > 0) {
        Script_ReturnStringArray(result, list->tags, list->count);
    }
}

BUILTIN_FUNCTION(F_TagGetAssetIds)
{
    Script_ReturnNewArray(result);
    if (argc != 2) {
        VM_Error("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    std::vector<const char*> texts;
    if (!AssetTags_ReadTagsArgument(args, 0, "tag_get_asset_ids", texts)) {
        return;
    }
    int32_t count = 0;
    TagAssetId* ids =
        TagManager_GetAssetIds(texts.data(), KVGetInt32(args, 1), static_cast<int32_t>(texts.size()), &count);
    RefArray* array = count > 0 ? Script_ReturnNewArray(result, count) : nullptr;
    if (array != nullptr) {
        // Each reference carries its asset's own type, whatever type was asked for.
        for (int32_t i = 0; i < count; ++i) {
            array->elements[i] = RValue_MakeRef(Asset_RefTag(ids[i].type), ids[i].id);
        }
        array->length = count;
    }
    MEMORY_FREE(ids);
}

BUILTIN_FUNCTION(F_TagGetAssets)
{
    Script_ReturnNewArray(result);
    if (argc != 1) {
        VM_Error("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::vector<const char*> texts;
    if (!AssetTags_ReadTagsArgument(args, 0, "tag_get_assets", texts)) {
        return;
    }
    int32_t count = 0;
    const char** names = TagManager_GetAssetNames(texts.data(), static_cast<int32_t>(texts.size()), &count);
    if (count > 0) {
        Script_ReturnStringArray(result, names, count);
    }
    MEMORY_FREE(names);
}
