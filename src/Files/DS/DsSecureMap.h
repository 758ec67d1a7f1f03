// Protected ds_map data: the machine tag and the tagged Base64 text of a map's JSON.
//
// This is an encoding, not encryption: anyone can decode the Base64. The tag only ties the data to
// the machine that wrote it.
#pragma once

#include <cstdint>

// Characters of the machine tag.
constexpr int32_t DS_MACHINE_TAG_LENGTH = 80;

// A new heap text (MEMORY_FREE): 80 lowercase hex digits from two SHA-1 digests of texts derived
// from the machine GUID, their 32-bit words alternating.
char* DS_BuildMachineTag();
// Whether the first 80 bytes equal this machine's tag.
bool DS_SecureHeaderMatches(const char* header);
// The protected text of a map (tag, then Base64 of its JSON text and the terminating zero); a new
// heap text, "{ }" standing in for an index that names no map. Null for a map nested too deep to
// write.
char* DS_SecureEncodeMap(int32_t mapIndex);
// The index of a new map read from protected bytes, or -1 (too short, another machine's tag, or
// text that does not parse).
int32_t DS_SecureDecodeMap(const uint8_t* bytes, uint32_t length);
