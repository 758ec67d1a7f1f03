// The game family of built-ins: motion, placement, instances and the game's own state.
#include "Files/Function/Function_Game.h"

#include "Files/Function/InstanceBuiltins.h"

namespace {

// Rows in the family's registration order; the built-ins still to come take their places between.
constexpr BuiltinEntry kGameBuiltins[] = {
    {"instance_find", &F_InstanceFind, 2},
    {"instance_exists", &F_InstanceExists, 1},
    {"instance_number", &F_InstanceNumber, 1},
    {"instance_nearest", &F_InstanceNearest, 3},
    {"instance_furthest", &F_InstanceFurthest, 3},
    {"instance_create_depth", &F_InstanceCreateDepth, 4},
    {"instance_create_layer", &F_InstanceCreateLayer, 4},
    {"instance_copy", &F_InstanceCopy, 1},
    {"instance_change", &F_InstanceChange, 2},
    {"instance_destroy", &F_InstanceDestroy, -1},
    {"instance_id_get", &F_InstanceIdGet, 1},
    {"instance_deactivate_all", &F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", &F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", &F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", &F_InstanceActivateAll, 0},
    {"instance_activate_object", &F_InstanceActivateObject, 1},
    {"instance_activate_region", &F_InstanceActivateRegion, 5},
};

}  // namespace

void Function_Game_Register()
{
    Function_AddTable(kGameBuiltins);
}
