// The rollback variables. Without a rollback session they read the state of a game that never started one.
#include "multiplayer/RollbackVariables.h"

#include "Files/BuiltinVariables/VariableAccessors.h"
#include "Files/Run/RunGame.h"

namespace {

// The confirmed frame without a session.
constexpr int64_t ROLLBACK_NO_CONFIRMED_FRAME = -1;

VARIABLE_GETTER(GV_RollbackCurrentFrame)
{
    RValue_SetInt64(out, Run_GetRollbackFrame());
    return true;
}

VARIABLE_GETTER(GV_RollbackConfirmedFrame)
{
    RValue_SetInt64(out, ROLLBACK_NO_CONFIRMED_FRAME);
    return true;
}

VARIABLE_GETTER(GV_RollbackEventId)
{
    RValue_SetInt64(out, 0);
    return true;
}

VARIABLE_GETTER(GV_RollbackEventParam)
{
    RValue_SetUndefined(out);
    return true;
}

VARIABLE_GETTER(GV_RollbackGameRunning)
{
    RValue_SetBool(out, false);
    return true;
}

// The API host comes with the rollback session's set-up; without one there is no server to name.
VARIABLE_GETTER(GV_RollbackApiServer)
{
    RValue_SetUndefined(out);
    return true;
}

}  // namespace

void Variable_RegisterRollbackVariables()
{
    Variable_BuiltIn_Add("rollback_current_frame", &GV_RollbackCurrentFrame, nullptr);
    Variable_BuiltIn_Add("rollback_confirmed_frame", &GV_RollbackConfirmedFrame, nullptr);
    Variable_BuiltIn_Add("rollback_event_id", &GV_RollbackEventId, nullptr);
    Variable_BuiltIn_Add("rollback_event_param", &GV_RollbackEventParam, nullptr);
    Variable_BuiltIn_Add("rollback_game_running", &GV_RollbackGameRunning, nullptr);
    Variable_BuiltIn_Add("rollback_api_server", &GV_RollbackApiServer, nullptr);
}
