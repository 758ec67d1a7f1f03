// The OS and display built-ins of the platform-service family: configuration, machine information, locale, network, DPI and the GUI size.
#include "Files/Builtins/OSInfoBuiltins.h"

#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Platform/OSInfo.h"
#include "Files/Platform/OSMachine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/WideText.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

// The identifier text of targets that have none; never stored as "udid".
constexpr const char* kNoMachineId = "NOT YET SUPPORTED";
// "udid" holds at most this many characters and the terminator.
constexpr size_t kMachineIdBytes = 2048;
// The connection modes scripts may ask for; all of them ask the same system question here.
constexpr int32_t kLastConnectionMode = 3;

void AddPointer(int32_t map, const char* key, void* pointer)
{
    const RValue value = RValue_MakePtr(pointer);
    DsMapAddValue(map, key, &value);
}

// The adapter and device entries, in the order scripts see them.
int32_t Platform_GetInfoMap()
{
    const int32_t map = CreateDsMap(0);
    const GraphicsDevice& device = GR_D3D_Device();
    const DXGI_ADAPTER_DESC& adapter = device.adapterDesc;
    DsMapAddString(map, "video_adapter_description", WideText_ToUTF8(adapter.Description).c_str());
    DsMapAddDouble(map, "video_adapter_vendorid", adapter.VendorId);
    DsMapAddDouble(map, "video_adapter_deviceid", adapter.DeviceId);
    DsMapAddDouble(map, "video_adapter_subsysid", adapter.SubSysId);
    DsMapAddDouble(map, "video_adapter_revision", adapter.Revision);
    DsMapAddDouble(map, "video_adapter_dedicatedvideomemory", static_cast<double>(adapter.DedicatedVideoMemory));
    DsMapAddDouble(map, "video_adapter_dedicatedsystemmemory", static_cast<double>(adapter.DedicatedSystemMemory));
    DsMapAddDouble(map, "video_adapter_sharedsystemmemory", static_cast<double>(adapter.SharedSystemMemory));
    AddPointer(map, "video_d3d11_device", device.device);
    AddPointer(map, "video_d3d11_context", device.context);
    AddPointer(map, "video_d3d11_swapchain", device.swapChain);
    return map;
}

// The GUI's size along one side: the fixed one, else the application surface's (not while
// maximised), else the window's client area; divided by the scale (0 counts as 1), truncated.
double GuiSide(bool width)
{
    const GUISettings& settings = GUI_GetSettings();
    const ApplicationSurface* app = GR_ApplicationSurface_Get();
    const WindowSettings* window = SharedRunnerBlock_Get();
    int32_t side = width ? settings.guiWidth : settings.guiHeight;
    if (side < 0) {
        const bool fromSurface = !settings.maximise && app->id != kNoApplicationSurface;
        side = fromSurface ? (width ? app->width : app->height) : (width ? window->clientWidth : window->clientHeight);
    }
    float scale = width ? settings.guiScaleX : settings.guiScaleY;
    if (scale == 0.0f) scale = 1.0f;
    return static_cast<double>(static_cast<int32_t>(static_cast<float>(side) / scale));
}

void StoreGuiSettings(const GUISettings& settings)
{
    GUI_SetSettings(settings);
    if (GUI_IsReady()) GUI_UpdateViewBounds();
}

}  // namespace

BUILTIN_FUNCTION(F_OsGetConfig)
{
    const char* name = GameHeader_Get().configName;
    RValue_SetString(&result, name != nullptr ? name : "Default");
}

BUILTIN_FUNCTION(F_OsGetInfo)
{
    DsMutexGuard lock;
    const int32_t map = Platform_GetInfoMap();
    char* id = OS_GetMachineGuid();
    if (id != nullptr && std::strcmp(id, kNoMachineId) != 0) {
        char text[kMachineIdBytes];
        std::snprintf(text, sizeof text, "%s", id);
        DsMapAddString(map, "udid", text);
    }
    if (id != nullptr) MEMORY_FREE(id);
    DsMapAddDouble(map, "is64bit", 1.0);
    const RValue reference = DS_MakeRef(DS_KIND_MAP, map);
    RValue_Set(&result, &reference);
}

BUILTIN_FUNCTION(F_OsGetLanguage)
{
    RValue_SetString(&result, Platform_GetLanguage());
}

BUILTIN_FUNCTION(F_OsGetRegion)
{
    RValue_SetString(&result, Platform_GetRegion());
}

BUILTIN_FUNCTION(F_OsIsNetworkConnected)
{
    const int32_t mode = argc > 0 ? KVGetInt32(args, 0) : 1;
    if (mode < 0 || mode > kLastConnectionMode) {
        VM_Error("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
        RValue_SetBool(&result, false);
        return;
    }
    RValue_SetBool(&result, Platform_IsNetworkConnected());
}

BUILTIN_FUNCTION(F_DisplayGetDpiX)
{
    RValue_SetReal(&result, Display_GetDPIX());
}

BUILTIN_FUNCTION(F_DisplayGetDpiY)
{
    RValue_SetReal(&result, Display_GetDPIY());
}

BUILTIN_FUNCTION(F_DisplaySetGuiSize)
{
    GUISettings settings;
    settings.guiWidth = KVGetInt32(args, 0);
    settings.guiHeight = KVGetInt32(args, 1);
    StoreGuiSettings(settings);
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_DisplayGetGuiWidth)
{
    RValue_SetReal(&result, GuiSide(true));
}

BUILTIN_FUNCTION(F_DisplayGetGuiHeight)
{
    RValue_SetReal(&result, GuiSide(false));
}

BUILTIN_FUNCTION(F_DisplaySetGuiMaximise)
{
    GUISettings settings;
    settings.maximise = true;
    // (-1, -1) asks for the defaults: scale 1 and no offsets.
    const bool defaults = argc == 2 && KVGetReal(args, 0) == -1.0 && KVGetReal(args, 1) == -1.0;
    if (!defaults) {
        if (argc >= 1) settings.guiScaleX = KVGetFloat(args, 0);
        if (argc >= 2) settings.guiScaleY = KVGetFloat(args, 1);
        if (argc >= 3) settings.guiOffsetX = KVGetFloat(args, 2);
        if (argc >= 4) settings.guiOffsetY = KVGetFloat(args, 3);
    }
    StoreGuiSettings(settings);
}
