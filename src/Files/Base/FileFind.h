// File attributes and file searches over both places of the file layer: the save area first, then the bundle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The attribute bits scripts see: read-only 1, hidden 2, system 4, folder 16, archive 32.
constexpr uint32_t FILE_SCRIPT_ATTRIBUTE_MASK = 0x37;
constexpr uint32_t FILE_SCRIPT_ATTRIBUTE_FOLDER = 16;

// The attribute word (masked to the script's bits) of the name resolved into the save area, or,
// when nothing of that name is there, resolved into the bundle; 0 when it is in neither.
uint32_t File_GetAttributes(const char* name);

// The names (without folders) that the mask matches in the save area and then in the bundle, each
// once (the first place's wins), without "." and "..". Folders only when want holds the folder bit;
// when want holds other bits, only files with at least one of them.
std::vector<std::string> FileFind_Collect(const char* mask, int32_t want);
