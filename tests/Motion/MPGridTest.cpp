// Motion-planning grids: the table's ids, rectangles and instances to cells, the wavefront search and its path, drawing targets, and copies to and from ds_grids with callbacks that destroy the grid.
#include "Files/Motion/MPGrid.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Builtins/MPGridBuiltins.h"
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/CDS_Grid.h"
#include "Files/DS/DsStore.h"
#include "Files/Motion/CGrid.h"
#include "Files/Option/Options.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/OptionsChunk.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// The game option bit of whole-pixel collision boxes.
constexpr uint64_t kWholePixelBoxesBit = 1ull << 27;

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

class MPGridTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Path_Init();
        m_path = Path_Add();
    }
    void TearDown() override
    {
        MPGrid_DestroyAll();
        DS_ResetStoreForTests();
        Path_Free();
        Option_Reset();
        DispatchTest::TearDown();
    }

    RValue Call(BuiltinFunction function, std::vector<RValue> args)
    {
        RValue result = RValue_MakeUndefined();
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    }

    // The path's control points as (x, y).
    std::vector<std::pair<float, float>> Points() const
    {
        std::vector<std::pair<float, float>> points;
        const CPath* path = Path_Get(m_path);
        for (int32_t i = 0; i < path->GetNumberOfPoints(); ++i) {
            points.emplace_back(path->GetPoint(i).x, path->GetPoint(i).y);
        }
        return points;
    }

    // Every cell is 0 or -1 (no wave value is left behind).
    static bool OnlyFreeOrBlocked(int32_t id)
    {
        const CGrid* grid = MPGrid_Get(id);
        for (int32_t c = 0; c < grid->Columns(); ++c) {
            for (int32_t r = 0; r < grid->Rows(); ++r) {
                if (grid->Cell(c, r) != 0 && grid->Cell(c, r) != -1) {
                    return false;
                }
            }
        }
        return true;
    }

    int32_t m_path = -1;
};

TEST_F(MPGridTest, IdsAreReusedAndBadSizesAreRefused)
{
    EXPECT_EQ(MPGrid_Create(0, 0, 4, 4, 16, 16), 0);
    EXPECT_EQ(MPGrid_Create(0, 0, 4, 4, 16, 16), 1);
    MPGrid_Destroy(0);
    EXPECT_EQ(MPGrid_Count(), 1);
    EXPECT_EQ(Call(&F_MPGridCreate, {Num(0), Num(0), Num(2), Num(2), Num(8), Num(8)}).real, 0.0) << "the freed id";
    EXPECT_EQ(MPGrid_Create(0, 0, 1, 1, 1, 1), 2);
    ScriptErrorCapture errors;
    const int32_t bad[][4] = {{0, 4, 16, 16}, {4, -1, 16, 16}, {4, 4, 0, 16}, {4, 4, 16, -3}};
    for (const auto& b : bad) {
        EXPECT_EQ(MPGrid_Create(0, 0, b[0], b[1], b[2], b[3]), -1);
    }
    EXPECT_EQ(errors.Warnings().size(), 4u);
    EXPECT_EQ(MPGrid_Count(), 3);
    // Bad ids and cells: nothing happens, -1 answers.
    MPGrid_AddCell(7, 0, 0);
    MPGrid_AddCell(0, 2, 0);
    EXPECT_EQ(MPGrid_GetCell(0, 2, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(-1, 0, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(0, 1, 1), 0);
    EXPECT_FALSE(MPGrid_Path(9, Path_Get(m_path), 0, 0, 1, 1, false));
}

TEST_F(MPGridTest, RectanglesCoverTheirTruncatedCellRange)
{
    const int32_t id = MPGrid_Create(10, 20, 5, 4, 10, 10);
    struct Case {
        int32_t x1, y1, x2, y2;
        std::vector<std::pair<int32_t, int32_t>> blocked;
    };
    const Case cases[] = {
        {10, 20, 10, 20, {{0, 0}}},
        {39, 39, 21, 31, {{1, 1}, {2, 1}}},          // given either way round
        {-100, 25, 15, 25, {{0, 0}}},               // clamped on the left
        {55, 51, 9000, 9000, {{4, 3}}},             // clamped on the right
        {5, 19, 9, 19, {{0, 0}}},                   // within one cell width outside: truncation toward zero
        {-2147483647, 0, 2147483647, 20, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},  // no overflow
    };
    for (const Case& c : cases) {
        MPGrid_ClearAll(id);
        MPGrid_AddRectangle(id, c.x1, c.y1, c.x2, c.y2);
        std::vector<std::pair<int32_t, int32_t>> blocked;
        for (int32_t col = 0; col < 5; ++col) {
            for (int32_t row = 0; row < 4; ++row) {
                if (MPGrid_GetCell(id, col, row) == -1) {
                    blocked.emplace_back(col, row);
                }
            }
        }
        EXPECT_EQ(blocked, c.blocked) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    MPGrid_AddRectangle(id, 0, 0, 1000, 1000);
    MPGrid_ClearRectangle(id, 30, 30, 30, 30);
    EXPECT_EQ(MPGrid_GetCell(id, 2, 1), 0);
    EXPECT_EQ(MPGrid_GetCell(id, 2, 2), -1);
}

TEST_F(MPGridTest, PathsRunFromTheExactStartThroughCellCentresToTheExactGoal)
{
    using Points_t = std::vector<std::pair<float, float>>;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> walls;  // blocked cells
        int32_t xs, ys, xg, yg;
        bool diagonal;
        bool found;
        Points_t points;
    };
    // A 4 x 3 grid of 10-unit cells at (0, 0).
    const Case cases[] = {
        {"same cell", {}, 1, 2, 8, 9, false, true, {{1, 2}, {8, 9}}},
        {"straight along a row", {}, 5, 5, 35, 5, false, true, {{5, 5}, {15, 5}, {25, 5}, {35, 5}}},
        // Among equal routes the backward walk from the goal takes left before up.
        {"corner: the walk goes left first", {}, 5, 5, 25, 25, false, true,
         {{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}}},
        {"diagonal", {}, 5, 5, 25, 25, true, true, {{5, 5}, {15, 15}, {25, 25}}},
        // A blocked cell beside the diagonal: never cut.
        {"corners are never cut", {{1, 0}}, 5, 5, 15, 15, true, true, {{5, 5}, {5, 15}, {15, 15}}},
        {"around a wall", {{1, 0}, {1, 1}}, 5, 5, 25, 5, false, true,
         {{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {25, 15}, {25, 5}}},
        {"blocked goal", {{3, 2}}, 5, 5, 35, 25, true, false, {}},
        {"walled off", {{1, 0}, {1, 1}, {1, 2}}, 5, 5, 35, 25, true, false, {}},
        {"start within a cell width left of the edge maps to column 0", {}, -9, 5, 15, 5, false, true, {{-9, 5}, {15, 5}}},
        {"a full cell width outside", {}, -10, 5, 15, 5, false, false, {}},
        {"goal past the bottom", {}, 5, 5, 5, 30, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = MPGrid_Create(0, 0, 4, 3, 10, 10);
        for (const auto& [col, row] : c.walls) {
            MPGrid_AddCell(id, col, row);
        }
        Path_Get(m_path)->Clear();
        Path_Get(m_path)->AddPoint(77, 77, 100);
        const RValue found = Call(&F_MPGridPath, {Num(id), Num(m_path), Num(c.xs), Num(c.ys), Num(c.xg), Num(c.yg), Num(c.diagonal)});
        EXPECT_EQ(found.real, c.found ? 1.0 : 0.0);
        const Points_t untouched = {{77, 77}};
        EXPECT_EQ(Points(), c.found ? c.points : untouched) << "a failed search leaves the path";
        EXPECT_TRUE(OnlyFreeOrBlocked(id));
        if (c.found) {
            EXPECT_FALSE(Path_Get(m_path)->GetClosed());
            EXPECT_EQ(Path_Get(m_path)->GetPoint(0).speed, 100.0f);
        }
        MPGrid_Destroy(id);
    }
    ScriptErrorCapture errors;
    const RValue missing = Call(&F_MPGridPath, {Num(MPGrid_Create(0, 0, 2, 2, 4, 4)), Num(55), Num(0), Num(0), Num(1), Num(1), Num(0)});
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(errors.LastError(), "Trying to assign to a non-existing path.");
}

TEST_F(MPGridTest, TheQueueGrowsPastItsFirstCapacity)
{
    // 200 x 200 free cells: the wave front alone holds far more than 4096 cells at once with diagonals.
    const int32_t id = MPGrid_Create(0, 0, 200, 200, 1, 1);
    ASSERT_TRUE(MPGrid_Path(id, Path_Get(m_path), 0, 0, 199, 199, true));
    EXPECT_EQ(Path_Get(m_path)->GetNumberOfPoints(), 200);
    EXPECT_TRUE(OnlyFreeOrBlocked(id));
}

TEST_F(MPGridTest, InstancesBlockTheCellsUnderTheirShrunkBox)
{
    const int32_t sprite = AddSquareSprite();  // 32 x 32, origin at the centre
    AddObject(0, "block", OBJECT_FLAGS_INITIAL, sprite);
    Object_SetCount(1);
    Object_LinkAll();
    // The box 16 .. 48 ends exactly on the boundaries of 16-unit cells.
    CInstance* block = MakeInstance(32, 32, 0);
    block->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    const auto blockedCells = [](int32_t id) {
        int32_t count = 0;
        for (int32_t c = 0; c < 6; ++c) {
            for (int32_t r = 0; r < 6; ++r) {
                count += MPGrid_GetCell(id, c, r) == -1 ? 1 : 0;
            }
        }
        return count;
    };
    const int32_t id = MPGrid_Create(0, 0, 6, 6, 16, 16);
    Call(&F_MPGridAddInstances, {Num(0), Num(0), Num(0)});
    EXPECT_EQ(blockedCells(id), 4) << "columns and rows 1 and 2 only";
    EXPECT_EQ(MPGrid_GetCell(id, 3, 3), 0);
    // A box a thousandth past the boundary reaches the next column.
    MPGrid_ClearAll(id);
    block->SetPosition(32.001f, 32);
    MPGrid_AddInstance(id, block, false);
    EXPECT_EQ(blockedCells(id), 6);
    // With whole-pixel boxes the margin is 0: boxes of whole pixels end inside their last cell.
    OptionsChunk_Load(kWholePixelBoxesBit);
    MPGrid_ClearAll(id);
    block->SetPosition(32, 32);
    MPGrid_AddInstance(id, block, false);
    EXPECT_EQ(blockedCells(id), 4);
    // A NaN box (which the box update reports) blocks nothing.
    ScriptErrorCapture errors;
    MPGrid_ClearAll(id);
    block->SetPosition(std::numeric_limits<float>::quiet_NaN(), 32);
    MPGrid_AddInstance(id, block, false);
    EXPECT_EQ(blockedCells(id), 0);
    ASSERT_EQ(errors.Errors().size(), 1u);
    EXPECT_NE(errors.LastError().find("invalid bound"), std::string::npos) << errors.LastError();
}

int32_t g_CallbackGrid = -1;
int32_t g_CallbackCalls = 0;
// A ds_grid_to_mp_grid callback: blocks odd values; at its third call it destroys the mp grid and
// makes another in its slot.
BUILTIN_FUNCTION(Test_BlockOddAndReplaceGrid)
{
    if (++g_CallbackCalls == 3) {
        MPGrid_Destroy(g_CallbackGrid);
        MPGrid_Create(0, 0, 2, 2, 1, 1);
    }
    result = RValue_MakeBool(static_cast<int64_t>(RValue_ToReal(&args[0])) % 2 != 0);
    (void)self;
}

TEST_F(MPGridTest, CopiesToAndFromDsGridsStopWhenTheCallbackReplacesTheGrid)
{
    const int32_t id = MPGrid_Create(0, 0, 2, 2, 8, 8);
    MPGrid_AddCell(id, 1, 0);
    const RValue ds = Call(&F_DsGridCreate, {Num(2), Num(2)});
    const int32_t dsGrid = static_cast<int32_t>(ds.Kind() == KIND_REF ? static_cast<uint32_t>(ds.i64) : ds.real);
    MPGrid_ToDSGrid(id, dsGrid);
    CDS_Grid* grid = DS_FindGrid(dsGrid);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(RValue_ToReal(grid->Cell(1, 0)), -1.0);
    EXPECT_EQ(RValue_ToReal(grid->Cell(0, 1)), 0.0);
    ScriptErrorCapture errors;
    MPGrid_ToDSGrid(id, dsGrid + 5);
    EXPECT_EQ(errors.LastError(), "Invalid source or destination grid");
    const int32_t small = MPGrid_Create(0, 0, 1, 2, 8, 8);
    MPGrid_ToDSGrid(small, dsGrid);
    EXPECT_EQ(errors.LastError(), "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    MPGrid_Destroy(small);

    // Without a callback: non-zero values block, rows from the top.
    for (int32_t i = 0; i < 4; ++i) {
        const RValue value = Num(i);
        grid->SetCell(i % 2, i / 2, &value);
    }
    Call(&F_DsGridToMpGrid, {Num(dsGrid), Num(id)});
    EXPECT_EQ(MPGrid_GetCell(id, 0, 0), 0);
    EXPECT_EQ(MPGrid_GetCell(id, 1, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(id, 0, 1), -1);
    // With a callback that replaces the grid at its third call: the new grid is never written.
    int32_t index = -1;
    if (!Function_Find("test_block_odd_and_replace_grid", &index)) {
        Function_Add("test_block_odd_and_replace_grid", &Test_BlockOddAndReplaceGrid, 3);
        ASSERT_TRUE(Function_Find("test_block_odd_and_replace_grid", &index));
    }
    MPGrid_ClearAll(id);
    g_CallbackGrid = id;
    g_CallbackCalls = 0;
    RValue method = RValue_MakeUndefined();
    ASSERT_TRUE(Method_MakeForFunctionIndex(&method, index, nullptr, nullptr));
    Call(&F_DsGridToMpGrid, {Num(dsGrid), Num(id), method});
    EXPECT_EQ(g_CallbackCalls, 3) << "the walk ends with the grid";
    ASSERT_NE(MPGrid_Get(id), nullptr);
    EXPECT_EQ(MPGrid_GetCell(id, 0, 1), 0) << "the new grid in the slot is left alone";
    EXPECT_EQ(MPGrid_Get(id)->Columns(), 2);
}

}  // namespace
