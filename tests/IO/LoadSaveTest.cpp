// Tests of the file layer: bundle and save-area resolution under the sandbox, and whole-file reads.
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/WideText.h"
#include "Harness/FileAreaTest.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

class LoadSaveTest : public FileAreaTest {
protected:
    static std::string Bundle(const char* name)
    {
        char out[LOADSAVE_PATH_BUFFER];
        return LoadSave_GetBundleFileName(out, sizeof out, name) == 0 ? std::string(out) : "<refused>";
    }
    static std::string Save(const char* name)
    {
        char out[LOADSAVE_PATH_BUFFER];
        return LoadSave_GetSaveFileName(out, sizeof out, name) == 0 ? std::string(out) : "<refused>";
    }
};

TEST_F(LoadSaveTest, RelativeNamesReadFromTheBundleAndWriteToTheSaveArea)
{
    ASSERT_TRUE(m_bundle.WriteFile("level1.txt", "abc"));
    EXPECT_EQ(Bundle("level1.txt"), m_bundle / "level1.txt");
    EXPECT_TRUE(LoadSave_BundleFileExists("level1.txt"));
    EXPECT_EQ(Save("level1.txt"), m_save / "level1.txt");
    EXPECT_FALSE(LoadSave_SaveFileExists("level1.txt"));
    uint32_t size = 0;
    void* block = LoadSave_ReadBundleFile("level1.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(block)), "abc");
    MEMORY_FREE(block);
}

TEST_F(LoadSaveTest, TheSandboxRefusesNamesOutsideItsPlaces)
{
    EXPECT_EQ(Save("C:\\windows\\system32\\tandrel_test.txt"), "<refused>");
    EXPECT_EQ(Save("..\\..\\..\\escape.txt"), "<refused>");
    EXPECT_EQ(Save(std::string(300, 'n').c_str()), "<refused>");
    EXPECT_EQ(Save(""), "<refused>");
    EXPECT_EQ(Bundle("C:\\windows\\win.ini"), "");  // refused bundle names resolve to the empty text
    LoadSave_SetSandboxOff(true);
    EXPECT_EQ(Save("C:\\windows\\system32\\tandrel_test.txt"), "C:\\windows\\system32\\tandrel_test.txt");
    EXPECT_EQ(Bundle("C:\\windows\\win.ini"), "C:\\windows\\win.ini");
}

TEST_F(LoadSaveTest, WholeFileReads)
{
    ASSERT_TRUE(m_bundle.WriteFile("empty.bin", ""));
    uint32_t size = 99;
    auto* block = static_cast<uint8_t*>(LoadSave_ReadBundleFile("empty.bin", &size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(block[0], 0);
    MEMORY_FREE(block);
    EXPECT_EQ(LoadSave_ReadBundleFile("missing.bin", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LoadSave_ReadSaveFile(nullptr, &size), nullptr);
    EXPECT_FALSE(LoadSave_FileExists(m_bundle.Path().c_str()));  // a folder is no file
}

}  // namespace
