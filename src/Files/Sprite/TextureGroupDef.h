// TextureGroupDef: the reader of texture-group definitions, which makes the sprites a run-time texture group lays out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Files/Graphics/TPageEntry.h"

class CSprite;
struct TextureGroupInfo;

// The definition's keys, compared as variable ids (sprite_get_info reads the same ids).
enum TextureGroupKey : int32_t {
    TGKEY_SPRITES, TGKEY_FRAMES, TGKEY_WIDTH, TGKEY_HEIGHT, TGKEY_XOFFSET, TGKEY_YOFFSET, TGKEY_TP, TGKEY_X,
    TGKEY_Y, TGKEY_W, TGKEY_H, TGKEY_X_OFFSET, TGKEY_Y_OFFSET, TGKEY_CROP_WIDTH, TGKEY_CROP_HEIGHT,
    TGKEY_ORIGINAL_WIDTH, TGKEY_ORIGINAL_HEIGHT, TGKEY_TEXTURE, TGKEY_BBOX_LEFT, TGKEY_BBOX_TOP, TGKEY_BBOX_RIGHT,
    TGKEY_BBOX_BOTTOM, TGKEY_FRAME_SPEED, TGKEY_FRAME_TYPE, TGKEY_ROTATED_BOUNDS, TGKEY_NINESLICE, TGKEY_LEFT,
    TGKEY_RIGHT, TGKEY_TOP, TGKEY_BOTTOM, TGKEY_TILEMODE_LEFT, TGKEY_TILEMODE_RIGHT, TGKEY_TILEMODE_TOP,
    TGKEY_TILEMODE_BOTTOM, TGKEY_TILEMODE_CENTRE, TGKEY_MESSAGES, TGKEY_FRAME, TGKEY_MESSAGE, TGKEY_DURATION,
    TGKEY_IMAGE_INDEX, TGKEY_FRAME_INFO, TGKEY_COLLISION_MASK, TGKEY_COLLISION_MASKS, TGKEY_BBOX_KIND,
    TGKEY_COUNT,
};

// Resolves the key names to variable ids; again after the variable names were reset (a restart).
void TextureGroupDef_InternKeys();
// The id of a key (after TextureGroupDef_InternKeys).
int32_t TextureGroupDef_KeyId(TextureGroupKey key);

struct TextureGroupNineSlice {
    int32_t left = -1;
    int32_t top = -1;
    int32_t right = -1;
    int32_t bottom = -1;
    int32_t tilemode[5] = {};  // left, top, right, bottom, centre
};

struct TextureGroupMessage {
    double frame = 0.0;
    std::string message;
};

// A missing key yields frame 0, duration 1 or image 0.
struct TextureGroupFrameInfo {
    double frame = 0.0;
    double duration = 1.0;
    int32_t imageIndex = 0;
};

// Reads a definition (a struct) for a group just made: every sprite it describes is made and listed
// in the group. Each problem is printed and kept as the last message; false only after an unknown
// top-level key.
bool TextureGroupDef_Read(TextureGroupInfo* group, const RValue* definition);
// Makes the sprite of one definition (a struct); its index.
int32_t TextureGroupDef_ReadSprite(TextureGroupInfo* group, const char* name, const RValue* definition);
TPageEntry TextureGroupDef_ReadFrame(TextureGroupInfo* group, const RValue* definition, int32_t width, int32_t height,
                                     const char* name);
void TextureGroupDef_ReadNineSlice(TextureGroupNineSlice* out, const RValue* definition, const char* name);
void TextureGroupDef_ReadMessage(TextureGroupMessage* out, const RValue* definition, const char* name);
void TextureGroupDef_ReadFrameInfo(TextureGroupFrameInfo* out, const RValue* definition, const char* name);
// The sprite's owned masks from the mask arrays (values whose elements are the mask bytes) and the mask shape.
void TextureGroupDef_BuildMasks(CSprite* sprite, const char* name, const std::vector<const RValue*>& masks,
                                int32_t bboxKind);
// The last message the reader printed ("" before any).
const char* TextureGroupDef_LastMessage();
