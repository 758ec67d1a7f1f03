// The ds_grid_ built-ins, with both the bounds-checking and the unchecked cell accessors.
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/CDS_Grid.h"
#include "Files/Motion/Motion_Grid.h"

namespace {

// Turns script calls on grids into CDS_Grid operations. Apart from creation and the hand-over to a
// motion grid, a built-in resolves argument 0 to a live grid and does nothing more when that
// fails, as the resolver has already raised the message. Single-cell, region, disk and
// grid-to-grid calls run through shared helpers, which take an operation code, a member function
// or an answer code from the built-in. Reading and writing one cell exist in a checked and an
// unchecked form, and DS_SetGridBoundsChecks picks which of them scripts reach.
CDS_Grid* GridArg(RValue* args, int32_t* index = nullptr)
{
    return DS_Arg<CDS_Grid>(args, 0, DS_KIND_GRID, index);
}

// Writes the warning of a cell access outside the grid; true when (x, y) is inside.
bool CheckCell(const CDS_Grid* grid, int32_t index, int32_t x, int32_t y, const char* direction)
{
    if (grid->Inside(x, y)) {
        return true;
    }
    // This only warns and script execution goes on, so the caller must skip the access on false.
    // The index serves the message alone. Writing to x 10, y 0 of a grid 10 wide and 5 high
    // reports [10,0] against [10,5].
    VM_Warning("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", index, direction, x, y, grid->Width(),
               grid->Height());
    return false;
}

// Arguments are grid, x, y and value. No CheckCell happens here: the position goes to CellOp
// unchecked, together with the grid's index.
void CellOpBuiltin(int argc, RValue* args, int32_t op)
{
    BuiltinArguments<4> a(argc, args);
    int32_t index = -1;
    if (CDS_Grid* grid = GridArg(a.v, &index)) {
        grid->CellOp(index, op, KVGetInt32(a.v, 1), KVGetInt32(a.v, 2), &a.v[3]);
    }
}

// Four int32 coordinates come before the value, which is passed on as an RValue so that its type
// is left to the grid.
void RegionOpBuiltin(int argc, RValue* args, int32_t op)
{
    BuiltinArguments<6> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        grid->RegionOp(op, KVGetInt32(a.v, 1), KVGetInt32(a.v, 2), KVGetInt32(a.v, 3), KVGetInt32(a.v, 4), &a.v[5]);
    }
}

// Position and size are read as reals, unlike the region form, so fractions reach the grid instead
// of being lost in an int32 conversion.
void DiskOpBuiltin(int argc, RValue* args, int32_t op)
{
    BuiltinArguments<5> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        grid->DiskOp(op, KVGetReal(a.v, 1), KVGetReal(a.v, 2), KVGetReal(a.v, 3), &a.v[4]);
    }
}

// Argument 0 is written and argument 1 is read. The source is resolved only once the destination
// is known, so a call with two bad grids reports just the first. The six coordinates follow in
// script order.
void GridRegionOpBuiltin(int argc, RValue* args, int32_t op)
{
    BuiltinArguments<8> a(argc, args);
    CDS_Grid* destination = GridArg(a.v);
    CDS_Grid* source = destination != nullptr ? DS_Arg<CDS_Grid>(a.v, 1, DS_KIND_GRID) : nullptr;
    if (source != nullptr) {
        destination->GridRegionOp(op, source, KVGetInt32(a.v, 2), KVGetInt32(a.v, 3), KVGetInt32(a.v, 4),
                                  KVGetInt32(a.v, 5), KVGetInt32(a.v, 6), KVGetInt32(a.v, 7));
    }
}

using RegionReduction = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskReduction = void (CDS_Grid::*)(RValue*, double, double, double) const;

// The reduction is passed as a member function pointer and writes the result itself. If the grid
// cannot be resolved, the result is left as the caller set it up.
void RegionReduce(RValue& result, int argc, RValue* args, RegionReduction reduce)
{
    BuiltinArguments<5> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        (grid->*reduce)(&result, KVGetInt32(a.v, 1), KVGetInt32(a.v, 2), KVGetInt32(a.v, 3), KVGetInt32(a.v, 4));
    }
}

// Same scheme as RegionReduce, but with three reals in place of four int32 coordinates, hence four
// arguments instead of five.
void DiskReduce(RValue& result, int argc, RValue* args, DiskReduction reduce)
{
    BuiltinArguments<4> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        (grid->*reduce)(&result, KVGetReal(a.v, 1), KVGetReal(a.v, 2), KVGetReal(a.v, 3));
    }
}

// One search serves three built-ins: the answer code tells ValueSearch whether to give existence,
// x or y. The value sought is the last argument.
void RegionSearch(RValue& result, int argc, RValue* args, int32_t answer)
{
    BuiltinArguments<6> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        grid->ValueSearch(&result, answer, KVGetInt32(a.v, 1), KVGetInt32(a.v, 2), KVGetInt32(a.v, 3),
                          KVGetInt32(a.v, 4), &a.v[5]);
    }
}

void DiskSearch(RValue& result, int argc, RValue* args, int32_t answer)
{
    BuiltinArguments<5> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        grid->ValueDiskSearch(&result, answer, KVGetReal(a.v, 1), KVGetReal(a.v, 2), KVGetReal(a.v, 3), &a.v[4]);
    }
}

// These codes go to ValueSearch and ValueDiskSearch as plain int32 values, so the compiler will
// not notice if the two sides stop agreeing.
constexpr int32_t kAnswerExists = 0;
constexpr int32_t kAnswerX = 1;
constexpr int32_t kAnswerY = 2;

}  // namespace

// DS_CreateInto cannot be used here, because it builds its container without arguments and a grid
// needs its two dimensions.
BUILTIN_FUNCTION(F_DsGridCreate)
{
    BuiltinArguments<2> a(argc, args);
    RValue ref = CreateDsGrid(KVGetInt32(a.v, 0), KVGetInt32(a.v, 1));
    RValue_Set(&result, &ref);
}

// DS_DestroyArg takes the grid out of its slot before deleting it, so the slot is already empty
// when the destructor runs.
BUILTIN_FUNCTION(F_DsGridDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DS_DestroyArg<CDS_Grid>(a.v, DS_KIND_GRID);
}

BUILTIN_FUNCTION(F_DsGridCopy)
{
    BuiltinArguments<2> a(argc, args);
    CDS_Grid* destination = GridArg(a.v);
    // Resolved only after the destination, so a failed call raises one message and leaves the
    // destination unchanged.
    CDS_Grid* source = destination != nullptr ? DS_Arg<CDS_Grid>(a.v, 1, DS_KIND_GRID) : nullptr;
    if (source != nullptr) {
        destination->Assign(source);
    }
}

BUILTIN_FUNCTION(F_DsGridResize)
{
    BuiltinArguments<3> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        grid->Resize(KVGetInt32(a.v, 1), KVGetInt32(a.v, 2));
    }
}

BUILTIN_FUNCTION(F_DsGridWidth)
{
    BuiltinArguments<1> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        Script_ReturnReal(result, grid->Width());
    }
}

BUILTIN_FUNCTION(F_DsGridHeight)
{
    BuiltinArguments<1> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        Script_ReturnReal(result, grid->Height());
    }
}

// Takes a fill value, so the shared DS_ClearArg, whose Clear has no argument, does not fit grids.
BUILTIN_FUNCTION(F_DsGridClear)
{
    BuiltinArguments<2> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        grid->Clear(&a.v[1]);
    }
}

BUILTIN_FUNCTION(F_DsGridSet)
{
    BuiltinArguments<4> a(argc, args);
    int32_t index = -1;
    if (CDS_Grid* grid = GridArg(a.v, &index)) {
        // The coordinates are converted once, so that the check and the store work on the same
        // numbers.
        const int32_t x = KVGetInt32(a.v, 1);
        const int32_t y = KVGetInt32(a.v, 2);
        if (CheckCell(grid, index, x, y, "writing")) {
            grid->SetCell(x, y, &a.v[3]);
        }
    }
}

// Installed without bounds checks: no warning, and a position outside stores nothing.
BUILTIN_FUNCTION(F_DsGridSetUnchecked)
{
    BuiltinArguments<4> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        // Relies on SetCell ignoring a position outside the grid. The index is not asked for,
        // since no warning has to name it.
        grid->SetCell(KVGetInt32(a.v, 1), KVGetInt32(a.v, 2), &a.v[3]);
    }
}

// The result is the value just written. With a cell holding 5 and a new value of 6 this gives 6,
// where F_DsGridSetPost gives 5. A position outside warns and leaves the result alone.
BUILTIN_FUNCTION(F_DsGridSetPre)
{
    BuiltinArguments<4> a(argc, args);
    int32_t index = -1;
    if (CDS_Grid* grid = GridArg(a.v, &index)) {
        const int32_t x = KVGetInt32(a.v, 1);
        const int32_t y = KVGetInt32(a.v, 2);
        if (CheckCell(grid, index, x, y, "writing")) {
            grid->SetCell(x, y, &a.v[3]);
            RValue_Set(&result, &a.v[3]);
        }
    }
}

BUILTIN_FUNCTION(F_DsGridSetPost)
{
    BuiltinArguments<4> a(argc, args);
    int32_t index = -1;
    if (CDS_Grid* grid = GridArg(a.v, &index)) {
        const int32_t x = KVGetInt32(a.v, 1);
        const int32_t y = KVGetInt32(a.v, 2);
        if (CheckCell(grid, index, x, y, "writing")) {
            // The old value has to be copied out before SetCell replaces it; the other way round
            // the result would be the new value.
            RValue_Set(&result, grid->Cell(x, y));
            grid->SetCell(x, y, &a.v[3]);
        }
    }
}

// Changes one cell through CellOp, so the outcome depends on what the cell already holds, unlike
// F_DsGridSet.
BUILTIN_FUNCTION(F_DsGridAdd)
{
    CellOpBuiltin(argc, args, GRID_OP_ADD);
}

BUILTIN_FUNCTION(F_DsGridMultiply)
{
    CellOpBuiltin(argc, args, GRID_OP_MULTIPLY);
}

BUILTIN_FUNCTION(F_DsGridSetRegion)
{
    RegionOpBuiltin(argc, args, GRID_OP_SET);
}

BUILTIN_FUNCTION(F_DsGridAddRegion)
{
    RegionOpBuiltin(argc, args, GRID_OP_ADD);
}

BUILTIN_FUNCTION(F_DsGridMultiplyRegion)
{
    RegionOpBuiltin(argc, args, GRID_OP_MULTIPLY);
}

BUILTIN_FUNCTION(F_DsGridSetDisk)
{
    DiskOpBuiltin(argc, args, GRID_OP_SET);
}

BUILTIN_FUNCTION(F_DsGridAddDisk)
{
    DiskOpBuiltin(argc, args, GRID_OP_ADD);
}

BUILTIN_FUNCTION(F_DsGridMultiplyDisk)
{
    DiskOpBuiltin(argc, args, GRID_OP_MULTIPLY);
}

BUILTIN_FUNCTION(F_DsGridSetGridRegion)
{
    GridRegionOpBuiltin(argc, args, GRID_OP_SET);
}

BUILTIN_FUNCTION(F_DsGridAddGridRegion)
{
    GridRegionOpBuiltin(argc, args, GRID_OP_ADD);
}

BUILTIN_FUNCTION(F_DsGridMultiplyGridRegion)
{
    GridRegionOpBuiltin(argc, args, GRID_OP_MULTIPLY);
}

BUILTIN_FUNCTION(F_DsGridGet)
{
    BuiltinArguments<3> a(argc, args);
    int32_t index = -1;
    if (CDS_Grid* grid = GridArg(a.v, &index)) {
        const int32_t x = KVGetInt32(a.v, 1);
        const int32_t y = KVGetInt32(a.v, 2);
        if (CheckCell(grid, index, x, y, "reading")) {
            // Cell gives null for a position outside, so it may be dereferenced by RValue_Set only
            // after CheckCell has passed.
            RValue_Set(&result, grid->Cell(x, y));
        } else {
            // Gives scripts the same value as the unchecked version; only the warning differs.
            RValue_SetUndefined(&result);
        }
    }
}

// Installed without bounds checks: no warning, and a position outside reads undefined.
BUILTIN_FUNCTION(F_DsGridGetUnchecked)
{
    BuiltinArguments<3> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        // A null from Cell becomes undefined in DS_ReturnValueOrUndefined, which replaces the
        // bounds check here.
        DS_ReturnValueOrUndefined(result, grid->Cell(KVGetInt32(a.v, 1), KVGetInt32(a.v, 2)));
    }
}

BUILTIN_FUNCTION(F_DsGridGetSum)
{
    RegionReduce(result, argc, args, &CDS_Grid::GetSum);
}

BUILTIN_FUNCTION(F_DsGridGetMax)
{
    RegionReduce(result, argc, args, &CDS_Grid::GetMax);
}

BUILTIN_FUNCTION(F_DsGridGetMin)
{
    RegionReduce(result, argc, args, &CDS_Grid::GetMin);
}

BUILTIN_FUNCTION(F_DsGridGetMean)
{
    RegionReduce(result, argc, args, &CDS_Grid::GetMean);
}

BUILTIN_FUNCTION(F_DsGridGetDiskSum)
{
    DiskReduce(result, argc, args, &CDS_Grid::GetDiskSum);
}

BUILTIN_FUNCTION(F_DsGridGetDiskMax)
{
    DiskReduce(result, argc, args, &CDS_Grid::GetDiskMax);
}

BUILTIN_FUNCTION(F_DsGridGetDiskMin)
{
    DiskReduce(result, argc, args, &CDS_Grid::GetDiskMin);
}

BUILTIN_FUNCTION(F_DsGridGetDiskMean)
{
    DiskReduce(result, argc, args, &CDS_Grid::GetDiskMean);
}

BUILTIN_FUNCTION(F_DsGridValueExists)
{
    RegionSearch(result, argc, args, kAnswerExists);
}

BUILTIN_FUNCTION(F_DsGridValueX)
{
    RegionSearch(result, argc, args, kAnswerX);
}

BUILTIN_FUNCTION(F_DsGridValueY)
{
    RegionSearch(result, argc, args, kAnswerY);
}

BUILTIN_FUNCTION(F_DsGridValueDiskExists)
{
    DiskSearch(result, argc, args, kAnswerExists);
}

BUILTIN_FUNCTION(F_DsGridValueDiskX)
{
    DiskSearch(result, argc, args, kAnswerX);
}

BUILTIN_FUNCTION(F_DsGridValueDiskY)
{
    DiskSearch(result, argc, args, kAnswerY);
}

BUILTIN_FUNCTION(F_DsGridShuffle)
{
    BuiltinArguments<1> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        grid->Shuffle();
    }
}

BUILTIN_FUNCTION(F_DsGridWrite)
{
    BuiltinArguments<1> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        // WriteText allocates the text and DS_ReturnText frees it after handing it to the result.
        // If it stays null, the script gets an empty string.
        char* text = nullptr;
        grid->WriteText(&text);
        DS_ReturnText(result, text);
    }
}

BUILTIN_FUNCTION(F_DsGridRead)
{
    BuiltinArguments<3> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        const char* text = KVGetString(a.v, 1);
        // The caller's own argc is passed on, because the legacy flag counts only when exactly
        // three arguments were given. A call with two is never legacy.
        grid->ReadText(text, DS_LegacyArgument(argc, a.v));
    }
}

BUILTIN_FUNCTION(F_DsGridSort)
{
    BuiltinArguments<3> a(argc, args);
    if (CDS_Grid* grid = GridArg(a.v)) {
        // The flag becomes a direction for Sort: true gives 1 and false gives -1.
        grid->Sort(KVGetInt32(a.v, 1), KVGetBool(a.v, 2) ? 1 : -1);
    }
}

// Scripts name the data grid first and the motion grid second, while Motion_GridFromDsGrid takes
// them the other way round. Neither is resolved here. Both are read as reals and cut toward zero,
// so 2.9 means 2.
BUILTIN_FUNCTION(F_DsGridToMpGrid)
{
    BuiltinArguments<2> a(argc, args);
    const auto dsGrid = static_cast<int32_t>(KVGetReal(a.v, 0));
    const auto mpGrid = static_cast<int32_t>(KVGetReal(a.v, 1));
    // The optional third argument is read from the raw args, since the wrapper covers just two,
    // and only when argc says it is there. Without it the callable is null.
    RValue* callable = argc >= 3 ? KVGetMethodOrFunction(args, 2, self, other) : nullptr;
    Motion_GridFromDsGrid(mpGrid, dsGrid, callable);
}

// Swaps the functions behind the two script names, so the choice costs nothing per call.
// F_DsGridSetPre and F_DsGridSetPost are not swapped and keep their checks in both modes.
void DS_SetGridBoundsChecks(bool on)
{
    Function_Replace("ds_grid_set", on ? &F_DsGridSet : &F_DsGridSetUnchecked);
    Function_Replace("ds_grid_get", on ? &F_DsGridGet : &F_DsGridGetUnchecked);
}
