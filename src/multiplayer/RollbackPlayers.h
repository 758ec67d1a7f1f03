// Rollback players: the player objects made for every player, their records and statuses, and the player layer.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

class CLayer;

// The script error when the room has no layer for the player objects.
constexpr const char* ROLLBACK_NO_PLAYER_LAYER_ERROR =
    "Could not get the layer to create players. You should pass layer name to the rollback_define_player function or "
    "create Instances layer.";

// The current room's layer named by rollback_define_player, or "Instances"; null when there is none.
CLayer* Rollback_FindPlayerLayer();
// A player object for every player of the player-instance map, in ascending order, on the player
// layer (a script error and none without the layer).
void Rollback_CreatePlayerObjects();
// The player object of one player at (0, 0) on the layer, its player variables set before its
// pre-create and create events.
void Rollback_CreatePlayerObject(CLayer* layer, int32_t playerId);
// result = a new struct of the player's record (a script error and the empty struct for a player
// out of range).
void Rollback_GetPlayerInfo(RValue& result, int32_t playerId);
// The record of a player on this machine: "player <id>", joined, guest as given, a disc avatar
// (the record's own sprite, made once).
void Rollback_AddLocalPlayerInfo(int32_t playerId, bool guest);
// The status of a player that has a record.
void Rollback_SetPlayerStatus(int32_t playerId, const char* status);
