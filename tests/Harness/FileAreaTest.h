// A scratch bundle folder (the game beside it) and save area, current directory at the bundle: the set-up and a fixture.
#pragma once

#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

// Points the file layer at bundle (the game beside it) and save, and makes bundle the current directory;
// gives the directory it left for FileArea_Leave.
std::wstring FileArea_Enter(const ScratchFolder& bundle, const ScratchFolder& save);
// The same for folder paths (each with a trailing backslash; the save folder need not exist).
std::wstring FileArea_EnterPaths(const std::string& bundle, const std::string& save);
// Goes back to previous and forgets the game and save paths.
void FileArea_Leave(const std::wstring& previous);

class FileAreaTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previousDirectory;
};
