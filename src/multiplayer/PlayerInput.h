// A player's rollback input as scripts read it: a struct of named values from the player's records.
#pragma once

#include <cstdint>

struct RValue;

// result = a new struct: every definition field of the player's current record under its name
// (positions as numbers, analogue buttons 0..1, axes -1..1, other fields 0 or 1 with "_pressed"
// and "_released" beside them against the previous record); a name shared by several codes shows
// its first nonzero value. With mocks, the player's mock fields are then read straight from this
// machine's devices. A player outside the players raises a script error and gives the empty struct.
void RollbackInput_GetPlayerInput(RValue& result, int32_t playerId, bool withMocks);
