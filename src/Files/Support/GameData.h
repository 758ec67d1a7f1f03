// The loaded game data image: where it lies, so that texts and code inside it are never freed.
#pragma once

#include <cstdint>

// Records the image the data-file loader read (null and 0 when none is loaded).
void GameData_SetImage(const uint8_t* image, uint32_t size);

const uint8_t* GameData_GetImage();
uint32_t GameData_GetSize();

// True when the pointer lies inside the loaded image.
bool GameData_Contains(const void* pointer);
// True when length bytes from the pointer lie inside the loaded image (length 0: the pointer may be
// the image end).
bool GameData_ContainsRange(const void* pointer, uint64_t length);
// The bytes at an image offset when length of them lie inside the image, else null.
const uint8_t* GameData_At(uint64_t offset, uint64_t length);
// A name reference (image offset of a NUL-terminated text): true with null for 0, true with the text
// when it starts inside the image and ends with a NUL before the image end, else false.
bool GameData_ReadName(uint32_t offset, const char** text);

// Records the string list of the loaded image: count u32 image offsets, each of a text's u32 byte
// length, which the text and its terminating zero follow (null and 0 when none).
void GameData_SetStrings(const uint32_t* offsets, uint32_t count);
// How many strings the list holds, and a number that changes whenever a list (or none) replaces it:
// holders of pointers into the strings see from it that they must let them go.
uint32_t GameData_GetStringCount();
uint32_t GameData_GetStringsGeneration();
// The text of string index and its length; null for an index outside the list or an entry that
// does not lie whole inside the image.
const char* GameData_GetString(uint32_t index, uint32_t* length);
