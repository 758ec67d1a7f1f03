// The scratch bundle and save-area fixture of the file-layer and buffer tests.
#include "Harness/FileAreaTest.h"

#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/WideText.h"

#include <windows.h>

void FileAreaTest::SetUp()
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    m_previousDirectory = current;
    LoadSave_Reset();
    LoadSave_SetGamePath((m_bundle / "game.win").c_str());
    LoadSave_SetSavePrefix(m_save.Path().c_str());
    SetCurrentDirectoryW(WideText_FromUTF8(m_bundle.Path().c_str()).c_str());
}

void FileAreaTest::TearDown()
{
    SetCurrentDirectoryW(m_previousDirectory.c_str());
    LoadSave_Reset();
}
