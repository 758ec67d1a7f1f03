// The scripts chunk (SCPT) loader.
#pragma once

#include <cstdint>

// Loads the SCPT chunk: one script per slot with a record, names in slot order. False, with a
// message, when a count or record does not lie inside the game data.
bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
