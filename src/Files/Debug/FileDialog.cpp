// FileDialog: the system's open and save dialogs with the scripts' filter notation, returning the chosen path as UTF-8.
#include "Files/Debug/FileDialog.h"

#include "Files/Code/Script.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/WideText.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The name field of the dialog, in UTF-16 units.
constexpr DWORD kNameUnits = 260;
// The save dialog keeps the filter the player typed in this many units.
constexpr DWORD kCustomFilterUnits = 520;
// A default name longer than this is cut (at a character boundary).
constexpr size_t kDefaultNameBytes = 259;
static_assert(sizeof(OPENFILENAMEW) == 152, "the dialog record of this platform");

struct FileDialogState {
    char name[FILE_DIALOG_NAME_BYTES] = {};
    wchar_t wideName[kNameUnits] = {};
    wchar_t customFilter[kCustomFilterUnits] = {};
    FileDialogRunner runner = nullptr;
};

FileDialogState g_Dialog;

bool SystemDialog(OPENFILENAMEW* record, bool save)
{
    return (save ? GetSaveFileNameW(record) : GetOpenFileNameW(record)) != FALSE;
}

// "|" to zeros, two more zeros after the end.
std::wstring DialogFilter(const char* filter)
{
    std::wstring wide = WideText_FromUTF8(filter != nullptr ? filter : "");
    for (wchar_t& c : wide) {
        if (c == L'|') c = L'\0';
    }
    wide.push_back(L'\0');
    wide.push_back(L'\0');
    return wide;
}

// What follows the first "." after the first "|", up to the next "|" or the end of the filter.
std::wstring DefaultExtension(const char* filter)
{
    const char* bar = filter != nullptr ? std::strchr(filter, '|') : nullptr;
    const char* dot = bar != nullptr ? std::strchr(bar + 1, '.') : nullptr;
    if (dot == nullptr) return std::wstring();
    const char* end = std::strchr(dot + 1, '|');
    const std::string extension(dot + 1, end != nullptr ? static_cast<size_t>(end - dot - 1) : std::strlen(dot + 1));
    return WideText_FromUTF8(extension.c_str());
}

// The default name within kDefaultNameBytes, cut before a character it would split.
void StoreDefaultName(const char* defaultName)
{
    std::memset(g_Dialog.name, 0, sizeof g_Dialog.name);
    if (defaultName == nullptr) return;
    size_t length = std::strlen(defaultName);
    if (length > kDefaultNameBytes) {
        length = kDefaultNameBytes;
        while (length > 0 && (static_cast<unsigned char>(defaultName[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(g_Dialog.name, defaultName, length);
}

// The dialog's texts in UTF-16, alive while the dialog runs.
struct WideTexts {
    std::wstring filter;
    std::wstring caption;
    std::wstring directory;
    std::wstring extension;
};

void FillRecord(OPENFILENAMEW& record, const WideTexts& texts, bool hasDirectory, bool hasCaption, bool save)
{
    record.lStructSize = sizeof record;
    record.hInstance = GetModuleHandleW(nullptr);
    record.lpstrFilter = texts.filter.c_str();
    record.lpstrFile = g_Dialog.wideName;
    record.nMaxFile = kNameUnits;
    record.lpstrInitialDir = hasDirectory ? texts.directory.c_str() : nullptr;
    record.lpstrTitle = hasCaption ? texts.caption.c_str() : nullptr;
    if (!save) {
        record.Flags = OFN_FILEMUSTEXIST;
        return;
    }
    record.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    record.lpstrCustomFilter = g_Dialog.customFilter;
    record.nMaxCustFilter = kCustomFilterUnits;
    record.lpstrDefExt = texts.extension.empty() ? nullptr : texts.extension.c_str();
}

const char* RunDialog(const char* filter, const char* defaultName, const char* directory, const char* caption,
                      bool save)
{
    if (Error_IsHeadless() || !Support_AreMessageBoxesEnabled()) return nullptr;
    StoreDefaultName(defaultName);
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    const WideTexts texts{DialogFilter(filter), WideText_FromUTF8(caption != nullptr ? caption : ""),
                          WideText_FromUTF8(directory != nullptr ? directory : ""), DefaultExtension(filter)};
    std::memset(g_Dialog.wideName, 0, sizeof g_Dialog.wideName);
    wcsncpy(g_Dialog.wideName, WideText_FromUTF8(g_Dialog.name).c_str(), kNameUnits - 1);
    OPENFILENAMEW record = {};
    FillRecord(record, texts, directory != nullptr, caption != nullptr, save);
    const bool chosen = Dialog_RunFileDialog(&record, save);
    // The dialog may move the current directory whatever the answer.
    SetCurrentDirectoryW(previous);
    if (!chosen) return nullptr;
    g_Dialog.wideName[kNameUnits - 1] = L'\0';
    const std::string path = WideText_ToUTF8(g_Dialog.wideName);
    std::memset(g_Dialog.name, 0, sizeof g_Dialog.name);
    std::memcpy(g_Dialog.name, path.data(), std::min(path.size(), sizeof g_Dialog.name - 1));
    return g_Dialog.name;
}

}  // namespace

const char* Dialog_GetOpenFileName(const char* filter, const char* defaultName, const char* directory,
                                   const char* caption)
{
    return RunDialog(filter, defaultName, directory, caption, false);
}

const char* Dialog_GetSaveFileName(const char* filter, const char* defaultName, const char* directory,
                                   const char* caption)
{
    return RunDialog(filter, defaultName, directory, caption, true);
}

bool Dialog_RunFileDialog(tagOFNW* record, bool save)
{
    return (g_Dialog.runner != nullptr ? g_Dialog.runner : &SystemDialog)(record, save);
}

FileDialogRunner Dialog_SetFileDialogRunner(FileDialogRunner runner)
{
    const FileDialogRunner previous = g_Dialog.runner != nullptr ? g_Dialog.runner : &SystemDialog;
    g_Dialog.runner = runner;
    return previous;
}
