// The game's art, drawn by code: sprite frames and background tiles on RGBA pages.
#pragma once

#include "GamePng.h"

#include <cstdint>
#include <string>
#include <vector>

// Where one frame lies on a page.
struct GameArtFrame {
    int page = 0;
    int x = 0;
    int y = 0;
};

struct GameArtSprite {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<GameArtFrame> frames;
};

struct GameArtSet {
    std::vector<GameImage> pages;
    std::vector<GameArtSprite> sprites;  // index = sprite index in the data file
};

// Sprite indices of the art (the player's walks are 2 to 5: down, left, right, up).
enum GameArtSpriteIndex : int {
    GAME_SPRITE_TREE = 0,
    GAME_SPRITE_ROCK = 1,
    GAME_SPRITE_WALK_DOWN = 2,
    GAME_SPRITE_WALK_LEFT = 3,
    GAME_SPRITE_WALK_RIGHT = 4,
    GAME_SPRITE_WALK_UP = 5,
    GAME_SPRITE_GROUND = 6,
    GAME_SPRITE_FOREST_BORDER = 7,
    GAME_SPRITE_TREES = 8,
    GAME_SPRITE_COUNT = 9,
};

// Side of a background tile: it divides the room's 256, so tiled layers slide seamlessly.
constexpr int GAME_BACKGROUND_PERIOD = 64;

GameArtSet GameArt_Build();

// Index of the first texel within GAME_ART_RED_MARGIN of pure red in every channel, or -1.
constexpr int GAME_ART_RED_MARGIN = 96;
long GameArt_FindRedTexel(const std::vector<uint8_t>& rgba);
