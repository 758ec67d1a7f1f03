// The on-screen virtual keys: the table, the per-frame hit test and the table's saved-game form.
#include "Files/IO/VirtualKeys.h"

#include <initializer_list>

#include "Files/Buffer/BufferFields.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/PointHelpers.h"
#include "Files/IO/PointerTable.h"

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
// Bit n: record n was hit at the previous update.
uint32_t g_VirtualKeyHits = 0;

bool InUse(const VirtualKeyRecord& record)
{
    return (record.flags & VIRTUAL_KEY_IN_USE) != 0;
}

uint32_t HitMask()
{
    uint32_t hits = 0;
    const PointerSlot* slots = PointerTable_GetPrevious();
    for (int slot = 0; slot < POINTER_SLOTS; ++slot) {
        if ((slots[slot].state & POINTER_IN_USE) == 0) {
            continue;
        }
        float guiX = 0.0f;
        float guiY = 0.0f;
        GUI_WindowToGUI(static_cast<float>(slots[slot].x), static_cast<float>(slots[slot].y), &guiX, &guiY);
        const int32_t gx = static_cast<int32_t>(guiX);
        const int32_t gy = static_cast<int32_t>(guiY);
        for (int32_t n = 0; n < VIRTUAL_KEY_HIT_RECORDS; ++n) {
            const VirtualKeyRecord& r = g_VirtualKeys.records[n];
            if (InUse(r) && r.left <= gx && gx < r.right && r.top <= gy && gy < r.bottom) {
                hits |= 1u << n;
            }
        }
    }
    return hits;
}

void DriveRecord(const VirtualKeyRecord& record, bool hit, bool changed)
{
    if (record.keyCode != 0) {
        // Codes outside the key arrays drive nothing (IO_SetGameKeyFlags ignores them).
        if (hit) {
            IO_SetGameKeyFlags(record.keyCode, true, changed, false);
        } else if (changed) {
            IO_SetGameKeyFlags(record.keyCode, false, false, true);
        }
        return;
    }
    // A button is "pressed" without "down" in its first frame.
    if (hit || changed) {
        IO_OrMouseButtonFlags(record.mouseButton, 0, hit && !changed, hit && changed, !hit && changed);
    }
}

}  // namespace

void VirtualKey_Update()
{
    const uint32_t hits = HitMask();
    const uint32_t changed = hits ^ g_VirtualKeyHits;
    for (int32_t n = 0; n < VIRTUAL_KEY_HIT_RECORDS; ++n) {
        const VirtualKeyRecord& r = g_VirtualKeys.records[n];
        if (InUse(r)) {
            DriveRecord(r, (hits >> n & 1u) != 0, (changed >> n & 1u) != 0);
        }
    }
    g_VirtualKeyHits = hits;
}

void VirtualKey_Init()
{
    VirtualKey_ClearAll();
    g_VirtualKeyHits = 0;
}

int32_t VirtualKey_FindFree()
{
    for (int32_t i = 0; i < g_VirtualKeys.count; ++i) {
        if (g_VirtualKeys.records[i].flags == 0) {
            return i;
        }
    }
    return -1;
}

void VirtualKey_Delete(int32_t index)
{
    if (index >= 0 && index < g_VirtualKeys.count) {
        g_VirtualKeys.records[index].flags = 0;
    }
}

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
        in.S16();  // the saved index: each record keeps its own slot number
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
