// The reference-type table, searched in its listed order.
#include "Files/Code/Value/RefType.h"

#include <cstring>

namespace {

// Pairs the name of each reference kind with its tag in one constant table and looks it up in both
// directions. The two lookups scan that table from the top and share no other state. A miss is an
// ordinary result, -1 for a name and "unknown" for a tag.
struct RefTypeEntry {
    const char* name;
    int32_t tag;
};

// Top byte of a tag: 0x01 assets, 0x02 data structures, 0x04 run-time handles, 0x08 engine objects.
constexpr RefTypeEntry kRefTypes[] = {
    {"instance", static_cast<int32_t>(INSTANCE_REF_TAG)},
    {"ds_list", 0x02000001},
    {"ds_map", 0x02000002},
    {"ds_grid", 0x02000004},
    {"ds_queue", 0x02000008},
    {"ds_stack", 0x02000010},
    {"ds_priority", 0x02000020},
    {"object", 0x01000000},
    {"sprite", 0x01000001},
    {"sound", 0x01000002},
    {"room", 0x01000003},
    {"path", 0x01000004},
    {"script", 0x01000005},
    {"font", 0x01000006},
    {"timeline", 0x01000007},
    {"shader", 0x01000008},
    {"sequence", 0x01000009},
    {"animcurve", 0x0100000A},
    {"particle_system_resource", 0x0100000B},
    {"dbgref", 0x04000002},
    {"particle_system_instance", 0x04000004},
    {"particle_emitter", 0x04000008},
    {"particle_type", 0x04000010},
    {"buffer", 0x08000001},
    {"vertex_buffer", 0x08000002},
    {"vertex_format", 0x08000003},
    {"surface", 0x08000004},
    {"time_source", 0x08000005},
    {"layer", 0x08000006},
    {"flexpanel", 0x08000007},
    {"tilemap", 0x0100000C},
    {"tileset", 0x0100000D},
};

// Adding or removing an entry stops the build until this count is changed too.
static_assert(sizeof(kRefTypes) / sizeof(kRefTypes[0]) == 32, "the table has 32 entries");

}  // namespace

int32_t Ref_FindTypeByName(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (const RefTypeEntry& entry : kRefTypes) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.tag;
        }
    }
    // No tag in the table is negative, so -1 can't be mistaken for one.
    return -1;
}

const char* Ref_GetTypeName(int32_t tag)
{
    // Compares the whole tag, as the top byte alone is shared: 0x01000001 is "sprite" and
    // 0x01000002 is "sound".
    for (const RefTypeEntry& entry : kRefTypes) {
        if (entry.tag == tag) {
            return entry.name;
        }
    }
    return "unknown";
}
