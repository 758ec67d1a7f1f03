// Activation candidates: the instances of a collision space that may be deactivated or activated, and the region rule.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

// The region of the region built-ins: right = left + width, bottom = top + height.
struct ActivationRegion {
    float left;
    float top;
    float right;
    float bottom;
    bool inside;
};

// Active instances of the space (3: every space): the room's active list, and its inactive list too
// while activation moves are pending (a just activated instance still sits there).
std::vector<CInstance*> Instance_ListActiveInSpace(int32_t space);
// Instances of the space whose only flag of destroyed, deactivated and pending rollback destroy is
// deactivated: the inactive list, and first the active list while moves are pending. The callback,
// when given, sees each before it is listed.
using ActivationCallback = void (*)(CInstance* instance, const ActivationRegion* region);
std::vector<CInstance*> Instance_ListDeactivatedInSpace(int32_t space, ActivationCallback callback,
                                                        const ActivationRegion* region);

// Whether the instance's bounding box (brought up to date) lies outside the region; a box touching
// its edge is not outside.
bool Activation_BoxOutside(CInstance* instance, const ActivationRegion& region);
// Whether only the deactivated flag of the three is set.
bool Activation_IsCandidate(const CInstance* instance);
