// Nine-slice drawing: a bitmap frame cut by its borders into nine regions, each fitted to the requested size by its tile mode.
#pragma once

#include <cstdint>

class CNineSliceData;
class CSprite;

// The frame of a bitmap sprite at width x height (a negative size mirrors that axis), at the angle
// (degrees) about (x, y), where the origin scaled to the size lands, or the top-left corner with
// ignoreOrigin. All-stretch settings are emitted directly; any other mode draws the settings' cache,
// rebuilt when the size, frame, sprite, frame size or origin changed or the settings were edited.
void NineSlice_Draw(CNineSliceData& settings, float x, float y, float width, float height, float angle,
                    uint32_t colour, float alpha, int32_t frame, CSprite& sprite, bool ignoreOrigin);
