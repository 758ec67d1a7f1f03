// The operating-system variables.
#include "Files/BuiltinVariables/OSVariables.h"

#include <windows.h>

#include "Files/BuiltinVariables/VariableAccessors.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Platform/OSInfo.h"

namespace {

// os_device and os_browser on a desktop: no device kind, no browser.
constexpr double OS_NOT_APPLICABLE = -1.0;

VARIABLE_GETTER(GV_OsType)
{
    // The answer is fixed when the program is built; nothing is asked of the system at run time.
    RValue_SetReal(out, OS_TYPE_WINDOWS);
    return true;
}

VARIABLE_GETTER(GV_OsDevice)
{
    // Device and browser share the -1 answer, so a script cannot tell the two apart by value.
    RValue_SetReal(out, OS_NOT_APPLICABLE);
    return true;
}

VARIABLE_GETTER(GV_OsVersion)
{
    RValue_SetReal(out, Platform_GetOSVersion());
    return true;
}

VARIABLE_GETTER(GV_OsBrowser)
{
    RValue_SetReal(out, OS_NOT_APPLICABLE);
    return true;
}

VARIABLE_GETTER(GV_BrowserWidth)
{
    // Asked of the window at each read and not kept here, so a resize shows up the next time a
    // script looks.
    RValue_SetReal(out, Window_GetClientWidth());
    return true;
}

VARIABLE_GETTER(GV_BrowserHeight)
{
    RValue_SetReal(out, Window_GetClientHeight());
    return true;
}

}  // namespace

// The last argument of each call is the setter. Passing nullptr there is what makes these names
// read-only, so a writable one would need its own setter function.
void Variable_RegisterOSVariables()
{
    Variable_BuiltIn_Add("os_type", &GV_OsType, nullptr);
    Variable_BuiltIn_Add("os_device", &GV_OsDevice, nullptr);
    Variable_BuiltIn_Add("os_version", &GV_OsVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", &GV_OsBrowser, nullptr);
    Variable_BuiltIn_Add("browser_width", &GV_BrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", &GV_BrowserHeight, nullptr);
}
