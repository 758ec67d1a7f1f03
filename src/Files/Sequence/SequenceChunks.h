// Sequence and curve chunks (SEQN, ACRV): their loaders, which keep the payloads for the loaders to come.
#pragma once

#include <cstdint>
#include <vector>

// Each takes (payload, payload length, image base) and returns success.
bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Sequence and curve assets as the asset lookups see them: until their loaders and tables exist no
// asset of either kind is found (-1), named (null) or listed.
int32_t Sequence_Find(const char* name);
const char* Sequence_GetName(int32_t index);
void Sequence_ListIds(std::vector<int32_t>& ids);
int32_t AnimCurve_Find(const char* name);
const char* AnimCurve_GetName(int32_t index);
void AnimCurve_ListIds(std::vector<int32_t>& ids);
