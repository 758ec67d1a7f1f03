// The scratch bundle and save-area fixture of the file-layer and buffer tests.
#include "Harness/FileAreaTest.h"

#include "Files/Base/LoadSave.h"
#include "Files/Support/WideText.h"

#include <windows.h>

// Switches the file layer and the process's current directory to a test's folders and back. The
// directory returned on entry must be handed to the leaving call, which the fixture does through
// its member.
std::wstring FileArea_Enter(const ScratchFolder& bundle, const ScratchFolder& save)
{
    return FileArea_EnterPaths(bundle.Path(), save.Path());
}

std::wstring FileArea_EnterPaths(const std::string& bundle, const std::string& save)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    LoadSave_Reset();
    // The name is appended directly, hence the trailing backslash that bundle needs.
    LoadSave_SetGamePath((bundle + "game.win").c_str());
    LoadSave_SetSavePrefix(save.c_str());
    SetCurrentDirectoryW(WideText_FromUTF8(bundle.c_str()).c_str());
    return current;
}

void FileArea_Leave(const std::wstring& previous)
{
    // Windows will not remove a process's current directory, so the bundle is left first.
    SetCurrentDirectoryW(previous.c_str());
    LoadSave_Reset();
}

void FileAreaTest::SetUp()
{
    m_previousDirectory = FileArea_Enter(m_bundle, m_save);
}

void FileAreaTest::TearDown()
{
    FileArea_Leave(m_previousDirectory);
}
