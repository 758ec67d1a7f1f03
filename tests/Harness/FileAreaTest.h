// A test fixture with a scratch bundle folder (the game beside it) and a scratch save area, current directory at the bundle.
#pragma once

#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

class FileAreaTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previousDirectory;
};
