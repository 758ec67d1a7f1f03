// The mp_grid_ built-ins over the motion-planning grid table, and the grid's drawing.
#include "Files/Builtins/MPGridBuiltins.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Run/Run_Command.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Motion/CGrid.h"
#include "Files/Motion/MPGrid.h"

namespace {

// Cell colours of the drawing (0x00BBGGRR).
constexpr uint32_t kBlockedColour = 0x0000FF;
// Blue 0x00, green 0x80, red 0x00: a half-strength green for cells that are not blocked.
constexpr uint32_t kFreeColour = 0x008000;

// The handlers below do not test argc, so the caller must have passed as many arguments as they
// read: six for mp_grid_create, seven for mp_grid_path.
int32_t Int(RValue* args, int index)
{
    return KVGetInt32(args, index);
}

}  // namespace

// Draws one rectangle per cell, column by column, so the cost grows with the cell count: 40
// columns by 30 rows make 1200 draws. An unknown id draws nothing and raises no error.
void MPGrid_Draw(int32_t id)
{
    const CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr) {
        return;
    }
    for (int32_t c = 0; c < grid->Columns(); ++c) {
        for (int32_t r = 0; r < grid->Rows(); ++r) {
            float x1, y1, x2, y2;
            grid->CellRectangle(c, r, &x1, &y1, &x2, &y2);
            const uint32_t colour = grid->Cell(c, r) == CGrid::kBlocked ? kBlockedColour : kFreeColour;
            // The same colour goes to the four corners, which gives a flat cell without a
            // gradient.
            GR_Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
        }
    }
}

BUILTIN_FUNCTION(F_MPGridCreate)
{
    // The number returned is the grid id that the other built-ins take as their first argument.
    result = RValue_MakeReal(MPGrid_Create(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5)));
}

BUILTIN_FUNCTION(F_MPGridDestroy)
{
    MPGrid_Destroy(Int(args, 0));
}

BUILTIN_FUNCTION(F_MPGridClearAll)
{
    MPGrid_ClearAll(Int(args, 0));
}

BUILTIN_FUNCTION(F_MPGridClearCell)
{
    MPGrid_ClearCell(Int(args, 0), Int(args, 1), Int(args, 2));
}

BUILTIN_FUNCTION(F_MPGridClearRectangle)
{
    MPGrid_ClearRectangle(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

BUILTIN_FUNCTION(F_MPGridAddCell)
{
    MPGrid_AddCell(Int(args, 0), Int(args, 1), Int(args, 2));
}

BUILTIN_FUNCTION(F_MPGridGetCell)
{
    result = RValue_MakeReal(MPGrid_GetCell(Int(args, 0), Int(args, 1), Int(args, 2)));
}

BUILTIN_FUNCTION(F_MPGridAddRectangle)
{
    MPGrid_AddRectangle(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

BUILTIN_FUNCTION(F_MPGridAddInstances)
{
    const int32_t id = Int(args, 0);
    const int32_t target = Int(args, 1);
    const bool precise = KVGetBool(args, 2);
    CInstanceIterator walk;
    // Self and other go in with the target, so it can be resolved relative to the calling
    // instances.
    walk.Init(target, Instance_AsObject(self), Instance_AsObject(other), false);
    for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
        // The walk can yield objects that are not instances; they become null here and are
        // skipped, as are instances with an inactive flag set.
        CInstance* instance = object->kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
        if (instance != nullptr && (instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0) {
            MPGrid_AddInstance(id, instance, precise);
        }
    }
}

BUILTIN_FUNCTION(F_MPGridPath)
{
    const int32_t id = Int(args, 0);
    CPath* path = Path_Get(Int(args, 1));
    // Tested before the search, which writes into the path; result is left unset after this error.
    if (path == nullptr) {
        VM_Error("Trying to assign to a non-existing path.");
        return;
    }
    // The script learns just whether a route was found, as 1 or 0; the route itself ends up in the
    // path object.
    const bool found = MPGrid_Path(id, path, Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5), KVGetBool(args, 6));
    result = RValue_MakeReal(found ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_MPGridDraw)
{
    MPGrid_Draw(Int(args, 0));
}

BUILTIN_FUNCTION(F_MPGridToDSGrid)
{
    MPGrid_ToDSGrid(Int(args, 0), Int(args, 1));
}
