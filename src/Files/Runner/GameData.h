// The loaded game data image: where it lies, so that texts and code inside it are never freed.
#pragma once

#include <cstdint>

// Records the image the data-file loader read (null and 0 when none is loaded).
void GameData_SetImage(const uint8_t* image, uint32_t size);

const uint8_t* GameData_GetImage();
uint32_t GameData_GetSize();

// True when the pointer lies inside the loaded image.
bool GameData_Contains(const void* pointer);
