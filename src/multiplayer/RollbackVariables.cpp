// The rollback variables: the rollback frame, the confirmed frame, the last rollback event, whether the game runs, and the API server.
#include "multiplayer/RollbackVariables.h"

#include "Files/BuiltinVariables/VariableAccessors.h"
#include "Files/Runner/CommandLine.h"
#include "multiplayer/RollbackState.h"

#include <string>

namespace {

// The host of the online rollback service's API. This system has no online back end, so there is no
// host to name: a game that needs one is given it with the api_env option.
constexpr const char* kDefaultApiHost = "";

VARIABLE_GETTER(GV_RollbackCurrentFrame)
{
    RValue_SetInt64(out, Rollback_GetState().frame);
    return true;
}

VARIABLE_GETTER(GV_RollbackConfirmedFrame)
{
    // The session answers -1 without a back end.
    RValue_SetInt64(out, RollbackSession_GetConfirmedFrame(Rollback_GetState().session));
    return true;
}

VARIABLE_GETTER(GV_RollbackEventId)
{
    RValue_SetInt64(out, Rollback_GetState().eventId);
    return true;
}

VARIABLE_GETTER(GV_RollbackEventParam)
{
    RValue_Set(out, &Rollback_GetState().eventParam);
    return true;
}

VARIABLE_GETTER(GV_RollbackGameRunning)
{
    RValue_SetBool(out, Rollback_GetState().running);
    return true;
}

VARIABLE_GETTER(GV_RollbackApiServer)
{
    RValue_SetString(out, Rollback_GetApiServer().c_str());
    return true;
}

}  // namespace

std::string Rollback_GetApiServer()
{
    const char* configured = CommandLine_GetOptionValue("api_env");
    return std::string("https://") + (configured[0] != 0 ? configured : kDefaultApiHost);
}

void Variable_RegisterRollbackVariables()
{
    Variable_BuiltIn_Add("rollback_current_frame", &GV_RollbackCurrentFrame, nullptr);
    Variable_BuiltIn_Add("rollback_confirmed_frame", &GV_RollbackConfirmedFrame, nullptr);
    Variable_BuiltIn_Add("rollback_event_id", &GV_RollbackEventId, nullptr);
    Variable_BuiltIn_Add("rollback_event_param", &GV_RollbackEventParam, nullptr);
    Variable_BuiltIn_Add("rollback_game_running", &GV_RollbackGameRunning, nullptr);
    Variable_BuiltIn_Add("rollback_api_server", &GV_RollbackApiServer, nullptr);
}
