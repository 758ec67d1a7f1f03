// The gamepad slot table, script code translation, mapping evaluation and the connection events.
#include "Files/IO/GamepadSlots.h"

#include "Files/DS/DsStore.h"
#include "Files/IO/CGamepad.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <algorithm>
#include <vector>

namespace {

// Maps slot numbers to pads, translates script codes into button and axis indices, and evaluates
// mapping records against raw readings. The slot number picks the translation: slots below
// GAMEPAD_XINPUT_SLOTS use the XInput tables, the rest the DirectInput layout, so one code can
// give two indices. Gamepad_SetCount has to size the table before Gamepad_SetSlot can fill it. The
// mapping evaluation does not touch the table; it works only from the record and arrays it is
// given.
std::vector<CGamepad*> g_Slots;

// XInput button bits of the codes 32769..32784, in code order.
constexpr int32_t kXInputButtons[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
// XInput axes of the codes 32785..32788: the vertical sticks inverted, so positive is down.
constexpr int32_t kXInputAxes[] = {0, GAMEPAD_AXIS_INVERTED | 1, 2, GAMEPAD_AXIS_INVERTED | 3};
// The mapped DirectInput layout: 16 standard buttons, then guide and the extras from button 16.
constexpr int32_t kDInputExtraFirst = 16;
constexpr int32_t kNoButton = -1;

bool IsXInputSlot(int32_t slot)
{
    return slot < GAMEPAD_XINPUT_SLOTS;
}

// The three entries of a stick input (positive half, negative half, full key), or none.
bool StickEntries(int32_t input, int32_t keys[3])
{
    if (input != GAMEPAD_KEY_LEFTX && input != GAMEPAD_KEY_LEFTY && input != GAMEPAD_KEY_RIGHTX &&
        input != GAMEPAD_KEY_RIGHTY) {
        return false;
    }
    // This relies on the key table placing the two halves right after the full key: input 16 gives
    // 17, 18 and 16. For other inputs keys is left alone, and the caller counts on that.
    keys[0] = input + 1;
    keys[1] = input + 2;
    keys[2] = input;
    return true;
}

bool IsStickKey(int32_t key)
{
    return key == GAMEPAD_KEY_LEFTX || key == GAMEPAD_KEY_LEFTY || key == GAMEPAD_KEY_RIGHTX ||
           key == GAMEPAD_KEY_RIGHTY;
}

// The level 0..1 an entry gives from its source; false when it contributes nothing.
bool EntryLevel(const GamepadMappingEntry& entry, const float* axes, int32_t axisCount, const float* buttons,
                int32_t buttonCount, const int32_t* hats, int32_t hatCount, float* level)
{
    switch (entry.kind) {
        case GAMEPAD_MAP_UNMAPPED:
            return false;
        case GAMEPAD_MAP_AXIS: {
            // A record may name an axis the device does not have; such an entry is skipped.
            if (entry.index < 0 || entry.index >= axisCount) return false;
            float w = axes[entry.index];
            // Inversion comes before the half is chosen, so "+a2~" with a raw -0.75 becomes 0.75
            // and counts as the positive half.
            if (entry.flags & GAMEPAD_MAP_INVERTED) w = -w;
            if (entry.flags & GAMEPAD_MAP_POSITIVE) {
                *level = w;
                return w >= 0.0f;
            }
            if (entry.flags & GAMEPAD_MAP_NEGATIVE) {
                *level = -w;
                return w <= 0.0f;
            }
            *level = (w + 1.0f) / 2.0f;
            // A whole axis is rescaled from -1..1 to 0..1, so a centred axis gives 0.5; readings
            // outside that range contribute nothing.
            return w >= -1.0f && w <= 1.0f;
        }
        case GAMEPAD_MAP_BUTTON:
            if (entry.index < 0 || entry.index >= buttonCount) return false;
            *level = buttons[entry.index];
            return true;
        case GAMEPAD_MAP_HAT:
            // One shared bit is enough: a hat reading of 3 against mask 1 gives the full level.
            if (entry.index < 0 || entry.index >= hatCount) return false;
            *level = (hats[entry.index] & entry.hatMask) != 0 ? 1.0f : 0.0f;
            return true;
        default:
            ErrorConsole->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", entry.kind);
            return false;
    }
}

}  // namespace

void Gamepad_SetCount(int32_t count)
{
    ReleaseConsole->Output("Attempting to set gamepadcount to %d\n", count);
    SUPPORT_ASSERT(count >= 0);
    // Growing adds empty slots; shrinking drops the pointers at the end without deleting the pads.
    g_Slots.resize(static_cast<size_t>(count), nullptr);
}

int32_t Gamepad_GetCount()
{
    return static_cast<int32_t>(g_Slots.size());
}

CGamepad* Gamepad_Get(int32_t slot)
{
    return slot >= 0 && slot < Gamepad_GetCount() ? g_Slots[static_cast<size_t>(slot)] : nullptr;
}

void Gamepad_SetSlot(int32_t slot, CGamepad* pad)
{
    SUPPORT_ASSERT(slot >= 0 && slot < Gamepad_GetCount());
    g_Slots[static_cast<size_t>(slot)] = pad;
}

int32_t Gamepad_SlotOf(const CGamepad* pad)
{
    // Searching for null gives the first empty slot, if there is one.
    const auto found = std::find(g_Slots.begin(), g_Slots.end(), pad);
    return found == g_Slots.end() ? -1 : static_cast<int32_t>(found - g_Slots.begin());
}

int32_t Gamepad_MapButtonCode(int32_t slot, int32_t code)
{
    // Codes below 32768 are already raw indices and pass through for both kinds of slot.
    if (code < 32768) return code;
    const bool standard = code >= GAMEPAD_CODE_FIRST && code <= GAMEPAD_CODE_LAST_BUTTON;
    if (IsXInputSlot(slot)) {
        // Code 32769 is the first table row, bit 12, on an XInput slot, but button 0 on a
        // DirectInput slot.
        return standard ? kXInputButtons[code - GAMEPAD_CODE_FIRST] : kNoButton;
    }
    if (standard) return code - GAMEPAD_CODE_FIRST;
    if (code >= GAMEPAD_CODE_FIRST_EXTRA && code <= GAMEPAD_CODE_LAST_EXTRA) {
        return kDInputExtraFirst + code - GAMEPAD_CODE_FIRST_EXTRA;
    }
    return code;
}

int32_t Gamepad_MapAxisCode(int32_t slot, int32_t code)
{
    if (code < 32768) return code;
    const bool stick = code >= GAMEPAD_CODE_FIRST_AXIS && code <= GAMEPAD_CODE_LAST_AXIS;
    if (IsXInputSlot(slot)) {
        // The result may carry GAMEPAD_AXIS_INVERTED, as for code 32786, so it is not a plain
        // index until that flag is removed.
        return stick ? kXInputAxes[code - GAMEPAD_CODE_FIRST_AXIS] : 0;
    }
    return stick ? code - GAMEPAD_CODE_FIRST_AXIS : code;
}

void Gamepad_PostConnectionEvent(bool connected, int32_t slot)
{
    const int32_t map = CreateDsMap(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                    "pad_index", static_cast<double>(slot), nullptr);
    Async_PostEvent(map, GAMEPAD_SYSTEM_EVENT);
}

void Gamepad_AnnounceConnected()
{
    for (int32_t slot = 0; slot < Gamepad_GetCount(); ++slot) {
        const CGamepad* pad = g_Slots[static_cast<size_t>(slot)];
        // Empty slots and pads that are not connected are passed over, so no event is posted for
        // them.
        if (pad != nullptr && pad->IsConnected()) {
            Gamepad_PostConnectionEvent(true, slot);
        }
    }
}

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t input, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount)
{
    SUPPORT_ASSERT(mapping != nullptr && input >= 0 && input < GAMEPAD_MAPPING_KEYS);
    int32_t keys[3] = {input, -1, -1};
    const bool stick = StickEntries(input, keys);
    const int32_t keyCount = stick ? 3 : 1;
    // Sticks range over -1..1, every other input over 0..1.
    const float floor = stick ? -1.0f : 0.0f;
    float sum = 0.0f;
    for (int32_t k = 0; k < keyCount; ++k) {
        const int32_t key = keys[k];
        float level = 0.0f;
        if (!EntryLevel(mapping->entries[key], axes, axisCount, buttons, buttonCount, hats, hatCount, &level)) {
            continue;
        }
        const bool negativeHalf = stick && k == 1;
        // Only the full stick key spans both directions; the two halves start from 0 and run to 1
        // or -1.
        const float lo = IsStickKey(key) ? -1.0f : 0.0f;
        const float hi = negativeHalf ? -1.0f : 1.0f;
        // The level is stretched from lo to hi: a negative half at 0.5 adds -0.5, a full stick at
        // 0.75 adds -1 + 2 x 0.75 = 0.5. Opposite halves pressed together cancel out.
        sum += lo + (hi - lo) * level;
    }
    // Several entries can feed one stick, so a sum such as 0.8 + 1.0 has to be cut back to 1.
    return std::clamp(sum, floor, 1.0f);
}
