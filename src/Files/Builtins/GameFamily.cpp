// The game family of built-ins: motion, placement, instances and the game's own state.
#include "Files/Builtins/GameFamily.h"

#include "Files/Builtins/CollisionBuiltins.h"
#include "Files/Builtins/GameControlBuiltins.h"
#include "Files/Builtins/GeometryBuiltins.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Builtins/MPGridBuiltins.h"
#include "Files/Builtins/MotionBuiltins.h"
#include "Files/Builtins/PlaceBuiltins.h"
#include "Files/Builtins/PlannerBuiltins.h"
#include "Files/Sprite/SpriteDraw.h"

namespace {

// Rows in the family's registration order.
constexpr BuiltinEntry kGameBuiltins[] = {
    {"move_random", &F_MoveRandom, 2},
    {"place_free", &F_PlaceFree, 2},
    {"place_empty", &F_PlaceEmpty, 2},
    {"place_meeting", &F_PlaceMeeting, 3},
    {"place_snapped", &F_PlaceSnapped, 2},
    {"move_snap", &F_MoveSnap, 2},
    {"move_towards_point", &F_MoveTowardsPoint, 3},
    {"move_contact_solid", &F_MoveContactSolid, 2},
    {"move_contact_all", &F_MoveContactAll, 2},
    {"move_outside_solid", &F_MoveOutsideSolid, 2},
    {"move_outside_all", &F_MoveOutsideAll, 2},
    {"move_and_collide", &F_MoveAndCollide, 5},
    {"move_bounce_solid", &F_MoveBounceSolid, 1},
    {"move_bounce_all", &F_MoveBounceAll, 1},
    {"move_wrap", &F_MoveWrap, 3},
    {"motion_set", &F_MotionSet, 2},
    {"motion_add", &F_MotionAdd, 2},
    {"distance_to_point", &F_DistanceToPoint, 2},
    {"distance_to_object", &F_DistanceToObject, 1},
    {"sphere_is_visible", &F_SphereIsVisible, 4},
    {"path_start", &F_PathStart, 4},
    {"path_end", &F_PathEnd, 0},
    {"mp_linear_step", &F_MPLinearStep, 4},
    {"mp_linear_path", &F_MPLinearPath, 5},
    {"mp_linear_step_object", &F_MPLinearStepObject, 4},
    {"mp_linear_path_object", &F_MPLinearPathObject, 5},
    {"mp_potential_settings", &F_MPPotentialSettings, 4},
    {"mp_potential_step", &F_MPPotentialStep, 4},
    {"mp_potential_path", &F_MPPotentialPath, 6},
    {"mp_potential_step_object", &F_MPPotentialStepObject, 4},
    {"mp_potential_path_object", &F_MPPotentialPathObject, 6},
    {"mp_grid_create", &F_MPGridCreate, 6},
    {"mp_grid_destroy", &F_MPGridDestroy, 1},
    {"mp_grid_clear_all", &F_MPGridClearAll, 1},
    {"mp_grid_clear_cell", &F_MPGridClearCell, 3},
    {"mp_grid_clear_rectangle", &F_MPGridClearRectangle, 5},
    {"mp_grid_add_cell", &F_MPGridAddCell, 3},
    {"mp_grid_get_cell", &F_MPGridGetCell, 3},
    {"mp_grid_add_rectangle", &F_MPGridAddRectangle, 5},
    {"mp_grid_add_instances", &F_MPGridAddInstances, 3},
    {"mp_grid_path", &F_MPGridPath, 7},
    {"mp_grid_draw", &F_MPGridDraw, 1},
    {"mp_grid_to_ds_grid", &F_MPGridToDSGrid, 2},
    {"collision_point", &F_CollisionPoint, 5},
    {"collision_point_list", &F_CollisionPointList, 7},
    {"collision_rectangle", &F_CollisionRectangle, 7},
    {"collision_rectangle_list", &F_CollisionRectangleList, 9},
    {"collision_circle", &F_CollisionCircle, 6},
    {"collision_circle_list", &F_CollisionCircleList, 8},
    {"collision_ellipse", &F_CollisionEllipse, 7},
    {"collision_ellipse_list", &F_CollisionEllipseList, 9},
    {"collision_line", &F_CollisionLine, 7},
    {"collision_line_list", &F_CollisionLineList, 9},
    {"instance_find", &F_InstanceFind, 2},
    {"instance_exists", &F_InstanceExists, 1},
    {"instance_number", &F_InstanceNumber, 1},
    {"instance_position", &F_InstancePosition, 3},
    {"instance_position_list", &F_InstancePositionList, 5},
    {"instance_nearest", &F_InstanceNearest, 3},
    {"instance_furthest", &F_InstanceFurthest, 3},
    {"instance_place", &F_InstancePlace, 3},
    {"instance_place_list", &F_InstancePlaceList, 5},
    {"instance_create_depth", &F_InstanceCreateDepth, 4},
    {"instance_create_layer", &F_InstanceCreateLayer, 4},
    {"instance_copy", &F_InstanceCopy, 1},
    {"instance_change", &F_InstanceChange, 2},
    {"instance_destroy", &F_InstanceDestroy, -1},
    {"position_empty", &F_PositionEmpty, 2},
    {"position_meeting", &F_PositionMeeting, 3},
    {"position_destroy", &F_PositionDestroy, 2},
    {"position_change", &F_PositionChange, 4},
    {"instance_id_get", &F_InstanceIdGet, 1},
    {"instance_deactivate_all", &F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", &F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", &F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", &F_InstanceActivateAll, 0},
    {"instance_activate_object", &F_InstanceActivateObject, 1},
    {"instance_activate_region", &F_InstanceActivateRegion, 5},
    {"room_goto", &F_RoomGoto, 1},
    {"room_goto_previous", &F_RoomGotoPrevious, 0},
    {"room_goto_next", &F_RoomGotoNext, 0},
    {"room_previous", &F_RoomPrevious, 1},
    {"room_next", &F_RoomNext, 1},
    {"room_restart", &F_RoomRestart, 0},
    {"game_end", &F_GameEnd, -1},
    {"game_restart", &F_GameRestart, 0},
    {"game_load", &F_GameLoad, 1},
    {"game_save", &F_GameSave, 1},
    {"game_save_buffer", &F_GameSaveBuffer, 1},
    {"game_load_buffer", &F_GameLoadBuffer, 1},
    {"game_change", &F_GameChange, 2},
    {"sleep", &F_Sleep, 1},
    {"scheduler_resolution_set", &F_SchedulerResolutionSet, 1},
    {"scheduler_resolution_get", &F_SchedulerResolutionGet, 0},
    {"point_in_rectangle", &F_PointInRectangle, 6},
    {"point_in_triangle", &F_PointInTriangle, 8},
    {"point_in_circle", &F_PointInCircle, 5},
    {"rectangle_in_rectangle", &F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", &F_RectangleInTriangle, 10},
    {"rectangle_in_circle", &F_RectangleInCircle, 7},
};

}  // namespace

// The one row of the table above whose handler is defined here; the others come from the included
// built-in headers. The table takes this function's address before its body appears, so the
// declaration in the family's header has to stay. The handler never looks at argc and reads args 0
// to 3, which is why its row says 4: reading a further argument here means changing that number
// too.
BUILTIN_FUNCTION(F_SphereIsVisible)
{
    // The four values are read as 32-bit floats, so large coordinates lose their low digits before
    // the test: 16777217 becomes 16777216. C++ leaves the order of the four reads open, so nothing
    // may depend on which argument is converted first. The closing false is what leaves the world
    // matrix out, so the centre has to be given in world space already, not relative to a model
    // being drawn.
    result = RValue_MakeBool(Sprite_SphereInView(KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetFloat(args, 2),
                                                 KVGetFloat(args, 3), false));
}

// Runs ahead of the other families' registration, and built-in numbers follow registration order.
// A row inserted, removed or moved in the table therefore shifts the numbers of the rows after it,
// and a change in the row count shifts the families registered later as well.
void Function_Game_Register()
{
    // The array is passed whole and without a count, so a new row needs no change here. A row's
    // number is the argument count its handler relies on: game_change has 2 and reads args 0 and 1
    // unchecked. The value -1 marks a count that varies, and such a handler has to test argc
    // itself, as game_end does before it reads an exit code. The table is a namespace-scope
    // constant, so its rows and name texts stay valid after this call returns.
    Function_AddTable(kGameBuiltins);
}
