// The on-screen virtual keys: the table and its saved-game form (hit tests and drawing come with the virtual-key built-ins).
#include "Files/IO/VirtualKeys.h"

#include <initializer_list>

#include "Files/Buffer/BufferFields.h"

namespace {

// Bytes of one saved record: two s16 and ten s32.
constexpr uint32_t kSavedRecordBytes = 2 * 2 + 10 * 4;

VirtualKeyTable MakeTable()
{
    VirtualKeyTable table{};
    for (int32_t i = 0; i < VIRTUAL_KEY_COUNT; ++i) {
        table.records[i].index = static_cast<uint16_t>(i);
    }
    table.count = VIRTUAL_KEY_COUNT;
    return table;
}

VirtualKeyTable g_VirtualKeys = MakeTable();

}  // namespace

void VirtualKey_Update() {}

void VirtualKey_ClearAll()
{
    for (VirtualKeyRecord& record : g_VirtualKeys.records) {
        record.flags = 0;
    }
}

VirtualKeyTable& VirtualKey_GetTable()
{
    return g_VirtualKeys;
}

void IO_WriteVirtualKeys(IBuffer* buffer)
{
    BufferField_WriteS32(buffer, VIRTUAL_KEY_SAVE_TAG);
    BufferField_WriteS32(buffer, g_VirtualKeys.count);
    for (int32_t i = 0; i < g_VirtualKeys.count; ++i) {
        const VirtualKeyRecord& r = g_VirtualKeys.records[i];
        BufferField_WriteS16(buffer, r.flags);
        BufferField_WriteS16(buffer, r.index);
        for (int32_t value : {r.left, r.top, r.right, r.bottom, r.width, r.height, 0, 0, r.keyCode, r.mouseButton}) {
            BufferField_WriteS32(buffer, value);
        }
    }
}

bool VirtualKey_ReadSaved(IBuffer* buffer, VirtualKeyTable* table)
{
    BufferFieldReader in(buffer);
    if (in.S32() != VIRTUAL_KEY_SAVE_TAG || !in.ok) {
        return false;
    }
    const int32_t count = in.Count(kSavedRecordBytes);
    if (!in.ok || count > VIRTUAL_KEY_COUNT) {
        return false;
    }
    *table = MakeTable();
    table->count = count;
    for (int32_t i = 0; i < count; ++i) {
        VirtualKeyRecord& r = table->records[i];
        r.flags = static_cast<uint16_t>(in.S16());
        r.index = static_cast<uint16_t>(in.S16());
        r.left = in.S32();
        r.top = in.S32();
        r.right = in.S32();
        r.bottom = in.S32();
        r.width = in.S32();
        r.height = in.S32();
        in.S32();  // two reserved values
        in.S32();
        r.keyCode = in.S32();
        r.mouseButton = in.S32();
    }
    return in.ok;
}

bool IO_ReadVirtualKeys(IBuffer* buffer)
{
    VirtualKeyTable table;
    if (!VirtualKey_ReadSaved(buffer, &table)) {
        return false;
    }
    g_VirtualKeys = table;
    return true;
}
