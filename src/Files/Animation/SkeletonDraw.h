// SkeletonDraw: the bounding polygons' lines, the animation events' listener and the draw's tint cache.
#pragma once

#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cstdint>

// The uniform a user shader declares to receive the slot's dark (tint-black) colour.
inline constexpr const char* SKELETON_TINT_UNIFORM = "td_SpineTintBlackColour";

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
