// Protected maps and CSV grids through real files in a scratch save area and bundle.
#include "DsTestSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/Builtins/DsFamily.h"
#include "Files/DS/CDS_Grid.h"
#include "Files/DS/DsCsv.h"
#include "Files/DS/DsSecureMap.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Harness/FileAreaTest.h"

#include <fstream>
#include <sstream>

// Adds the container functions and an empty store to the scratch file areas of the base class. The
// base is set up first and torn down last, so the areas exist for as long as any container does.
class DsFilesTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        // Empties the function table before registering, so only the container functions are in
        // it, whatever ran before.
        Function_FreeAll();
        DS_RegisterFunctions();
        DS_ResetStoreForTests();
    }
    void TearDown() override
    {
        DS_ResetStoreForTests();
        Function_FreeAll();
        FileAreaTest::TearDown();
    }

    // Reads in binary mode, so the bytes compare exactly on every platform. A file that cannot be
    // opened gives an empty string, the same as an empty file, so check the size where that
    // matters.
    std::string ReadSaved(const char* name) const
    {
        std::ifstream in(m_save.Path() + "/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The grid id must be live, because the result of DS_FindGrid is used unchecked. A cell
    // outside the grid gives a marker text instead.
    static std::string CellText(int32_t grid, int32_t x, int32_t y)
    {
        const RValue* cell = DS_FindGrid(grid)->Cell(x, y);
        return cell != nullptr ? TextOf(*cell) : "<outside>";
    }
};

TEST_F(DsFilesTest, ProtectedMapsRoundTripOnThisMachineOnly)
{
    const int32_t map = DsTest_Create("ds_map_create");
    const int32_t list = DsTest_Create("ds_list_create");
    DsTest_Call("ds_list_add", {Num(list), Num(1), Str("two")});
    DsTest_Call("ds_map_add", {Num(map), Str("name"), Str("value")});
    DsTest_Call("ds_map_add", {Num(map), Str("n"), Num(2.5)});
    DsTest_Call("ds_map_add_list", {Num(map), Str("items"), Num(list)});
    DsTest_Call("ds_map_secure_save", {Num(map), Str("secure.dat")});
    const std::string saved = ReadSaved("secure.dat");
    ASSERT_GT(saved.size(), 80u);
    // The file starts with the 80 characters of the machine tag. The caller owns the returned
    // string and frees it with MEMORY_FREE.
    char* tag = DS_BuildMachineTag();
    EXPECT_EQ(saved.substr(0, 80), tag);
    MEMORY_FREE(tag);

    Owned loaded = DsTest_Call("ds_map_secure_load", {Str("secure.dat")});
    // The load creates a new map and returns a reference to it, with the id in i32. A refused load
    // returns -1 there.
    ASSERT_EQ(loaded.value.Kind(), static_cast<uint32_t>(KIND_REF));
    const int32_t copy = loaded.value.i32;
    ASSERT_GE(copy, 0);
    EXPECT_EQ(TextOf(DsTest_Call("ds_map_find_value", {Num(copy), Str("name")}).value), "value");
    EXPECT_EQ(DsTest_Call("ds_map_find_value", {Num(copy), Str("n")}).value.real, 2.5);
    // The nested list comes back as a marked list, not as a bare number.
    EXPECT_EQ(DsTest_Call("ds_map_is_list", {Num(copy), Str("items")}).value.real, 1.0);

    // Another machine's tag, an altered header and a file too short for one all load as -1.
    std::string altered = saved;
    // Changes one character inside the tag, and the choice between a and b makes sure that it
    // really differs.
    altered[3] = altered[3] == 'a' ? 'b' : 'a';
    for (const std::string& bytes : {altered, saved.substr(0, 40), std::string()}) {
        ASSERT_TRUE(m_save.WriteFile("bad.dat", bytes));
        Owned refused = DsTest_Call("ds_map_secure_load", {Str("bad.dat")});
        EXPECT_EQ(refused.value.i32, -1);
    }
    Owned missing = DsTest_Call("ds_map_secure_load", {Str("absent.dat")});
    EXPECT_EQ(missing.value.i32, -1);
}

TEST_F(DsFilesTest, AMapNestedTooDeepToWriteFailsAndKeepsTheOldFileAndBuffer)
{
    // Maps inside maps, one level beyond what the JSON writer writes.
    const int32_t top = DsTest_Create("ds_map_create");
    int32_t outer = top;
    // The loop hangs one map per level below top, so the chain has kJsonNestingLimit + 1 maps: a
    // limit of 3 would give 4.
    for (int i = 0; i < kJsonNestingLimit; ++i) {
        const int32_t inner = DsTest_Create("ds_map_create");
        DsTest_Call("ds_map_add_map", {Num(outer), Str("m"), Num(inner)});
        outer = inner;
    }
    // Known old content shows that a failed save leaves the file untouched, neither emptied nor
    // half written.
    const std::string before = "the save of an earlier run";
    ASSERT_TRUE(m_save.WriteFile("deep.dat", before));
    const int32_t buffer = Buffer_Create(16, 1, 1);
    ASSERT_GE(buffer, 0);
    ScriptErrorCapture capture;
    DsTest_Call("ds_map_secure_save", {Num(top), Str("deep.dat")});
    EXPECT_EQ(capture.LastError(), "ds_map_secure_save : value nested too deep");
    EXPECT_EQ(ReadSaved("deep.dat"), before);

    capture.Clear();
    // The buffer variant reports failure through a negative result as well as the script error,
    // and the position still at 0 shows that it did not advance.
    EXPECT_LT(DsTest_Call("ds_map_secure_save_buffer", {Num(top), Num(buffer)}).value.real, 0.0);
    EXPECT_EQ(capture.LastError(), "ds_map_secure_save_buffer : value nested too deep");
    EXPECT_EQ(Buffer_Get(buffer)->position, 0);

    // The map one level down is within the limit and saves.
    capture.Clear();
    // Without top the chain has exactly kJsonNestingLimit maps, which pins the limit from both
    // sides: this many save, one more fails.
    const auto second = static_cast<int32_t>(DsTest_Call("ds_map_find_value", {Num(top), Str("m")}).value.real);
    DsTest_Call("ds_map_secure_save", {Num(second), Str("deep.dat")});
    EXPECT_TRUE(capture.Errors().empty());
    EXPECT_NE(ReadSaved("deep.dat"), before);
    Buffer_Delete(buffer);
}

TEST_F(DsFilesTest, CsvFilesBecomeGridsOfStrings)
{
    // The blank line makes no row, so the grid has 2 rows. Inside quotes a comma is text and a
    // doubled quote stands for one, so the last cell reads x,"y".
    ASSERT_TRUE(m_bundle.WriteFile("table.csv", "a,b\r\n\r\n1,\"x,\"\"y\"\"\"\r\n"));
    // The literal is split after the byte order mark because a is a hex digit and would otherwise
    // be read as part of the \xBF escape.
    ASSERT_TRUE(m_bundle.WriteFile("bom.csv", "\xEF\xBB\xBF" "a,b\n1,\"x,\"\"y\"\"\"\n"));
    ASSERT_TRUE(m_bundle.WriteFile("wide.csv", "p,q\nr,s,t\n"));
    ASSERT_TRUE(m_bundle.WriteFile("empty.csv", ""));
    for (const char* name : {"table.csv", "bom.csv"}) {
        const int32_t grid = Csv_LoadGrid(name);
        ASSERT_GE(grid, 0) << name;
        EXPECT_EQ(DS_FindGrid(grid)->Width(), 2);
        EXPECT_EQ(DS_FindGrid(grid)->Height(), 2);
        EXPECT_EQ(CellText(grid, 0, 0), "a");
        EXPECT_EQ(CellText(grid, 1, 0), "b");
        EXPECT_EQ(CellText(grid, 0, 1), "1");
        EXPECT_EQ(CellText(grid, 1, 1), "x,\"y\"");
    }
    // The first row sets the width. It has two cells, so the t in the second row is dropped.
    const int32_t wide = Csv_LoadGrid("wide.csv");
    EXPECT_EQ(DS_FindGrid(wide)->Width(), 2);
    EXPECT_EQ(CellText(wide, 1, 1), "s");
    // An empty file makes no grid, and gives the same -1 as an absent one.
    EXPECT_EQ(Csv_LoadGrid("empty.csv"), -1);
    EXPECT_EQ(Csv_LoadGrid("absent.csv"), -1);
    ASSERT_TRUE(m_save.WriteFile("table.csv", "saved\n"));
    const int32_t saved = Csv_LoadGrid("table.csv");
    EXPECT_EQ(CellText(saved, 0, 0), "saved") << "the save area comes first";
}

TEST_F(DsFilesTest, ProtectedMapsGoThroughBuffersFromTheirPosition)
{
    const int32_t map = DsTest_Create("ds_map_create");
    DsTest_Call("ds_map_add", {Num(map), Str("k"), Num(7)});
    const int32_t buffer = Buffer_Create(16, 1, 1);
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(DsTest_Call("ds_map_secure_save_buffer", {Num(map), Num(buffer)}).value.real, 0.0);
    // Loading starts at the buffer's position, which the save has moved past its text, so it is
    // set back to the start first.
    Buffer_Get(buffer)->position = 0;
    // The buffer is passed as a typed reference here and as a plain number in the save above, so
    // both forms are covered.
    Owned loaded = DsTest_Call("ds_map_secure_load_buffer", {Ref(kRefBuffer, buffer)});
    ASSERT_GE(loaded.value.i32, 0);
    EXPECT_EQ(DsTest_Call("ds_map_find_value", {Num(loaded.value.i32), Str("k")}).value.real, 7.0);
    // There is no rewind this time: the first load consumed the text, so nothing is left to read.
    Owned atEnd = DsTest_Call("ds_map_secure_load_buffer", {Ref(kRefBuffer, buffer)});
    EXPECT_EQ(atEnd.value.i32, -1) << "read from the position, which is now past the text";
    Buffer_Delete(buffer);
}
