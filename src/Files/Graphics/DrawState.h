// The drawing state of the shape layer: draw colour and alpha, pixel offsets, circle precision and the quad-colour cache.
#pragma once

#include <cstdint>

struct D3DTexture;

// Highest circle precision; the tables hold one entry more.
constexpr int32_t CIRCLE_PRECISION_MAX = 64;

void GR_Draw_SetColour(uint32_t colour);
uint32_t GR_Draw_GetColour();
// alpha 0..1, clamped (NaN is 0), truncated to a byte.
void GR_Draw_SetAlpha(double alpha);
double GR_Draw_GetAlpha();
uint32_t GR_Draw_GetAlphaByte();

// 4..64, rounded down to a multiple of 4; the tables are rebuilt.
void GR_Draw_SetCirclePrecision(int32_t precision);
int32_t GR_Draw_GetCirclePrecision();
// Precision 24 and its tables (start-up).
void GR_Draw_InitCirclePrecision();
// cos and sin of 2 k pi / precision, k = 0 .. precision.
float GR_Draw_CircleCos(int32_t k);
float GR_Draw_CircleSin(int32_t k);

// The pixel offsets added to the coordinates of most shapes.
float GR_Draw_GetOffsetX();
float GR_Draw_GetOffsetY();
void GR_Draw_SetOffsets(float x, float y);
// The game's options: the draw colour word, and offsets of 0 when the game leaves them off.
void GR_Draw_ApplyGameOptions(uint32_t drawColour, float offsetX, float offsetY);

// Game end and shutdown: the game's default draw colour with alpha 255, the text state reset, the
// debug overlay's texture forgotten.
void GR_Draw_ResetState();

// Corner ids in quad colours (shader_enable_corner_id).
void GR_SetCornerIdsEnabled(bool on);
bool GR_GetCornerIdsEnabled();
// Four corner colours TL, TR, BR, BL of a textured quad; the array is shared until the next call.
const uint32_t* GR_GetQuadColours(uint32_t colour, double alpha);

// The device texture untextured shapes batch with.
D3DTexture* GR_Draw_DefaultTexture();

// Every field back to its start value (tests).
void GR_Draw_ResetStateForTest();
