// The gamepad family of built-ins: gamepad slots and the mapping database.
#include "Files/IO/Builtins/GamepadFamily.h"

#include "Files/Code/Script.h"
#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/GamepadXInput.h"
#include "Platform/Console.h"

#include <cmath>
#include <string>

namespace {

// Exposes gamepad slots and the mapping database to scripts through one table of handlers. A
// handler typically reads the slot from argument 0, looks up its pad and passes the request on,
// while button and axis codes are first translated for that slot. A slot out of range yields no
// pad, and the handler then answers with a neutral value, a message text or nothing. Pad settings
// live in the CGamepad objects and mappings in a linked database, so the handlers keep no state of
// their own. Registration must run before scripts can reach them through the table.
constexpr const char* kOutOfRange = "device index out of range";
// A colour given to a pad carries this flag above its 24 colour bits.
constexpr uint32_t kColourSetFlag = 1u << 24;
// Masking before adding the flag stops high bits of the script's number from reaching the flag:
// 0xFF123456 becomes 0x123456, then 0x1123456.
constexpr uint32_t kColourBits = 0xFFFFFF;

// Declared ahead of the table, which needs their addresses; the bodies follow after the shared
// helpers.
BUILTIN_FUNCTION(F_GamepadIsSupported);
BUILTIN_FUNCTION(F_GamepadGetDeviceCount);
BUILTIN_FUNCTION(F_GamepadIsConnected);
BUILTIN_FUNCTION(F_GamepadGetDescription);
BUILTIN_FUNCTION(F_GamepadGetButtonThreshold);
BUILTIN_FUNCTION(F_GamepadSetButtonThreshold);
BUILTIN_FUNCTION(F_GamepadGetAxisDeadzone);
BUILTIN_FUNCTION(F_GamepadSetAxisDeadzone);
BUILTIN_FUNCTION(F_GamepadButtonCount);
BUILTIN_FUNCTION(F_GamepadButtonCheck);
BUILTIN_FUNCTION(F_GamepadButtonCheckPressed);
BUILTIN_FUNCTION(F_GamepadButtonCheckReleased);
BUILTIN_FUNCTION(F_GamepadButtonValue);
BUILTIN_FUNCTION(F_GamepadAxisCount);
BUILTIN_FUNCTION(F_GamepadAxisValue);
BUILTIN_FUNCTION(F_GamepadHatValue);
BUILTIN_FUNCTION(F_GamepadHatCount);
BUILTIN_FUNCTION(F_GamepadRemoveMapping);
BUILTIN_FUNCTION(F_GamepadTestMapping);
BUILTIN_FUNCTION(F_GamepadGetMapping);
BUILTIN_FUNCTION(F_GamepadGetGuid);
BUILTIN_FUNCTION(F_GamepadSetVibration);
BUILTIN_FUNCTION(F_GamepadEnumerate);
BUILTIN_FUNCTION(F_GamepadAddMappingFromString);
BUILTIN_FUNCTION(F_GamepadAddMappingFromFile);
BUILTIN_FUNCTION(F_GamepadGetHardwareMappings);
BUILTIN_FUNCTION(F_GamepadSetColour);
BUILTIN_FUNCTION(F_GamepadSetOption);
BUILTIN_FUNCTION(F_GamepadGetOption);

// Each row pairs a script name with its handler and argument count: gamepad_set_vibration has 3,
// and its handler reads arguments 0 to 2. Both spellings of the colour function lead to the same
// handler, so a change there affects both names.
constexpr BuiltinEntry kGamepadBuiltins[] = {
    {"gamepad_is_supported", &F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", &F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", &F_GamepadIsConnected, 1},
    {"gamepad_get_description", &F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", &F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", &F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", &F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", &F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", &F_GamepadButtonCount, 1},
    {"gamepad_button_check", &F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", &F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", &F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", &F_GamepadButtonValue, 2},
    {"gamepad_axis_count", &F_GamepadAxisCount, 1},
    {"gamepad_axis_value", &F_GamepadAxisValue, 2},
    {"gamepad_hat_value", &F_GamepadHatValue, 2},
    {"gamepad_hat_count", &F_GamepadHatCount, 1},
    {"gamepad_remove_mapping", &F_GamepadRemoveMapping, 1},
    {"gamepad_test_mapping", &F_GamepadTestMapping, 2},
    {"gamepad_get_mapping", &F_GamepadGetMapping, 1},
    {"gamepad_get_guid", &F_GamepadGetGuid, 1},
    {"gamepad_set_vibration", &F_GamepadSetVibration, 3},
    {"gamepad_enumerate", &F_GamepadEnumerate, 0},
    {"gamepad_add_hardware_mapping_from_string", &F_GamepadAddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", &F_GamepadAddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", &F_GamepadGetHardwareMappings, 0},
    {"gamepad_set_color", &F_GamepadSetColour, 2},
    {"gamepad_set_colour", &F_GamepadSetColour, 2},
    {"gamepad_set_option", &F_GamepadSetOption, 3},
    {"gamepad_get_option", &F_GamepadGetOption, 2},
};

// The pad of the slot in argument 0, or null for a slot out of range.
CGamepad* SlotPad(RValue* args)
{
    return Gamepad_Get(KVGetInt32(args, 0));
}

// Only warns; the calling handler carries on and still gives its normal answer. The handlers that
// read input or drive a pad call it, while count, description and mapping queries don't.
void WarnIfUnsupported()
{
    if (!Gamepad_IsSupported()) Gamepad_WarnUnsupported();
}

// The shared body of the button tests: 1 / 0 from the test of the translated button.
template <bool (CGamepad::*Test)(int32_t) const>
void ButtonTest(RValue& result, RValue* args)
{
    // Set before the early return, so a slot out of range answers 0 rather than leaving the result
    // unset.
    Script_ReturnReal(result, 0.0);
    WarnIfUnsupported();
    const int32_t slot = KVGetInt32(args, 0);
    CGamepad* pad = Gamepad_Get(slot);
    if (pad == nullptr) return;
    // The test is a member pointer fixed at compile time, so the down, pressed and released
    // built-ins differ only in the template argument. Translation needs the slot number as well as
    // the code, which is why the slot is kept beside the pad.
    const bool down = (pad->*Test)(Gamepad_MapButtonCode(slot, KVGetInt32(args, 1)));
    Script_ReturnReal(result, down ? 1.0 : 0.0);
}

// Stores a unit-range setting of argument 1, or raises message (NaN is refused too).
void SetUnitSetting(RValue* args, float CGamepad::*field, const char* message)
{
    // The slot is checked before the value, so a bad value for a slot out of range is ignored
    // without an error.
    CGamepad* pad = SlotPad(args);
    if (pad == nullptr) return;
    const float value = KVGetFloat(args, 1);
    // Both ends are allowed. The condition is written as a negated range because comparisons with
    // NaN are false; testing for below 0 or above 1 instead would let NaN through to the field.
    if (!(value >= 0.0f && value <= 1.0f)) {
        VM_Error("%s", message);
        return;
    }
    pad->*field = value;
}

// The option name of argument 1 when it is a string.
const char* OptionName(RValue* args)
{
    // Checking the kind first keeps non-string arguments away from KVGetString; callers print an
    // empty name for null.
    return args[1].Kind() == KIND_STRING ? KVGetString(args, 1) : nullptr;
}

BUILTIN_FUNCTION(F_GamepadIsSupported)
{
    Script_ReturnReal(result, Gamepad_IsSupported() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_GamepadGetDeviceCount)
{
    Script_ReturnReal(result, Gamepad_GetCount());
}

BUILTIN_FUNCTION(F_GamepadIsConnected)
{
    CGamepad* pad = SlotPad(args);
    // Being in range and being connected are separate conditions: a pad object can exist for a
    // slot while reporting no connection, and both cases answer 0.
    Script_ReturnReal(result, pad != nullptr && pad->IsConnected() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_GamepadGetDescription)
{
    CGamepad* pad = SlotPad(args);
    Script_ReturnString(result, pad != nullptr ? pad->GetDescription() : "");
}

BUILTIN_FUNCTION(F_GamepadGetButtonThreshold)
{
    CGamepad* pad = SlotPad(args);
    // A slot out of range gives 0, the same answer as a threshold that was set to 0.
    Script_ReturnReal(result, pad != nullptr ? pad->buttonThreshold : 0.0);
}

BUILTIN_FUNCTION(F_GamepadSetButtonThreshold)
{
    // The result is 0 whether the setting is stored, refused or aimed at a slot out of range, so a
    // script must read the threshold back to confirm it.
    Script_ReturnReal(result, 0.0);
    SetUnitSetting(args, &CGamepad::buttonThreshold, "Button threshold is outside the accepted range");
}

BUILTIN_FUNCTION(F_GamepadGetAxisDeadzone)
{
    CGamepad* pad = SlotPad(args);
    Script_ReturnReal(result, pad != nullptr ? pad->axisDeadzone : 0.0);
}

BUILTIN_FUNCTION(F_GamepadSetAxisDeadzone)
{
    Script_ReturnReal(result, 0.0);
    SetUnitSetting(args, &CGamepad::axisDeadzone, "Axis dead zone is outside the accepted range");
}

BUILTIN_FUNCTION(F_GamepadButtonCount)
{
    CGamepad* pad = SlotPad(args);
    // Asks the pad itself, so the number concerns that pad and not the range of codes scripts may
    // pass to the button tests.
    Script_ReturnReal(result, pad != nullptr ? pad->GetButtonCount() : 0);
}

BUILTIN_FUNCTION(F_GamepadButtonCheck)
{
    ButtonTest<&CGamepad::ButtonDown>(result, args);
}

BUILTIN_FUNCTION(F_GamepadButtonCheckPressed)
{
    ButtonTest<&CGamepad::ButtonPressed>(result, args);
}

BUILTIN_FUNCTION(F_GamepadButtonCheckReleased)
{
    ButtonTest<&CGamepad::ButtonReleased>(result, args);
}

BUILTIN_FUNCTION(F_GamepadButtonValue)
{
    Script_ReturnReal(result, 0.0);
    WarnIfUnsupported();
    const int32_t slot = KVGetInt32(args, 0);
    CGamepad* pad = Gamepad_Get(slot);
    if (pad == nullptr) return;
    // Uses the same code translation as the button tests but hands the pad's value through instead
    // of reducing it to 1 or 0.
    Script_ReturnReal(result, pad->GetButtonValue(Gamepad_MapButtonCode(slot, KVGetInt32(args, 1))));
}

BUILTIN_FUNCTION(F_GamepadAxisCount)
{
    CGamepad* pad = SlotPad(args);
    Script_ReturnReal(result, pad != nullptr ? pad->GetAxisCount() : 0);
}

BUILTIN_FUNCTION(F_GamepadAxisValue)
{
    Script_ReturnReal(result, 0.0);
    WarnIfUnsupported();
    const int32_t slot = KVGetInt32(args, 0);
    CGamepad* pad = Gamepad_Get(slot);
    if (pad == nullptr) return;
    // Axis codes have a translation of their own, separate from the button one, and it also
    // depends on the slot.
    Script_ReturnReal(result, pad->GetAxisValue(Gamepad_MapAxisCode(slot, KVGetInt32(args, 1))));
}

BUILTIN_FUNCTION(F_GamepadHatValue)
{
    Script_ReturnReal(result, 0.0);
    WarnIfUnsupported();
    CGamepad* pad = SlotPad(args);
    // The hat index goes to the pad as given; unlike buttons and axes, it has no translation step.
    if (pad != nullptr) Script_ReturnReal(result, pad->GetHatValue(KVGetInt32(args, 1)));
}

BUILTIN_FUNCTION(F_GamepadHatCount)
{
    CGamepad* pad = SlotPad(args);
    Script_ReturnReal(result, pad != nullptr ? pad->GetHatCount() : 0);
}

BUILTIN_FUNCTION(F_GamepadRemoveMapping)
{
    CGamepad* pad = SlotPad(args);
    // Affects this pad's mapping through the pad object and writes no result; the database list
    // isn't touched here.
    if (pad != nullptr) pad->RemoveMapping();
}

BUILTIN_FUNCTION(F_GamepadTestMapping)
{
    CGamepad* pad = SlotPad(args);
    // Hands the text directly to the pad, without the parse and database steps used when adding a
    // mapping from a string.
    if (pad != nullptr) pad->SetMapping(KVGetString(args, 1));
}

BUILTIN_FUNCTION(F_GamepadGetMapping)
{
    CGamepad* pad = SlotPad(args);
    // One string carries three outcomes: the mapping itself, a message for a slot out of range, or
    // "no mapping" when the pad has none to give. Scripts that store the text must tell the
    // messages apart from a real mapping.
    std::string text;
    if (pad == nullptr) {
        text = kOutOfRange;
    } else if (!pad->GetMappingString(&text)) {
        text = "no mapping";
    }
    Script_ReturnString(result, text.c_str());
}

BUILTIN_FUNCTION(F_GamepadGetGuid)
{
    CGamepad* pad = SlotPad(args);
    // The pad may return null for its GUID, which becomes "none"; a slot out of range gives the
    // index message instead.
    const char* guid = pad != nullptr ? pad->GetGUID() : kOutOfRange;
    Script_ReturnString(result, guid != nullptr ? guid : "none");
}

BUILTIN_FUNCTION(F_GamepadSetVibration)
{
    Script_ReturnReal(result, 0.0);
    WarnIfUnsupported();
    CGamepad* pad = SlotPad(args);
    if (pad != nullptr) pad->SetVibration(KVGetFloat(args, 1), KVGetFloat(args, 2));
}

BUILTIN_FUNCTION(F_GamepadEnumerate) {}

BUILTIN_FUNCTION(F_GamepadAddMappingFromString)
{
    const char* text = KVGetString(args, 0);
    // Parsing comes first so that only a line that gave a record is added. A line that fails is
    // reported on the console with its text, and the script gets no error.
    GamepadMapping* record = GamepadMapping_ParseLine(text);
    if (record == nullptr) {
        ReleaseConsole->Output("Unable to parse mapping string - %s\n", text);
        return;
    }
    GamepadMapping_AddToDatabase(record);
}

BUILTIN_FUNCTION(F_GamepadAddMappingFromFile)
{
    Script_ReturnReal(result, GamepadMapping_LoadFile(KVGetString(args, 0)));
}

BUILTIN_FUNCTION(F_GamepadGetHardwareMappings)
{
    std::string text;
    // Walks the list from its head and ends each record with a newline, the last one included, so
    // the text can be split by lines. An empty database gives an empty string.
    for (const GamepadMapping* record = GamepadMapping_Head(); record != nullptr; record = record->next) {
        text.append(GamepadMapping_ToString(record)).append("\n");
    }
    Script_ReturnString(result, text.c_str());
}

BUILTIN_FUNCTION(F_GamepadSetColour)
{
    Script_ReturnReal(result, 0.0);
    WarnIfUnsupported();
    // This platform's pads have no light: the colour (with its flag) goes nowhere.
    [[maybe_unused]] const uint32_t colour = (KVGetUint32(args, 1) & kColourBits) | kColourSetFlag;
}

BUILTIN_FUNCTION(F_GamepadSetOption)
{
    // The answer stays false on each path. The console message appears only for a slot in range,
    // so a bad slot number fails silently.
    Script_ReturnBool(result, false);
    WarnIfUnsupported();
    const int32_t slot = KVGetInt32(args, 0);
    if (Gamepad_Get(slot) == nullptr) return;
    // No back end of this platform defines a pad option.
    const char* name = OptionName(args);
    ReleaseConsole->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

BUILTIN_FUNCTION(F_GamepadGetOption)
{
    // The old value is released before the direct assignment overwrites it, since anything it held
    // would otherwise be lost. Undefined lets a script tell "no such option" from an option whose
    // value is 0 or false.
    RValue_Free(&result);
    result = RValue_MakeUndefined();
    WarnIfUnsupported();
    const int32_t slot = KVGetInt32(args, 0);
    if (Gamepad_Get(slot) == nullptr) return;
    const char* name = OptionName(args);
    ReleaseConsole->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

}  // namespace

void Gamepad_RegisterFunctions()
{
    Function_AddTable(kGamepadBuiltins);
}
