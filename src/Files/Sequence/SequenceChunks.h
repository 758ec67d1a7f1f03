// Sequence and curve chunks (SEQN, ACRV): their loaders (the sequence payload kept for the reader to come) and the asset queries.
#pragma once

#include <cstdint>
#include <vector>

// Each takes (payload, payload length, image base) and returns success.
bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Sequence and curve assets as the asset lookups see them: until the sequence reader exists no
// sequence is found (-1), named (null) or listed; curves come from the curve table, found by their
// name byte for byte (unnamed ones never match) and listed in slot order.
int32_t Sequence_Find(const char* name);
const char* Sequence_GetName(int32_t index);
void Sequence_ListIds(std::vector<int32_t>& ids);
int32_t AnimCurve_Find(const char* name);
const char* AnimCurve_GetName(int32_t index);
void AnimCurve_ListIds(std::vector<int32_t>& ids);
