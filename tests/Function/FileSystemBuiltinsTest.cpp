// The file-system built-ins: existence, deletion and renames by place, copies that fail safely, folders, attributes, searches, CSV grids.
#include "FileTestSupport.h"

#include "Files/Base/LoadSave.h"
#include "Files/DS/CDS_Grid.h"
#include "Files/DS/DsStore.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Calls the file-system built-ins by name and compares their answers with what is really on disk.
// The set-up puts one file and one folder in the save area and another pair in the bundle, under
// different names, so a result shows which place was consulted. The tests act through Real, Bool
// and Text, then read the two places back with Saved and Bundled. Real and Bool also fail a result
// of the wrong kind, so the expected numbers check the type as well.
class FileSystemBuiltinsTest : public FileFamilyTest {
protected:
    void SetUp() override
    {
        FileFamilyTest::SetUp();
        ASSERT_TRUE(m_save.WriteFile("saved.txt", "in the save area"));
        ASSERT_TRUE(m_bundle.WriteFile("bundled.txt", "in the bundle"));
        ASSERT_TRUE(CreateDirectoryA((m_save / "folder").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((m_bundle / "bundle-folder").c_str(), nullptr));
    }

    // Every name of a search, in order.
    static std::vector<std::string> Search(const char* mask, int attributes)
    {
        std::vector<std::string> names;
        // An empty name ends the search, so a mask that matches nothing gives an empty list
        // without file_find_next being called.
        for (std::string name = Text("file_find_first", {Str(mask), Num(attributes)}); !name.empty();
             name = Text("file_find_next", {})) {
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(FileSystemBuiltinsTest, ExistenceDeletionAndRenamesByPlace)
{
    struct Case {
        const char* name;
        double exists;
        int deleted;
        const char* savedAfter;  // the save area's file after the delete
    };
    const Case cases[] = {
        {"saved.txt", 1, 1, "<missing>"},
        {"bundled.txt", 1, 0, "<missing>"},  // bundle files are never deleted
        {"folder", 0, 0, ""},                // folders are not files
        {"missing.txt", 0, 0, "<missing>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real("file_exists", {Str(c.name)}), c.exists) << c.name;
        EXPECT_EQ(Bool("file_delete", {Str(c.name)}), c.deleted) << c.name;
        if (std::string(c.savedAfter) != "") {
            EXPECT_EQ(Saved(c.name), c.savedAfter) << c.name;
        }
    }
    // Saved looks only in the save area, so the bundle's copy has to be read separately to show
    // that the refused delete left it alone.
    EXPECT_EQ(Bundled("bundled.txt"), "in the bundle");

    ASSERT_TRUE(m_save.WriteFile("a.txt", "A"));
    ASSERT_TRUE(m_save.WriteFile("b.txt", "B"));
    // The refused rename must leave its source too: the next line renames the same a.txt, and
    // b.txt is read further down to show it still holds B.
    EXPECT_EQ(Bool("file_rename", {Str("a.txt"), Str("b.txt")}), 0);  // an existing target stays
    EXPECT_EQ(Bool("file_rename", {Str("a.txt"), Str("c.txt")}), 1);
    EXPECT_EQ(Saved("a.txt"), "<missing>");
    EXPECT_EQ(Saved("c.txt"), "A");
    EXPECT_EQ(Saved("b.txt"), "B");
    // file_exists finds this file, but a rename does not take it out of the bundle.
    EXPECT_EQ(Bool("file_rename", {Str("bundled.txt"), Str("moved.txt")}), 0);
    EXPECT_EQ(Bundled("bundled.txt"), "in the bundle");
}

TEST_F(FileSystemBuiltinsTest, CopiesGiveZeroOrMinusOneAndNeverLeaveAHalfFile)
{
    // The source is found in the bundle while the copy lands in the save area, and the folder
    // deep, which the set-up does not make, is created on the way.
    EXPECT_EQ(Real("file_copy", {Str("bundled.txt"), Str("deep\\copy.txt")}), 0);
    EXPECT_EQ(Saved("deep\\copy.txt"), "in the bundle");
    EXPECT_EQ(Real("file_copy", {Str("saved.txt"), Str("saved.txt")}), 0);  // onto itself
    EXPECT_EQ(Saved("saved.txt"), "in the save area");

    // The message is compared with the whole console text, so earlier output has to be cleared
    // first.
    m_console.Clear();
    EXPECT_EQ(Real("file_copy", {Str("missing.txt"), Str("x.txt")}), -1);
    EXPECT_EQ(m_console.Text(), "Unable to open source file missing.txt\n");
    EXPECT_EQ(Saved("x.txt"), "<missing>");

    m_console.Clear();
    EXPECT_EQ(Real("file_copy", {Str("saved.txt"), Str("folder")}), -1);  // a folder holds the name
    EXPECT_EQ(m_console.Text(), "Unable to open destination file folder\n");
    EXPECT_NE(GetFileAttributesA((m_save / "folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);  // still a folder

    // The replace fails after the bytes were written: the old destination stays.
    LoadSave_SetBeforeReplaceHookForTest([](const char* temporary) { DeleteFileA(temporary); });
    // The hook deletes the temporary file just before the replace, so there is nothing to put in
    // the destination's place. The result is kept in a variable so that the hook is removed before
    // any check runs.
    const double failed = Real("file_copy", {Str("bundled.txt"), Str("saved.txt")});
    LoadSave_SetBeforeReplaceHookForTest(nullptr);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(Saved("saved.txt"), "in the save area");
}

TEST_F(FileSystemBuiltinsTest, FoldersAreMadeFoundAndDestroyedInTheSaveArea)
{
    struct Case {
        const char* name;
        double exists;
    };
    const Case cases[] = {{"folder", 1}, {"bundle-folder", 1}, {"saved.txt", 0}, {"nothing", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Real("directory_exists", {Str(c.name)}), c.exists) << c.name;
    }
    EXPECT_EQ(Bool("directory_create", {Str("a\\b\\c")}), 1);
    EXPECT_EQ(Real("directory_exists", {Str("a\\b\\c")}), 1);
    // A file at the bottom makes the tree non-empty, so directory_destroy must remove contents and
    // nested folders, not just an empty folder.
    ASSERT_TRUE(m_save.WriteFile("a\\b\\c\\f.txt", "f"));
    Real("directory_destroy", {Str("a")});
    EXPECT_EQ(Real("directory_exists", {Str("a")}), 0);
    Real("directory_destroy", {Str("bundle-folder")});  // only the save area is touched
    EXPECT_TRUE(ScratchFolder::Exists(m_bundle / "bundle-folder"));
    EXPECT_EQ(Bool("directory_create", {Str("C:\\windows\\refused")}), 0);
}

TEST_F(FileSystemBuiltinsTest, AttributesComeFromTheSaveAreaFirstMasked)
{
    ASSERT_TRUE(m_bundle.WriteFile("both.txt", "bundle"));
    ASSERT_TRUE(m_save.WriteFile("both.txt", "save"));
    // Only the bundle's copy is read-only. Asking for bit 1 must then give 0, because the save
    // area's copy answers; the bundle's would give 1.
    ASSERT_TRUE(SetFileAttributesA((m_bundle / "both.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((m_save / "saved.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    struct Case {
        const char* name;
        int asked;
        double attributes;
    };
    // The answer is the file's attributes masked by those asked for: the hidden saved.txt gives 2
    // when asked for 2 and 0 when asked for 1. A missing name gives 0 even when every bit is asked
    // for with -1.
    const Case cases[] = {
        {"folder", 0xFF, 16},    {"bundle-folder", 16, 16}, {"both.txt", 1, 0},  // the save area's copy
        {"saved.txt", 2, 2},     {"saved.txt", 1, 0},       {"missing", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real("file_attributes", {Str(c.name), Num(c.asked)}), c.attributes) << c.name << " " << c.asked;
    }
    // Windows refuses to delete a read-only file, so the attribute is cleared before the fixture
    // is torn down.
    SetFileAttributesA((m_bundle / "both.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileSystemBuiltinsTest, SearchesListBothPlacesOnceWithTheAttributeRules)
{
    ASSERT_TRUE(m_save.WriteFile("shared.dat", "s"));
    ASSERT_TRUE(m_bundle.WriteFile("shared.dat", "b"));
    ASSERT_TRUE(m_bundle.WriteFile("locked.dat", "l"));
    ASSERT_TRUE(SetFileAttributesA((m_bundle / "locked.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char* mask;
        int attributes;
        std::vector<std::string> names;  // sorted
    };
    // Bit 16 adds folders to the ordinary files, while bit 1 narrows the list to read-only files.
    // With 0, folders are left out but the read-only locked.dat is still listed. The file
    // shared.dat is in both places and appears once.
    const Case cases[] = {
        {"*.dat", 0, {"locked.dat", "shared.dat"}},
        {"*", 0, {"bundled.txt", "locked.dat", "saved.txt", "shared.dat"}},
        {"*", 16, {"bundle-folder", "bundled.txt", "folder", "locked.dat", "saved.txt", "shared.dat"}},
        {"*", 1, {"locked.dat"}},
        {"*.none", 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = Search(c.mask, c.attributes);
        // The save area's names come before the bundle's.
        if (c.attributes == 0 && std::string(c.mask) == "*") {
            // The order has to be checked before the sort below destroys it.
            const auto saved = std::find(names.begin(), names.end(), "saved.txt");
            const auto bundled = std::find(names.begin(), names.end(), "bundled.txt");
            EXPECT_LT(saved, bundled);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.mask << " " << c.attributes;
    }
    // Past the last name, and after a close, the next name is empty.
    EXPECT_EQ(Text("file_find_first", {Str("*.dat"), Num(0)}).empty(), false);
    // The mask matches two names: file_find_first took one and this call takes the other, so the
    // next two calls are both past the end.
    Text("file_find_next", {});
    EXPECT_EQ(Text("file_find_next", {}), "");
    EXPECT_EQ(Text("file_find_next", {}), "");
    Text("file_find_first", {Str("*.dat"), Num(0)});
    // One match is still waiting here, so the empty answer that follows comes from the close and
    // not from running out of names.
    Real("file_find_close", {});
    EXPECT_EQ(Text("file_find_next", {}), "");
    SetFileAttributesA((m_bundle / "locked.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileSystemBuiltinsTest, CsvFilesLoadIntoAGridReference)
{
    // A grid reference with index -1 is what load_csv returns when it fails.
    const int64_t none = DS_MakeRef(DS_KIND_GRID, -1).i64;
    ASSERT_TRUE(m_bundle.WriteFile("table.csv", "a,b,c\n1,2,3\n"));
    const Value grid = builtin_test::CallBuiltin("load_csv", {Str("table.csv")});
    ASSERT_EQ(grid.value.Kind(), KIND_REF);
    const auto index = static_cast<int32_t>(grid.value.i64 & 0xFFFFFFFF);
    // The low 32 bits carry the index. Rebuilding the reference from that index and comparing all
    // 64 bits checks the kind as well.
    EXPECT_EQ(grid.value.i64, DS_MakeRef(DS_KIND_GRID, index).i64);
    const CDS_Grid* cells = DS_FindGrid(index);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->Width(), 3);
    // The line break that ends the second line does not start a third row.
    EXPECT_EQ(cells->Height(), 2);
    EXPECT_EQ(builtin_test::CallBuiltin("load_csv", {Str("missing.csv")}).value.i64, none);
    const Value refused = builtin_test::CallBuiltin("load_csv", {Num(3)});
    EXPECT_EQ(m_errors.LastError(), "load_csv - parameter should be a filename");
    EXPECT_EQ(refused.value.i64, none);
    // The loaded grid stays in the store after the test's Value is gone, so it is destroyed here.
    DS_DestroyAll();
}

}  // namespace
