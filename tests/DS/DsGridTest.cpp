// Grids: disks and regions, arithmetic, reductions and their warnings, copies, resize, shuffle, sort, sizes.
#include "DsTestSupport.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "Files/DS/CDS_Grid.h"
#include "Files/Runner/RunnerReleaseMode.h"
#include "Files/Support/Support_Random.h"

using DsGridTest = DsTest;

namespace {

using Cells = std::set<std::pair<int32_t, int32_t>>;

// The callback returns false so that the walk goes on to the next cell. The cells gather in a set,
// so comparisons ignore the visiting order, and a cell visited twice would not show.
Cells DiskCells(const CDS_Grid& grid, double xm, double ym, double r)
{
    Cells cells;
    grid.ForDisk(xm, ym, r, [&cells](int32_t x, int32_t y, RValue*) {
        cells.insert({x, y});
        return false;
    });
    return cells;
}

// Works like DiskCells, for a region given by two corners, both inclusive.
Cells RegionCells(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Cells cells;
    grid.ForRegion(x1, y1, x2, y2, [&cells](int32_t x, int32_t y, RValue*) {
        cells.insert({x, y});
        return false;
    });
    return cells;
}

}  // namespace

TEST_F(DsGridTest, DisksAreCellsAsPointsAndNeverConvertNaNOrInfinity)
{
    CDS_Grid grid(6, 6);
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A cell counts as the point (x, y) and is in the disk when that point is at most r from the
    // centre. With centre 2.5 and radius 0.5, columns 2 and 3 are both exactly 0.5 away, so both
    // are in. Radius 1 around (1, 1) gives a plus shape, as the diagonal cells are about 1.41
    // away. Radius 0 still holds its own centre, while a negative or NaN radius holds nothing. A
    // centre that is NaN, infinite or far beyond int32_t gives no cells.
    const struct {
        double xm, ym, r;
        Cells expected;
    } cases[] = {
        {2, 3, 0, {{2, 3}}},
        {2.5, 3, 0.5, {{2, 3}, {3, 3}}},
        {2, 3, -1, {}},
        {1, 1, 1, {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}},
        {kNaN, 3, 1, {}},
        {2, 3, kNaN, {}},
        {-1e300, 1e300, 2, {}},
        {kInf, 2, 1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiskCells(grid, c.xm, c.ym, c.r), c.expected) << c.xm << "," << c.ym << " r " << c.r;
    }
    // Only the centre has to be finite: an infinite radius selects all 6 * 6 = 36 cells.
    EXPECT_EQ(DiskCells(grid, 0, 0, kInf).size(), 36u) << "an infinite radius covers the grid";
    // The corners may come in either order, so the bounds have to be sorted before the walk.
    EXPECT_EQ(RegionCells(grid, 5, 5, 2, 1), RegionCells(grid, 2, 1, 5, 5));
    EXPECT_TRUE(RegionCells(grid, 7, 7, 9, 9).empty());
    // The bounds must be clipped to the grid before the loop starts, since an inclusive int32_t
    // counter running up to INT32_MAX would overflow.
    EXPECT_EQ(RegionCells(grid, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX).size(), 36u);
}

TEST_F(DsGridTest, CellArithmeticFollowsTheKindsAndJoinsStringsWhole)
{
    // The four cells hold a string, a number, a string and a bool, so that each operation below
    // meets a different pair of kinds.
    const int32_t grid = Create("ds_grid_create", {Num(4), Num(1)});
    Call("ds_grid_set", {Num(grid), Num(0), Num(0), Str("ab")});
    Call("ds_grid_set", {Num(grid), Num(1), Num(0), Num(2)});
    Call("ds_grid_set", {Num(grid), Num(2), Num(0), Str("x")});
    Call("ds_grid_set", {Num(grid), Num(3), Num(0), RValue_MakeBool(true)});
    Call("ds_grid_add", {Num(grid), Num(0), Num(0), Str("cd")});
    // Adding a string to a number does not join them: the cell that held 2 becomes "x".
    Call("ds_grid_add", {Num(grid), Num(1), Num(0), Str("x")});
    // Multiplying a string cell by a number leaves the string as it was.
    Call("ds_grid_multiply", {Num(grid), Num(2), Num(0), Num(2)});
    // The bool counts as 1, so the cell becomes 1 + 1 = 2, and Real also checks that its kind is
    // now a number.
    Call("ds_grid_add", {Num(grid), Num(3), Num(0), Num(1)});
    EXPECT_EQ(Text("ds_grid_get", {Num(grid), Num(0), Num(0)}), "abcd");
    EXPECT_EQ(Text("ds_grid_get", {Num(grid), Num(1), Num(0)}), "x");
    EXPECT_EQ(Text("ds_grid_get", {Num(grid), Num(2), Num(0)}), "x");
    EXPECT_EQ(Real("ds_grid_get", {Num(grid), Num(3), Num(0)}), 2.0);
    const std::string half(1000, 'a');
    Call("ds_grid_set", {Num(grid), Num(0), Num(0), Str(half.c_str())});
    Call("ds_grid_add", {Num(grid), Num(0), Num(0), Str(half.c_str())});
    EXPECT_EQ(Text("ds_grid_get", {Num(grid), Num(0), Num(0)}).size(), 2000u) << "joins are not cut at 1,023 bytes";
    // The region reaches past the grid and is clipped to columns 1 to 3. Column 3 goes from 2 to
    // 12, and column 1, which holds "x" by now, is overwritten with 10.
    Call("ds_grid_add_region", {Num(grid), Num(1), Num(0), Num(9), Num(9), Num(10)});
    EXPECT_EQ(Real("ds_grid_get", {Num(grid), Num(3), Num(0)}), 12.0);
    EXPECT_EQ(Real("ds_grid_get", {Num(grid), Num(1), Num(0)}), 10.0) << "a string cell takes the number as set";
}

TEST_F(DsGridTest, ReductionsSumsMeansAndTheirWarnings)
{
    const int32_t grid = Create("ds_grid_create", {Num(3), Num(1)});
    Call("ds_grid_set", {Num(grid), Num(0), Num(0), Num(1)});
    Call("ds_grid_set", {Num(grid), Num(1), Num(0), Str("2")});
    Call("ds_grid_set", {Num(grid), Num(2), Num(0), RValue_MakeBool(true)});
    // The disk reaches all three cells, yet its sum is 1. It leaves out the string "2" and does
    // not count both the number 1 and the bool, whereas the region sum on the next line converts
    // them all: 1 + 2 + 1 = 4.
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {Num(grid), Num(1), Num(0), Num(1)}), 1.0);
    EXPECT_EQ(Real("ds_grid_get_sum", {Num(grid), Num(0), Num(0), Num(2), Num(0)}), 4.0);
    // This region lies wholly outside the grid. With no cells to visit the mean is 0 rather than a
    // division by zero, the value search gives -1, and the maximum leaves its result undefined.
    EXPECT_EQ(Real("ds_grid_get_mean", {Num(grid), Num(5), Num(5), Num(6), Num(6)}), 0.0);
    EXPECT_EQ(Real("ds_grid_value_x", {Num(grid), Num(5), Num(5), Num(6), Num(6), Num(1)}), -1.0);
    Owned untouched = Call("ds_grid_get_max", {Num(grid), Num(5), Num(5), Num(6), Num(6)});
    EXPECT_EQ(untouched.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));

    Call("ds_grid_set", {Num(grid), Num(0), Num(0), Num(3)});
    Call("ds_grid_set", {Num(grid), Num(1), Num(0), Num(7)});
    Call("ds_grid_set", {Num(grid), Num(2), Num(0), Num(7)});
    EXPECT_EQ(Real("ds_grid_get_max", {Num(grid), Num(0), Num(0), Num(2), Num(0)}), 7.0);
    EXPECT_EQ(Real("ds_grid_value_x", {Num(grid), Num(0), Num(0), Num(2), Num(0), Num(7)}), 1.0)
        << "first in column order";
    // A disk of radius 0 is the single cell (2, 0), which holds 7.
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {Num(grid), Num(2), Num(0), Num(0), Num(7)}), 1.0);

    // The row is now 3, 7, "a", the mix of numbers and a string that the warning is about.
    Call("ds_grid_set", {Num(grid), Num(2), Num(0), Str("a")});
    for (bool checks : {true, false}) {
        // Passing true turns the checks on, so the warning is expected exactly when the argument
        // is true.
        Runner_SetReleaseMode(checks);
        testing::internal::CaptureStdout();
        Call("ds_grid_get_max", {Num(grid), Num(0), Num(0), Num(2), Num(0)});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("ds_grid_get_max called on grid with mix") != std::string::npos, checks) << out;
    }
    // The loop ends with the checks off, so they are turned on again before anything else runs.
    Runner_SetReleaseMode(true);
    ScriptErrorCapture capture;
    // Unlike "2" earlier, "a" cannot be read as a number, so the sum reports an error.
    Call("ds_grid_get_sum", {Num(grid), Num(0), Num(0), Num(2), Num(0)});
    EXPECT_NE(capture.LastError().find("incorrect type (string) expecting a Number"), std::string::npos);
}

TEST_F(DsGridTest, GridRegionCopiesMoveWithinOneGridAndClipNegativePositions)
{
    const int32_t grid = Create("ds_grid_create", {Num(5), Num(1)});
    for (int x = 0; x < 5; ++x) {
        Call("ds_grid_set", {Num(grid), Num(x), Num(0), Num(x + 1)});
    }
    // Columns 0 to 3 are copied to start at column 1 of the same grid, so source and target
    // overlap. A plain copy from left to right would read cells it had just written and fill the
    // row with 1.
    Call("ds_grid_set_grid_region", {Num(grid), Num(grid), Num(0), Num(0), Num(3), Num(0), Num(1), Num(0)});
    const double moved[] = {1, 1, 2, 3, 4};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(Real("ds_grid_get", {Num(grid), Num(x), Num(0)}), moved[x]) << x;
    }
    const int32_t target = Create("ds_grid_create", {Num(3), Num(1)});
    // The target position -2 cuts off the first two source columns. Target column 0 takes source
    // column 2, which holds 2 after the move above, and target column 2 takes source column 4,
    // which holds 4.
    Call("ds_grid_set_grid_region", {Num(target), Num(grid), Num(0), Num(0), Num(4), Num(0), Num(-2), Num(0)});
    EXPECT_EQ(Real("ds_grid_get", {Num(target), Num(0), Num(0)}), 2.0) << "starts from source column 2";
    EXPECT_EQ(Real("ds_grid_get", {Num(target), Num(2), Num(0)}), 4.0);
    // Adding an offset to a position of INT32_MAX in 32 bits would wrap to a negative column and
    // could land inside the grid. The target keeping its 2 shows that nothing was added.
    Call("ds_grid_add_grid_region",
         {Num(target), Num(grid), Num(INT32_MIN), Num(0), Num(INT32_MAX), Num(0), Num(INT32_MAX), Num(0)});
    EXPECT_EQ(Real("ds_grid_get", {Num(target), Num(0), Num(0)}), 2.0) << "far positions do not wrap";
}

TEST_F(DsGridTest, ResizeSortAndShuffle)
{
    const int32_t grid = Create("ds_grid_create", {Num(2), Num(2)});
    Call("ds_grid_set", {Num(grid), Num(0), Num(0), Num(1)});
    Call("ds_grid_set", {Num(grid), Num(1), Num(0), Num(2)});
    Call("ds_grid_set", {Num(grid), Num(0), Num(1), Num(3)});
    // Going from 2 by 2 to 3 by 1 keeps the cells both sizes share, drops the second row with its
    // 3 and fills the new column with 0.
    Call("ds_grid_resize", {Num(grid), Num(3), Num(1)});
    EXPECT_EQ(Real("ds_grid_get", {Num(grid), Num(1), Num(0)}), 2.0);
    EXPECT_EQ(Real("ds_grid_get", {Num(grid), Num(2), Num(0)}), 0.0);

    const int32_t rows = Create("ds_grid_create", {Num(2), Num(3)});
    const double keys[] = {1, 3, 2};
    for (int y = 0; y < 3; ++y) {
        Call("ds_grid_set", {Num(rows), Num(0), Num(y), Num(keys[y])});
        Call("ds_grid_set", {Num(rows), Num(1), Num(y), Str(std::to_string(y).c_str())});
    }
    Call("ds_grid_sort", {Num(rows), Num(5), Num(1)});
    EXPECT_EQ(Real("ds_grid_get", {Num(rows), Num(0), Num(0)}), 1.0) << "a column outside changes nothing";
    // A last argument of 0 sorts in descending order: keys 1, 3, 2 with labels "0", "1", "2"
    // become 3, 2, 1 with labels "1", "2", "0".
    Call("ds_grid_sort", {Num(rows), Num(0), Num(0)});
    const char* expected[] = {"1", "2", "0"};
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(Text("ds_grid_get", {Num(rows), Num(1), Num(y)}), expected[y]) << "rows move whole";
    }
    // NaN compares false with every number, so no order can be expected afterwards, only that each
    // row is still there once. The multiset would show a doubled label that a set would hide.
    Call("ds_grid_set", {Num(rows), Num(0), Num(1), Num(std::numeric_limits<double>::quiet_NaN())});
    Call("ds_grid_sort", {Num(rows), Num(0), Num(1)});
    std::multiset<std::string> after;
    for (int y = 0; y < 3; ++y) {
        after.insert(Text("ds_grid_get", {Num(rows), Num(1), Num(y)}));
    }
    EXPECT_EQ(after, (std::multiset<std::string>{"0", "1", "2"})) << "NaN keys keep the rows a permutation";

    const int32_t single = Create("ds_grid_create", {Num(1), Num(1)});
    // The shuffle is measured by what it takes from the generator. The same seed is replayed with
    // 8 * 4 = 32 draws, and the next number must match, so even a grid of one cell uses up its
    // draws.
    Random_SetSeed(7);
    Call("ds_grid_shuffle", {Num(single)});
    const uint32_t afterShuffle = Random_NextUInt32();
    Random_SetSeed(7);
    for (int draw = 0; draw < 32; ++draw) {
        Random_NextInt(1);
    }
    EXPECT_EQ(Random_NextUInt32(), afterShuffle) << "8 rounds of four draws";
}

TEST_F(DsGridTest, SizesNeverWrapIntoCellsThatDoNotExist)
{
    ScriptErrorCapture capture;
    // A negative size is refused with an error and the index -1, while 0 by 0 below is a valid
    // empty grid.
    Owned refused = Call("ds_grid_create", {Num(3), Num(-1)});
    EXPECT_EQ(capture.LastError(), "ds_grid_create :: invalid ds_grid size (3, -1)");
    EXPECT_EQ(refused.value.i32, -1);
    const int32_t empty = Create("ds_grid_create", {Num(0), Num(0)});
    EXPECT_EQ(Real("ds_grid_width", {Num(empty)}), 0.0);

    CDS_Grid both(1, 1);
    // The product of -4 and -4 is 16, so testing only the cell count would let this size through.
    both.Resize(-4, -4);
    EXPECT_EQ(both.Cell(0, 0), nullptr) << "two negative sizes give no cells";
    const RValue one = Num(1);
    // Nothing is compared here: the region operation and the clear only have to return without
    // touching cells on a grid that has none.
    both.RegionOp(1, 0, 0, 5, 5, &one);
    both.Clear(&one);
    // 65536 * 65536 is 2 to the power 32, which wraps to 0 in 32 bits. The width has to drop to 0
    // as well, or bounds tests would accept cells that were not allocated.
    CDS_Grid huge(65536, 65536);
    EXPECT_EQ(huge.Cell(0, 0), nullptr) << "a size no array can hold leaves no cells";
    EXPECT_EQ(huge.Width(), 0);

    const int32_t grid = Create("ds_grid_create", {Num(3), Num(2)});
    // The post form returns the value from before the write, 0 here, and the pre form returns the
    // value just written, 6.
    Owned post = Call("ds_grid_set_post", {Num(grid), Num(2), Num(1), Num(5)});
    EXPECT_EQ(post.value.real, 0.0);
    Owned pre = Call("ds_grid_set_pre", {Num(grid), Num(2), Num(1), Num(6)});
    EXPECT_EQ(pre.value.real, 6.0);
    EXPECT_EQ(Real("ds_grid_get", {Num(grid), Num(2), Num(1)}), 6.0);
    capture.Clear();
    testing::internal::CaptureStdout();
    Call("ds_grid_add", {Num(grid), Num(-1), Num(0), Num(1)});
    // The index is 1 because the empty grid took index 0 and the refused create used up no slot.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Grid 1, index out of bounds writing [-1,0] - size is [3,2]"),
              std::string::npos);
    Call("ds_grid_to_mp_grid", {Num(grid), Num(0)});
    EXPECT_EQ(capture.LastError(), "ds_grid_to_mp_grid :: Invalid source or destination grid");
}
