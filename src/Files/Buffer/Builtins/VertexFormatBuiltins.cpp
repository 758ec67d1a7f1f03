// The vertex-format built-ins: the builder of one format at a time, deletion, queries.
#include "Files/Buffer/Builtins/VertexBufferBuiltins.h"
#include "Files/Graphics/Device/VertexFormat.h"

#include "Files/Code/Script.h"

#include <array>

namespace {

// The format table keeps the builder, so its test reset also drops a half-built format.
VertexFormatBuilder& g_Builder = VertexFormat_Builder();

// Adds one element for a built-in named name; false (with the error raised) when it cannot.
void AddFixed(const char* name, uint32_t type, uint32_t usage)
{
    // The missing format is tested before the bit. After F_End nextBit is 0 as well, and testing
    // it first would report too many elements instead of a format not yet started.
    if (g_Builder.open == nullptr) {
        VM_Error("%s(): haven't started a new format.", name);
        return;
    }
    if (g_Builder.nextBit == 0) {
        VM_Error("%s(): Too many elements", name);
        return;
    }
    // Each element gets a bit of its own: 1 for the first, 2 for the second, 4 for the third.
    // After the 32nd element the bit is shifted out and nextBit becomes 0, which the test above
    // takes as full.
    VertexFormat_AddElement(g_Builder.open, type, usage, g_Builder.nextBit);
    g_Builder.nextBit <<= 1;
}

BUILTIN_FUNCTION(F_Begin)
{
    // The result is -1 on every path, success included. The id of a format is only known at F_End.
    Script_ReturnReal(result, -1);
    if (argc != 0) {
        VM_Error("vertex_format_begin(): Illegal argument count");
        return;
    }
    // The builder holds a single open format, so a second begin is refused; replacing the pointer
    // would lose the unfinished format and its elements.
    if (g_Builder.open != nullptr) {
        VM_Error("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    g_Builder.open = new VertexFormat();
    // Must be nonzero before the first adder runs, since AddFixed reads 0 as a full format.
    g_Builder.nextBit = 1;
}

BUILTIN_FUNCTION(F_AddPosition)
{
    AddFixed("vertex_format_add_position", 2, kUsagePosition);
}

BUILTIN_FUNCTION(F_AddPosition3d)
{
    AddFixed("vertex_format_add_position_3d", 3, kUsagePosition);
}

BUILTIN_FUNCTION(F_AddColour)
{
    AddFixed("vertex_format_add_colour", 5, kUsageColour);
}

BUILTIN_FUNCTION(F_AddNormal)
{
    AddFixed("vertex_format_add_normal", 3, kUsageNormal);
}

BUILTIN_FUNCTION(F_AddTexcoord)
{
    AddFixed("vertex_format_add_textcoord", 2, kUsageTexcoord);
}

// Highest usage code a custom element may carry.
constexpr int32_t kMaxUsage = 14;

BUILTIN_FUNCTION(F_AddCustom)
{
    const int32_t type = KVGetInt32(args, 0);
    int32_t usage = KVGetInt32(args, 1);
    // Both codes are checked while still signed, so a negative argument is refused here and cannot
    // turn into a large unsigned code in the casts below.
    if (type < 1 || type > 6) {
        VM_Error("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > kMaxUsage) {
        VM_Error("vertex_format_add_custom(): illegal usage");
        return;
    }
    // Usages 5 and 6 are further texture coordinates.
    if (usage == 5 || usage == 6) usage = static_cast<int32_t>(kUsageTexcoord);
    // The open format and the element limit are checked like the fixed adders: without them a
    // missing format was dereferenced and a 33rd element took bit 0.
    AddFixed("vertex_format_add_custom", static_cast<uint32_t>(type), static_cast<uint32_t>(usage));
}

BUILTIN_FUNCTION(F_End)
{
    if (g_Builder.open == nullptr) {
        VM_Error("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    // The open format is handed to the table and the builder forgets its pointer, so later adders
    // cannot change a finished format and F_Begin may start the next one. Without an open format
    // the function returns early and leaves the result as it came in.
    const uint32_t id = VertexFormat_Insert(g_Builder.open);
    g_Builder.open = nullptr;
    g_Builder.nextBit = 0;
    RValue_SetRef(&result, kRefVertexFormat, static_cast<int32_t>(id));
}

BUILTIN_FUNCTION(F_Delete)
{
    VertexFormat_Delete(static_cast<uint32_t>(KVGetRefIndex(args, 0, kRefVertexFormat, false)));
}

BUILTIN_FUNCTION(F_Exists)
{
    const int32_t id = KVGetRefIndex(args, 0, kRefVertexFormat, true);
    // An id without a format in the table makes the lookup return null, which is reported as
    // false, not as an error.
    Script_ReturnBool(result, VertexFormat_Find(static_cast<uint32_t>(id)) != nullptr);
}

BUILTIN_FUNCTION(F_GetInfo)
{
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(KVGetRefIndex(args, 0, kRefVertexFormat, false)));
    // An unknown id leaves the result as it came in.
    if (format == nullptr) return;
    KVObjectBase* info = Script_ReturnNewStruct(result);
    info->AddInt("stride", format->stride);
    info->AddInt("num_elements", format->elementCount);
    RValue elements = {};
    Script_ReturnNewArray(elements, format->elementCount);
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const VertexElement& e = format->elements[i];
        RValue item = {};
        KVObjectBase* s = Script_ReturnNewStruct(item);
        s->AddInt("usage", e.usage);
        s->AddInt("type", e.type);
        // The size is worked out from the type code, while the offset is the one stored in the
        // element.
        s->AddInt("size", VertexFormat_GetTypeSize(e.type));
        s->AddInt("offset", e.offset);
        Script_ArrayPush(elements, item);
        RValue_Free(&item);
    }
    // The array is attached only once the loop has filled it, and the local value is released
    // after that.
    info->AddValue("elements", &elements);
    RValue_Free(&elements);
}

// Each entry gives the script name, the handler and the number of arguments the handler reads.
// Spelling variants share one handler, so their errors carry the one name written in that handler.
constexpr auto kVertexFormatFamily = std::to_array<BuiltinEntry>({
    {"vertex_format_begin", F_Begin, 0},
    {"vertex_format_add_position", F_AddPosition, 0},
    {"vertex_format_add_position_3d", F_AddPosition3d, 0},
    {"vertex_format_add_colour", F_AddColour, 0},
    {"vertex_format_add_color", F_AddColour, 0},
    {"vertex_format_add_normal", F_AddNormal, 0},
    {"vertex_format_add_textcoord", F_AddTexcoord, 0},
    {"vertex_format_add_texcoord", F_AddTexcoord, 0},
    {"vertex_format_add_custom", F_AddCustom, 2},
    {"vertex_format_end", F_End, 0},
    {"vertex_format_delete", F_Delete, 1},
    {"vertex_format_get_info", F_GetInfo, 1},
    {"vertex_format_exists", F_Exists, 1},
});

}  // namespace

void VertexFormat_RegisterBuiltins()
{
    Function_AddTable(kVertexFormatFamily);
}
