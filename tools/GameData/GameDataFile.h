// The built-in game's data file, written with the data-file writer at build time.
#pragma once

#include "GameArt.h"
#include "GameFont.h"

#include <cstdint>
#include <vector>

// The finished data file image over the art (GameArt_Build's) and the message font's sheet.
std::vector<uint8_t> GameData_Build(const GameArtSet& art, const GameFontSheet& font);

// The file's fixed choices that its test reads back.
constexpr int32_t GAME_ROOM_SIZE = 256;
constexpr int32_t GAME_MANAGER_INSTANCE_ID = 100001;
constexpr const char* GAME_ROOM_NAME = "rm_World";
constexpr const char* GAME_INSTANCE_LAYER = "Instances";
constexpr const char* GAME_BACKGROUND_LAYERS[3] = {"Ground", "ForestBorder", "Trees"};
