// SkeletonDraw: the bounding polygons' lines, the animation events' listener, the draw's tint cache and colour words.
#pragma once

#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cstdint>

// The uniform a user shader declares to receive the slot's dark (tint-black) colour.
inline constexpr const char* SKELETON_TINT_UNIFORM = "td_SpineTintBlackColour";

// The most a colour channel's byte holds.
inline constexpr float SKELETON_CHANNEL_MAX = 255.0f;

// A 24-bit colour (red in the low byte) as channels of 0..1, with the alpha given.
inline spColor Skeleton_Colour(uint32_t colour, float alpha)
{
    constexpr float kChannelMax = SKELETON_CHANNEL_MAX;
    return spColor{static_cast<float>(colour & 0xFF) / kChannelMax, static_cast<float>((colour >> 8) & 0xFF) / kChannelMax,
                   static_cast<float>((colour >> 16) & 0xFF) / kChannelMax, alpha};
}

// A channel of 0..1 as a byte, clamped (a channel above 1 would otherwise wrap to a dim value; NaN is 0).
inline uint32_t Skeleton_ChannelByte(float channel)
{
    const float scaled = channel * SKELETON_CHANNEL_MAX;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= SKELETON_CHANNEL_MAX ? 255u : static_cast<uint32_t>(scaled);
}

// The box of the bounds, then each polygon closed, offset by (x, y).
void Skeleton_DrawBounds(const spSkeletonBounds* bounds, float x, float y);
// One line in the current draw colour: into the batch on the white texture while a shader is current,
// else as a plain line.
void Skeleton_DrawBoundsLine(float x1, float y1, float x2, float y2);
// Installed on every animation state: a key event becomes event other 59 of the current skeleton
// instance with a map of it in event_data; every other notice is ignored.
void Skeleton_AnimationStateListener(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event);
// Forgets the shader the tint uniform was looked up in (tests; a new device's shaders).
void Skeleton_ResetTintCache();
