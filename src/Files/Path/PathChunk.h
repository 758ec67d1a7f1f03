// Paths chunk (PATH): its loader, which fills the path table from the data file's path records.
#pragma once

#include <cstdint>

// Takes (payload, payload length, image base); sizes the path table to the chunk's slots and loads
// each record. False (with a message, the table left empty) for a list, record, name or point run
// that does not lie inside the payload and image, a name offset of 0 or a negative point count.
bool Path_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
