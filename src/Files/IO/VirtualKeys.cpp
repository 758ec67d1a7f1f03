// The on-screen virtual keys: the table, the per-frame hit test and the table's saved-game form.
#include "Files/IO/VirtualKeys.h"

#include <initializer_list>

#include "Files/Buffer/BufferFields.h"
#include "Files/Graphics/Device/DebugDraw2D.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/PointHelpers.h"
#include "Files/IO/PointerTable.h"
#include "Files/Layer/GUIViewMatrices.h"

namespace {

// Bytes of one saved record: two s16 and ten s32.
constexpr uint32_t kSavedRecordBytes = 2 * 2 + 10 * 4;

// Gives every record its own slot number and leaves all else zero, so each starts out free and
// hidden.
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

// Tests every pointer in use against the first VIRTUAL_KEY_HIT_RECORDS records and collects the
// hits as bits. Several pointers may hold different keys at once, one pointer hits every key that
// overlaps under it, and two pointers on one key still give one bit. The mask has 32 bits, so
// VIRTUAL_KEY_HIT_RECORDS must not exceed 32.
uint32_t HitMask()
{
    uint32_t hits = 0;
    // The per-frame copy is read, so the result depends on PointerTable_TakeSnapshot having been
    // called beforehand.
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
            // Left and top belong to the key, right and bottom do not, so keys sharing an edge
            // never both take the same point. With left 0 and right 64, 63.9 is cut to 63 and
            // hits, while 64 misses.
            if (InUse(r) && r.left <= gx && gx < r.right && r.top <= gy && gy < r.bottom) {
                hits |= 1u << n;
            }
        }
    }
    return hits;
}

// Passes one record's state on as a key or, when keyCode is 0, as a mouse button. A key hit for
// two updates and then let go gives (true, true, false), (true, false, false) and (false, false,
// true). When neither hit nor changed is set, nothing is sent.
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

// Shown keys are opaque white, in front of nothing in particular: depth test is off while they draw.
constexpr uint32_t kKeyColour = 0xFFFFFFFFu;
constexpr float kKeyDepth = 0.5f;
// Two triangles a key.
constexpr int32_t kVerticesPerKey = 6;
// The GUI size of a side the game never set.
constexpr int32_t kGUISizeNotSet = -1;

// VirtualKey_Draw sizes its vertex block from this count, so both must walk the same records and
// test the same flag; otherwise the block would be overrun or partly unfilled.
int32_t ShownCount()
{
    int32_t shown = 0;
    for (int32_t i = 0; i < g_VirtualKeys.count; ++i) {
        shown += (g_VirtualKeys.records[i].flags & VIRTUAL_KEY_SHOWN) != 0 ? 1 : 0;
    }
    return shown;
}

// GUI units to back-buffer pixels: the GUI spans the application surface's rectangle, its bars kept
// equal on both sides.
struct GUIToScreen {
    // Scales are pixels per GUI unit, left and top are pixels. With a 1920 wide back buffer, bars
    // of 240 and a GUI width of 720, scaleX is (1920 - 480) / 720 = 2, and GUI x 100 lands at 440.
    float scaleX, scaleY, left, top;
    float X(int32_t gx) const { return static_cast<float>(gx) * scaleX + left; }
    float Y(int32_t gy) const { return static_cast<float>(gy) * scaleY + top; }
};

// False while a GUI or back-buffer side is 0 (the keys would land at infinity or nowhere).
bool MakeGUIToScreen(GUIToScreen* out)
{
    const GraphicsDevice& device = GR_D3D_Device();
    const int32_t w = device.backBufferWidth;
    const int32_t h = device.backBufferHeight;
    const GUISettings& gui = GUI_GetSettings();
    // An unset side takes the back buffer's size, which gives a scale of 1 when there are no bars.
    const int32_t gw = gui.guiWidth == kGUISizeNotSet ? w : gui.guiWidth;
    const int32_t gh = gui.guiHeight == kGUISizeNotSet ? h : gui.guiHeight;
    if (w == 0 || h == 0 || gw == 0 || gh == 0) {
        return false;
    }
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    Window_GetApplicationSurfaceRect(&left, &top, &right, &bottom);
    out->left = static_cast<float>(left);
    out->top = static_cast<float>(top);
    out->scaleX = static_cast<float>(w - 2 * left) / static_cast<float>(gw);
    out->scaleY = static_cast<float>(h - 2 * top) / static_cast<float>(gh);
    return true;
}

// Fills exactly kVerticesPerKey vertices. The two triangles share the diagonal from top right to
// bottom left, so those two corners are written twice.
void WriteKeyQuad(const VirtualKeyRecord& r, const GUIToScreen& map, VertexTextured* v)
{
    const float x0 = map.X(r.left);
    const float y0 = map.Y(r.top);
    const float x1 = map.X(r.right);
    const float y1 = map.Y(r.bottom);
    v[0] = {0, 0, kKeyColour, x0, y0, kKeyDepth};
    v[1] = {0, 0, kKeyColour, x1, y0, kKeyDepth};
    v[2] = {0, 0, kKeyColour, x0, y1, kKeyDepth};
    v[3] = {0, 0, kKeyColour, x1, y0, kKeyDepth};
    v[4] = {0, 0, kKeyColour, x1, y1, kKeyDepth};
    v[5] = {0, 0, kKeyColour, x0, y1, kKeyDepth};
}

}  // namespace

void VirtualKey_Draw()
{
    const int32_t shown = ShownCount();
    GUIToScreen map{};
    // Both early exits come before DebugView_BeginDraw2D, so a begun 2-D section always reaches
    // its end call, even when no vertices could be allocated.
    if (shown == 0 || !MakeGUIToScreen(&map)) {
        return;
    }
    DebugView_BeginDraw2D();
    // No texture: the batcher binds plain white.
    auto* v = static_cast<VertexTextured*>(
        VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideTextured, shown * kVerticesPerKey));
    if (v != nullptr) {
        for (int32_t i = 0; i < g_VirtualKeys.count; ++i) {
            const VirtualKeyRecord& r = g_VirtualKeys.records[i];
            if ((r.flags & VIRTUAL_KEY_SHOWN) != 0) {
                WriteKeyQuad(r, map, v);
                v += kVerticesPerKey;
            }
        }
    }
    DebugView_EndDraw2D();
}

void VirtualKey_Update()
{
    const uint32_t hits = HitMask();
    // XOR marks the records whose state differs from the last update. With 0101 before and 0110
    // now it gives 0011: record 0 was released, record 1 is newly hit, and record 2 is held
    // without a change.
    const uint32_t changed = hits ^ g_VirtualKeyHits;
    for (int32_t n = 0; n < VIRTUAL_KEY_HIT_RECORDS; ++n) {
        const VirtualKeyRecord& r = g_VirtualKeys.records[n];
        if (InUse(r)) {
            DriveRecord(r, (hits >> n & 1u) != 0, (changed >> n & 1u) != 0);
        }
    }
    // Stored after the comparison, as the state the next update is measured against.
    g_VirtualKeyHits = hits;
}

void VirtualKey_Init()
{
    VirtualKey_ClearAll();
    // With no remembered hits, the first update after this treats every hit as a new press.
    g_VirtualKeyHits = 0;
}

// Free means that no flag at all is set, which is stricter than not being in use. The slot is not
// reserved: the same index comes back until the caller sets its flags.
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
    // An index outside the table is ignored, including the -1 VirtualKey_FindFree gives for a full
    // table. Only the flags are cleared; the rectangle and codes keep their old values.
    if (index >= 0 && index < g_VirtualKeys.count) {
        g_VirtualKeys.records[index].flags = 0;
    }
}

void VirtualKey_ClearAll()
{
    // Walks the whole array rather than count, so records beyond a smaller loaded count are
    // cleared too.
    for (VirtualKeyRecord& record : g_VirtualKeys.records) {
        record.flags = 0;
    }
}

VirtualKeyTable& VirtualKey_GetTable()
{
    // This is the live table, so changes made through the reference apply from the next update or
    // draw.
    return g_VirtualKeys;
}

// Writes the tag, the count and then 44 bytes a record. VirtualKey_ReadSaved takes the fields in
// this same order, so the two must change together, along with kSavedRecordBytes; the two zeros
// hold the places of the reserved values.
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
    // The count is checked before the loop, because it is used to index the fixed record array.
    if (!in.ok || count > VIRTUAL_KEY_COUNT) {
        return false;
    }
    *table = MakeTable();
    table->count = count;
    for (int32_t i = 0; i < count; ++i) {
        VirtualKeyRecord& r = table->records[i];
        // The cast restores flags whose top bit is set: 0x8000 is read as -32768 and becomes
        // 0x8000 again.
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
    // Reading goes into a local table, so data that fails part way leaves the live keys as they
    // were.
    VirtualKeyTable table;
    if (!VirtualKey_ReadSaved(buffer, &table)) {
        return false;
    }
    g_VirtualKeys = table;
    return true;
}
