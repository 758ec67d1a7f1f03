// Folder trees, renames, name splitters, the temporary and cache folders, and the allow lists they join.
#include "Files/Platform/PlatformPaths.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Support/WideText.h"
#include "Harness/ScratchFolder.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Runs the folder, rename, name-splitting and allow-list helpers on the real file system, beneath
// a scratch folder that serves as the temporary path. The splitters return memory the caller must
// free, so their results pass through a helper that copies the text, frees the original and
// returns the copy; it needs a non-null pointer, and a missing part therefore has to come back as
// an empty string. Folders, allow lists and the game name are process-wide, so the fixture clears
// them around the tests.
std::string Take(char* text)
{
    std::string copy = text;
    MEMORY_FREE(text);
    return copy;
}

class FileMTest : public testing::Test {
protected:
    // Remembered folders are dropped before the temporary path is redirected, so any folder
    // created later lies under m_temp.
    void SetUp() override
    {
        Support_ResetFolders();
        FileAllowList_Reset();
        Support_SetTempPathForTest(m_temp.Path().c_str());
    }
    // This runs before m_temp is destroyed, so the path override does not outlive the folder
    // object it came from. The game name is emptied because one test expects to start without a
    // name.
    void TearDown() override
    {
        Support_ResetFolders();
        Support_SetTempPathForTest(nullptr);
        FileAllowList_Reset();
        Win32_SetGameName("", false);
    }

    ScratchFolder m_temp{"temp"};
};

TEST_F(FileMTest, TreesAreCreatedWithTheirParentsAndRefusedWhenTheyCannotEnd)
{
    // Four missing levels joined by both kinds of separator, so each level has to be created and
    // both separators recognised.
    const std::string deep = m_temp / "a\\b/c\\d";
    EXPECT_TRUE(Support_CreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(Support_DirectoryExists(deep.c_str()));
    EXPECT_TRUE(Support_CreateDirectoryTree(deep.c_str()));  // an existing tree is fine
    // The last component is taken as a file name: x and y are created, and file.txt must not
    // become a folder.
    File_CreateParentDirectories((m_temp / "x\\y\\file.txt").c_str());
    EXPECT_TRUE(Support_DirectoryExists((m_temp / "x\\y").c_str()));
    EXPECT_FALSE(Support_DirectoryExists((m_temp / "x\\y\\file.txt").c_str()));

    EXPECT_FALSE(Support_CreateDirectoryTree(""));
    EXPECT_FALSE(Support_CreateDirectoryTree(nullptr));
    // The name alone has SUPPORT_PATH_MAX characters, so with the scratch path in front it is over
    // the limit.
    EXPECT_FALSE(Support_CreateDirectoryTree((m_temp.Path() + std::string(SUPPORT_PATH_MAX, 'p')).c_str()));
    // A parent that never exists and never shrinks (an unknown drive) ends instead of climbing for ever.
    EXPECT_FALSE(Support_CreateDirectoryTree("Q:\\no\\such\\drive"));
    ASSERT_TRUE(m_temp.WriteFile("plain", "file"));
    // An ordinary file stands where a parent folder would be needed, so the tree cannot be made.
    EXPECT_FALSE(Support_CreateDirectoryTree((m_temp / "plain\\below").c_str()));
}

TEST_F(FileMTest, TreeRemovalDeletesReadOnlyFiles)
{
    const std::string tree = m_temp / "tree";
    ASSERT_TRUE(Support_CreateDirectoryTree((tree + "\\sub\\deeper").c_str()));
    ASSERT_TRUE(m_temp.WriteFile("tree\\sub\\locked.txt", "x"));
    ASSERT_TRUE(m_temp.WriteFile("tree\\top.txt", "y"));
    // DeleteFileW refuses a file with this attribute, so the removal has to deal with the
    // attribute before it can empty the folder.
    SetFileAttributesW(WideText_FromUTF8((tree + "\\sub\\locked.txt").c_str()).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Support_RemoveDirectoryTree(WideText_FromUTF8(tree.c_str()).c_str()));
    EXPECT_FALSE(ScratchFolder::Exists(tree));
    // A missing tree is reported as a failure, unlike creating a tree that already exists.
    EXPECT_FALSE(Support_RemoveDirectoryTree(WideText_FromUTF8((m_temp / "missing").c_str()).c_str()));
}

TEST_F(FileMTest, TreeRemovalNeverReachesThroughALink)
{
    // This folder lies apart from the tree being removed. Its file shows whether a removal
    // followed a link out of the tree.
    ScratchFolder outside("outside");
    ASSERT_TRUE(outside.WriteFile("keep.txt", "precious"));
    struct Case {
        const char* link;
        bool insideTree;  // the link is an entry of the tree, or the tree's own path
        bool toFolder;
    };
    const Case cases[] = {{"tree\\folder-link", true, true}, {"tree\\file-link", true, false}, {"top-link", false, true}};
    for (const Case& c : cases) {
        const std::string tree = m_temp / "tree";
        ASSERT_TRUE(Support_CreateDirectoryTree(tree.c_str()));
        ASSERT_TRUE(ScratchFolder_MakeLink(m_temp / c.link, c.toFolder ? outside.Path() : outside / "keep.txt"));
        // The first two cases remove the tree that contains the link. The third passes the link
        // itself as the path to remove, so the starting path must be checked as well as the
        // entries below it.
        const std::string removed = c.insideTree ? tree : m_temp / c.link;
        const bool done = Support_RemoveDirectoryTree(WideText_FromUTF8(removed.c_str()).c_str());
        // Where the system cannot take a link off without following it (Wine), the removal stops.
        EXPECT_EQ(done, !ScratchFolder::Exists(m_temp / c.link)) << c.link;
        EXPECT_EQ(ScratchFolder::ReadFile(outside / "keep.txt"), "precious") << c.link;
        // A link that is still there is taken off before the clean-up, so that deleting the tree
        // does not meet a way into the outside folder.
        if (!done) {
            ScratchFolder_RemoveLink(m_temp / c.link);
        }
        ScratchFolder_DeleteTree(tree);
    }
}

TEST_F(FileMTest, RenameNeverReplacesAFile)
{
    ASSERT_TRUE(m_temp.WriteFile("a.txt", "A"));
    ASSERT_TRUE(m_temp.WriteFile("b.txt", "B"));
    // The target exists, so the rename fails and must leave both files alone: b.txt keeps its
    // text, and a.txt is still there for the next rename.
    EXPECT_EQ(Support_RenameFile((m_temp / "a.txt").c_str(), (m_temp / "b.txt").c_str()), -1);
    EXPECT_EQ(ScratchFolder::ReadFile(m_temp / "b.txt"), "B");
    EXPECT_EQ(Support_RenameFile((m_temp / "a.txt").c_str(), (m_temp / "c.txt").c_str()), 0);
    EXPECT_EQ(ScratchFolder::ReadFile(m_temp / "c.txt"), "A");
    EXPECT_EQ(Support_RenameFile((m_temp / "gone.txt").c_str(), (m_temp / "d.txt").c_str()), -1);
}

TEST_F(FileMTest, NameSplitters)
{
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
        const char* drive;
    };
    // The extension runs from the last dot and includes it, so x.tar.gz gives .gz, and it is empty
    // without a dot. A network path's drive is its server and share together. The last row checks
    // that names outside ASCII are split at the right place.
    const Case cases[] = {
        {"C:\\games\\save.dat", "save.dat", ".dat", "C:"},
        {"dir/sub/file", "file", "", ""},
        {"\\\\server\\share\\x.tar.gz", "x.tar.gz", ".gz", "\\\\server\\share"},
        {"plain", "plain", "", ""},
        {"d:\u00e9t\u00e9/n\u00e9.t\u00e9", "n\u00e9.t\u00e9", ".t\u00e9", "d:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(File_GetName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(File_GetExtension(c.path)), c.extension) << c.path;
        EXPECT_EQ(Take(File_GetDrive(c.path)), c.drive) << c.path;
    }
}

TEST_F(FileMTest, TemporaryFoldersDifferWithinOneSecondAndJoinBothAllowLists)
{
    // The name has to be set first, because the folder's name begins with it.
    Win32_SetGameName("Game", false);
    Support_CreateTempDirectory();
    const std::string first = Support_GetTempDirectory();
    // This forgets the first folder without deleting it, so the next creation finds that name
    // taken and must choose another. The folder's allow-list entries stay too, as the loop below
    // checks for both folders.
    Support_ResetFolders();
    Support_CreateTempDirectory();
    const std::string second = Support_GetTempDirectory();
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second}) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the folder begins with the prefix.
        EXPECT_EQ(folder.rfind(m_temp / "Game.", 0), 0u) << folder;
        // Callers append file names directly, and the closing separator keeps the allow-list
        // prefix from matching a sibling folder whose name merely starts the same way.
        EXPECT_EQ(folder.back(), '\\');
        EXPECT_TRUE(Support_DirectoryExists(folder.c_str()));
        EXPECT_TRUE(FileAllowList_MatchesPrefix(FileAllowList_Read(), (folder + "f.txt").c_str()));
        EXPECT_TRUE(FileAllowList_MatchesPrefix(FileAllowList_Write(), (folder + "f.txt").c_str()));
    }
    // Gives the folder some content, since Windows does not remove a folder that is not empty and
    // the deletion must therefore clear it first.
    EXPECT_TRUE(CreateDirectoryW(WideText_FromUTF8((second + "inside").c_str()).c_str(), nullptr));
    Support_DeleteTempDirectory();
    EXPECT_FALSE(Support_DirectoryExists(second.c_str()));
    EXPECT_EQ(Support_GetTempDirectory(), nullptr);
}

TEST_F(FileMTest, GameNamesFromTheDataFileStayOneFolderUnderTheTemporaryPath)
{
    EXPECT_EQ(Support_GetCacheDirectory(), nullptr);  // no game name yet
    // Used as they are, these names would climb out of the temporary path or add further levels to
    // it.
    for (const char* hostile : {"..", "..\\..\\evil", "a/b:c"}) {
        // Without this, the folders remembered for the previous name would be returned again.
        Support_ResetFolders();
        Win32_SetGameName(hostile, false);
        Support_CreateTempDirectory();
        const char* cache = Support_GetCacheDirectory();
        ASSERT_NE(cache, nullptr) << hostile;
        ASSERT_NE(Support_GetTempDirectory(), nullptr) << hostile;
        for (const std::string& folder : {std::string(cache), std::string(Support_GetTempDirectory())}) {
            const std::string inside = folder.substr(m_temp.Path().size());
            EXPECT_EQ(folder.rfind(m_temp.Path(), 0), 0u) << hostile;
            EXPECT_EQ(inside.find_first_of("\\/"), inside.size() - 1) << folder;  // one component
            EXPECT_NE(inside.substr(0, 3), "..\\") << folder;
        }
        EXPECT_STREQ(Support_GetCacheDirectory(), cache);  // the same folder afterwards
        Support_DeleteTempDirectory();
    }
}

TEST(FileAllowListTest, PrefixEntriesMatchByCharacterAndExactEntriesIgnoreCase)
{
    // A local list, so the matching rules are tested without touching the process-wide lists.
    FileAllowList list;
    FileAllowList_Add(&list, "C:\\Allowed\\", true);
    FileAllowList_Add(&list, "D:\\Pick\\\u00c9t\u00e9.txt", false);
    FileAllowList_Add(&list, "", true);  // an empty prefix allows nothing
    struct Case {
        const char* path;
        bool prefix;
        bool contains;
    };
    // Contains accepts a path that either kind of entry covers, while MatchesPrefix looks at
    // prefix entries only. C:\Allowed lacks the entry's closing separator and so matches neither,
    // and the .bak row shows that an exact entry must match the whole path.
    const Case cases[] = {
        {"C:\\Allowed\\x.txt", true, true},
        {"C:\\Allowed\\", true, true},
        {"C:\\Allowed", false, false},
        {"c:\\allowed\\x.txt", false, false},  // prefixes compare exactly
        {"d:\\pick\\\u00e9T\u00c9.TXT", false, true},
        {"D:\\Pick\\\u00c9t\u00e9.txt.bak", false, false},
        {"E:\\other", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileAllowList_MatchesPrefix(&list, c.path), c.prefix) << c.path;
        EXPECT_EQ(FileAllowList_Contains(&list, c.path), c.contains) << c.path;
    }
    FileAllowList_Reset();
    // Lists made by hand are freed by hand.
    while (list.head != nullptr) {
        // The link is read before its entry is freed. The path is a separate allocation, so it
        // goes before the entry that points to it.
        FileAllowEntry* next = list.head->next;
        MEMORY_FREE(list.head->path);
        MEMORY_FREE(list.head);
        list.head = next;
    }
}

}  // namespace
