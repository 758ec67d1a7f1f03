// Sequence and curve chunks (SEQN, ACRV): their loaders into the sequence and curve tables, and the asset queries over both.
#pragma once

#include <cstdint>
#include <vector>

// Each takes (payload, payload length, image base) and returns success.
bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Sequence and curve assets as the asset lookups see them, from their tables: found by their name byte
// for byte (unnamed ones never match; -1 when none), named (null for an empty slot) and listed in
// slot order.
int32_t Sequence_Find(const char* name);
const char* Sequence_GetName(int32_t index);
void Sequence_ListIds(std::vector<int32_t>& ids);
int32_t AnimCurve_Find(const char* name);
const char* AnimCurve_GetName(int32_t index);
void AnimCurve_ListIds(std::vector<int32_t>& ids);
