// The data file's assets the compiled game names by index, and their reference values.
#pragma once

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/Script.h"

#include <cstdint>

// Objects: two kinds of scenery, the manager, the player, and the parent whose instances slide.
constexpr int32_t KVC_OBJECT_SCENERY_A = 0;
constexpr int32_t KVC_OBJECT_MANAGER = 1;
constexpr int32_t KVC_OBJECT_PLAYER = 2;
constexpr int32_t KVC_OBJECT_SLIDING = 3;
constexpr int32_t KVC_OBJECT_SCENERY_B = 4;
// The player's walking sprites by direction.
constexpr int32_t KVC_SPRITE_WALK_DOWN = 2;
constexpr int32_t KVC_SPRITE_WALK_LEFT = 3;
constexpr int32_t KVC_SPRITE_WALK_RIGHT = 4;
constexpr int32_t KVC_SPRITE_WALK_UP = 5;
// The music and the message font.
constexpr int32_t KVC_SOUND_MUSIC = 0;
constexpr int32_t KVC_FONT_MESSAGE = 0;

constexpr RValue KVC_ObjectRef(int32_t index)
{
    return RValue_MakeRef(ASSET_REF_TAG_BASE + ASSET_TYPE_OBJECT, index);
}

constexpr RValue KVC_SpriteRef(int32_t index)
{
    return RValue_MakeRef(ASSET_REF_TAG_BASE + ASSET_TYPE_SPRITE, index);
}

constexpr RValue KVC_SoundRef(int32_t index)
{
    return RValue_MakeRef(ASSET_REF_TAG_BASE + ASSET_TYPE_SOUND, index);
}
