// GR_D3D_CheckHResult: formats the report of a failed call and records a device loss.
#include "Files/Graphics_API/DirectX11/D3DCheck.h"

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/Console.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The report's size; the system text of an HRESULT is a sentence or two.
constexpr size_t kReportBytes = 1024;
constexpr size_t kLossBytes = 256;
// Counted in wide characters, as FormatMessageW expects, not in bytes.
constexpr size_t kSystemTextChars = 512;

// Returns a pointer into the given string just past its last slash of either kind:
// "Files/Graphics_API/DirectX11/TexturesM" gives "TexturesM". A null name gives an empty string.
const char* UnitName(const char* file)
{
    if (file == nullptr) {
        return "";
    }
    const char* name = file;
    for (const char* p = file; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

}  // namespace

void GR_D3D_Report(const char* text)
{
    Support_MessageBox(text);
}

void GR_D3D_CheckHResult(HRESULT hr, const char* callText, const char* sourceFile, int line)
{
    // Success codes with a meaning, such as DXGI_STATUS_OCCLUDED, are not negative and pass
    // unreported; callers test for them themselves.
    if (hr >= 0 || GR_D3D_Device().deviceLost) {
        return;
    }
    const char* call = callText != nullptr ? callText : "";
    wchar_t systemText[kSystemTextChars] = {};
    // Inserts are ignored because no arguments are passed for placeholders in the system text. A
    // length of 0 means the system has no text for the code, and the shorter report is used.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(hr), 0, systemText, kSystemTextChars, nullptr);
    char report[kReportBytes];
    if (length > 0) {
        snprintf(report, sizeof(report), "Win32 function failed: HRESULT: 0x%x - %ls\n\nCall: %s at line %d in file %s",
                 static_cast<unsigned>(hr), systemText, call, line, UnitName(sourceFile));
    } else {
        snprintf(report, sizeof(report), "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                 static_cast<unsigned>(hr), call, line, UnitName(sourceFile));
    }
    if (hr == DXGI_ERROR_DEVICE_REMOVED) {
        // Set before anything is shown, so that calls failing later on the same device stay quiet.
        // GR_D3D_CreateDevice clears it.
        GR_D3D_Device().deviceLost = 1;
        HRESULT reason = GR_D3D_Device().device != nullptr ? GR_D3D_Device().device->GetDeviceRemovedReason() : hr;
        char loss[kLossBytes];
        snprintf(loss, sizeof(loss), "\nDevice lost - reason: 0x%x\n", static_cast<unsigned>(reason));
        // strncat adds its terminator beyond the count, hence the 1 taken off the space left.
        strncat(report, loss, sizeof(report) - strlen(report) - 1);
        // When the reason merely repeats the removal, the report goes to the console without a
        // message box; a more specific reason is shown like other failures.
        if (reason == DXGI_ERROR_DEVICE_REMOVED) {
            ErrorConsole->Output("%s", report);
            return;
        }
    }
    GR_D3D_Report(report);
}
