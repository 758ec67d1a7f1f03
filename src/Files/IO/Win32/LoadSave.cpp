// File-access layer on Win32: UTF-8 names opened through the wide-character C runtime.
#include "Files/IO/Win32/LoadSave.h"

#include "Files/Support/WideText.h"

FILE* LoadSave_OpenFileUTF8(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr || *path == 0) {
        return nullptr;
    }
    return _wfopen(WideText_FromUTF8(path).c_str(), WideText_FromUTF8(mode).c_str());
}
