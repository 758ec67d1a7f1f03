// Textured quad emitters: engine textures and texture-page entries drawn as six batch vertices each, and tiling.
#pragma once

#include <cstdint>

struct CTexture;
struct D3DTexture;
struct TPageEntry;

// Every member answers false when the texture or entry is missing (the texture-id members also when
// the texture is not ready), true otherwise, also when nothing had to be drawn. Angles are radians.
bool GR_Texture_Draw(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, double alpha);
bool GR_TPE_Draw(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, double alpha);
bool GR_Texture_DrawPart(int32_t texture, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, double alpha);
bool GR_TPE_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, double alpha);
// Colours top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_DrawGeneral(int32_t texture, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colourTL, uint32_t colourTR,
                            uint32_t colourBR, uint32_t colourBL, double alpha);
bool GR_TPE_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colourTL, uint32_t colourTR,
                        uint32_t colourBR, uint32_t colourBL, double alpha);
// The entry's page rectangle stretched over four points TL, TR, BR, BL.
bool GR_TPE_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    uint32_t colour, double alpha);
bool GR_Texture_DrawSimple(int32_t texture, float x, float y);
bool GR_TPE_DrawSimple(TPageEntry* entry, float x, float y);
// Tiles covering the area (left, top, width, height) in the tiled directions.
bool GR_Texture_DrawTiled(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, double alpha);
// Tiles covering the current view's visible area; the four area values are not read.
bool GR_TPE_DrawTiled(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                      bool tileHorizontally, bool tileVertically, float, float, float, float, uint32_t colour,
                      double alpha);
// The texture record an entry's page draws from, or null when the entry or its page is missing.
CTexture* GR_TPE_GetTexture(const TPageEntry* entry);
// points: x, y of TL, TR, BR, BL; colours in the same order. False when the batch has no room.
bool GR_EmitTexturedQuad(D3DTexture* texture, const float* points, float uLeft, float vTop, float uRight, float vBottom,
                         const uint32_t* colours);
// Draws the source rectangle (left, top, width, height) 1:1 at (x, y) of the current render target, whose
// size the destination record gives; the matrices, viewport and scissor are put back afterwards.
void GR_Draw_CopyTextureRegion(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t left,
                              int32_t top, int32_t width, int32_t height);
