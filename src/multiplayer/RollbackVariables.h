// The rollback variables: frame numbers, the last rollback event and the session state.
#pragma once

#include <string>

// Appends the six read-only variables to the global block.
void Variable_RegisterRollbackVariables();

// "https://" and the API host: the api_env option's value when it has one, else the default host.
std::string Rollback_GetApiServer();
