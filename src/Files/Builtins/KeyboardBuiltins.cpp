// The keyboard and mouse built-ins of the interaction family: key tests, clears, the key map, the wheel and the window-input switches.
#include "Files/Builtins/KeyboardBuiltins.h"

#include "Files/IO/Builtins/InputBuiltins.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputClear.h"
#include "Files/Code/Script.h"

namespace {

// The wheel built-ins and mouse_clear act on the window's own mouse.
constexpr int MAIN_MOUSE_DEVICE = 0;
// mouse_clear's "every button".
constexpr int MOUSE_BUTTON_ANY = -1;

using KeyFlag = bool (*)(int key);

// Keys 2-255 read their flag; 0 is "none of the 256 has it", 1 "one of them has it"; others none.
bool TestKey(KeyFlag flag, int64_t key)
{
    if (key == KEY_PSEUDO_NONE || key == KEY_PSEUDO_ANY) {
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; ++k) {
            any = flag(k);
        }
        return key == KEY_PSEUDO_ANY ? any : !any;
    }
    return key >= 0 && key < IO_KEY_COUNT && flag(static_cast<int>(key));
}

void SetKeyResult(RValue& result, KeyFlag flag, RValue* args)
{
    RValue_SetReal(&result, TestKey(flag, KVGetInt32(args, 0)) ? 1.0 : 0.0);
}

}  // namespace

BUILTIN_FUNCTION(F_KeyboardCheck) { SetKeyResult(result, &IO_KeyDown, args); }
BUILTIN_FUNCTION(F_KeyboardCheckPressed) { SetKeyResult(result, &IO_KeyPressed, args); }
BUILTIN_FUNCTION(F_KeyboardCheckReleased) { SetKeyResult(result, &IO_KeyReleased, args); }

bool KVC_KeyboardCheck(uint32_t key)
{
    return TestKey(&IO_KeyDown, key);
}

BUILTIN_FUNCTION(F_KeyboardClear)
{
    const int32_t key = KVGetInt32(args, 0);
    VM_DrainMessages();  // messages already queued would set the cleared state again within the step
    IO_ClearKey(key);
}

BUILTIN_FUNCTION(F_MouseClear)
{
    const int32_t button = KVGetInt32(args, 0);
    VM_DrainMessages();  // messages already queued would set the cleared state again within the step
    if (button != MOUSE_BUTTON_ANY) {
        IO_ClearMouseButton(button, MAIN_MOUSE_DEVICE);
        return;
    }
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
        IO_ClearMouseButton(b, MAIN_MOUSE_DEVICE);
    }
}

BUILTIN_FUNCTION(F_IOClear)
{
    VM_DrainMessages();  // messages already queued would set the cleared state again within the step
    IO_Clear();
}

BUILTIN_FUNCTION(F_KeyboardGetMap) { RValue_SetReal(&result, IO_GetKeyMap(KVGetInt32(args, 0))); }

BUILTIN_FUNCTION(F_KeyboardSetMap)
{
    IO_SetKeyMap(KVGetInt32(args, 0), KVGetInt32(args, 1));
}

BUILTIN_FUNCTION(F_KeyboardUnsetMap) { IO_ResetKeyMap(); }

BUILTIN_FUNCTION(F_MouseWheelUp) { RValue_SetReal(&result, IO_MouseWheelUp(MAIN_MOUSE_DEVICE) ? 1.0 : 0.0); }
BUILTIN_FUNCTION(F_MouseWheelDown) { RValue_SetReal(&result, IO_MouseWheelDown(MAIN_MOUSE_DEVICE) ? 1.0 : 0.0); }

BUILTIN_FUNCTION(F_KeyboardVirtualSetPosition)
{
    IO_SetImeCompositionPosition(KVGetInt32(args, 0), KVGetInt32(args, 1));
}

// Registered with no declared arguments: a call without one leaves the switch as it was.
BUILTIN_FUNCTION(F_DeviceMouseDbclickEnable)
{
    if (argc > 0) {
        IO_SetDoubleClickEnabled(KVGetBool(args, 0));
    }
}

// There is no browser page to capture input from.
BUILTIN_FUNCTION(F_BrowserInputCapture) {}
