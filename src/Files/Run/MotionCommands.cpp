// The motion back ends: stepping until contact or until free, bouncing, snapping, heading for a point.
#include "Files/Run/MotionCommands.h"

#include <cmath>

#include "Files/Code/Script.h"
#include "Files/Run/PlaceQuery.h"

namespace {

constexpr const char* kNotInstance = "current self is not an instance";
// Degrees to radians with pi in single precision, as every motion angle is taken.
constexpr float kPi = 3.1415927f;
// Steps taken for a maximum distance of 0 or less.
constexpr int32_t kUnlimitedSteps = 1000;
// Advanced bounce: probes this many degrees apart, at most this many on each side.
constexpr float kBounceProbeDegrees = 10.0f;
constexpr int32_t kBounceProbes = 35;

// On null the error has already been raised, so the commands simply return.
CInstance* Caller(CInstance* self)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("%s", kNotInstance);
    }
    return caller;
}

// round(maxDistance) steps, 1000 for 0 or less; converted only once it is in range.
int32_t StepCount(float maxDistance)
{
    // Written as a negated test so that a maxDistance that is not a number also takes the default.
    if (!(maxDistance > 0.0f)) {
        return kUnlimitedSteps;
    }
    // A distance of 0.4 rounds to 0 steps, so neither stepping command moves. INT32_MAX as a float
    // is 2147483648, one past the largest int32_t, hence >= before the cast, which would be
    // undefined there.
    const float steps = Motion_Nearest(maxDistance);
    return steps >= static_cast<float>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(steps);
}

float Radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

// Tests the place one step of the caller's speed away. The sine is subtracted because y grows
// downwards: with speed 4 and 90 degrees the probe is at (x0, y0 - 4).
bool ProbeFree(CInstance* caller, float x0, float y0, float degrees, bool all)
{
    const float r = Radians(degrees);
    return Motion_PlaceFree(caller, x0 + std::cos(r) * caller->speed, y0 - std::sin(r) * caller->speed, all);
}

void SimpleBounce(CInstance* caller, float x0, float y0, bool all)
{
    // All three probes are taken before any speed is reversed, because the setters change the
    // values that the probes use. With hspeed 4 and vspeed 3 beside a wall on the right, only the
    // horizontal and diagonal probes are blocked, and the speeds become -4 and 3.
    const bool a = Motion_PlaceFree(caller, x0 + caller->hspeed, y0, all);
    const bool b = Motion_PlaceFree(caller, x0, y0 + caller->vspeed, all);
    const bool c = Motion_PlaceFree(caller, x0 + caller->hspeed, y0 + caller->vspeed, all);
    if (!a) {
        caller->SetHSpeed(-caller->hspeed);
        if (!b) {
            caller->SetVSpeed(-caller->vspeed);
        }
    } else if (!b) {
        caller->SetVSpeed(-caller->vspeed);
    } else if (!c) {
        // Each axis is free alone but not both together, as when meeting a corner head on, so both
        // speeds turn round.
        caller->SetHSpeed(-caller->hspeed);
        caller->SetVSpeed(-caller->vspeed);
    }
}

// Finds the first free heading on each side of the rounded direction d and mirrors d about the
// middle of that arc. Heading 300 onto a flat floor, with 180 and 360 the first free probes, gives
// 180 + 360 + 180 - 300 = 420, which is the heading 60. If every probe is blocked, a is d - 350
// and b is d + 350, so the result is d + 180, straight back.
void AdvancedBounce(CInstance* caller, float x0, float y0, bool collided, bool all)
{
    const float d = kBounceProbeDegrees * Motion_Nearest(caller->direction / kBounceProbeDegrees);
    float a = d;
    for (int32_t i = 0; i < kBounceProbes; ++i) {
        a -= kBounceProbeDegrees;
        if (ProbeFree(caller, x0, y0, a, all)) {
            break;
        }
        collided = true;
    }
    float b = d;
    for (int32_t i = 0; i < kBounceProbes; ++i) {
        b += kBounceProbeDegrees;
        if (ProbeFree(caller, x0, y0, b, all)) {
            // Reached with collided still false only when the start and the first probe on both
            // sides were free: there is nothing to bounce off and the direction stays.
            if (!collided) {
                return;
            }
            break;
        }
        collided = true;
    }
    caller->SetDirection(a + b + 180.0f - d);
}

}  // namespace

float Motion_Nearest(float value)
{
    // Halves go to the even neighbour under the default floating-point rounding mode: 2.5 gives 2
    // and 3.5 gives 4.
    return std::nearbyint(value);
}

bool Motion_PlaceFree(CInstance* instance, float x, float y, bool all)
{
    return all ? Command_PlaceEmpty(instance, x, y, TARGET_ALL) : Command_PlaceFree(instance, x, y);
}

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all)
{
    CInstance* caller = Caller(self);
    if (caller == nullptr) {
        return;
    }
    const int32_t steps = StepCount(maxDistance);
    const float c = std::cos(Radians(direction));
    const float s = std::sin(Radians(direction));
    if (steps < 1 || !Motion_PlaceFree(caller, caller->x, caller->y, all)) {
        return;
    }
    // Each place is tested before the caller moves there, so it ends on the last free one and
    // never inside an obstacle.
    for (int32_t i = 0; i < steps; ++i) {
        const float nx = caller->x + c;
        const float ny = caller->y - s;
        // Far out a step of 1 no longer changes a float, and a direction that is no number leads
        // nowhere: the rest of a huge distance would spin in place.
        if (!std::isfinite(nx) || !std::isfinite(ny) || (nx == caller->x && ny == caller->y) ||
            !Motion_PlaceFree(caller, nx, ny, all)) {
            return;
        }
        caller->SetPosition(nx, ny);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all)
{
    CInstance* caller = Caller(self);
    if (caller == nullptr) {
        return;
    }
    const int32_t steps = StepCount(maxDistance);
    const float c = std::cos(Radians(direction));
    const float s = std::sin(Radians(direction));
    if (Motion_PlaceFree(caller, caller->x, caller->y, all)) {
        return;
    }
    for (int32_t i = 0; i < steps; ++i) {
        // Kept to notice a step that changes nothing: at 16777216 a float plus 1 is still
        // 16777216, and the loop would only repeat itself.
        const float x = caller->x;
        const float y = caller->y;
        // Unlike Command_MoveContact, this moves first and tests afterwards, so when the steps run
        // out the caller stays where it got to, even if that place is still blocked.
        caller->SetPosition(x + c, y - s);
        if (Motion_PlaceFree(caller, caller->x, caller->y, all) || (caller->x == x && caller->y == y) ||
            !std::isfinite(caller->x) || !std::isfinite(caller->y)) {
            return;
        }
    }
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    CInstance* caller = Caller(self);
    if (caller == nullptr) {
        return;
    }
    bool collided = false;
    if (!Motion_PlaceFree(caller, caller->x, caller->y, all)) {
        caller->SetPosition(caller->xprevious, caller->yprevious);
        // Tells AdvancedBounce that there was contact, so it reflects even when the probes around
        // the restored position are free.
        collided = true;
    }
    // Read after the possible move back, so the probes start from the restored position.
    const float x0 = caller->x;
    const float y0 = caller->y;
    if (advanced) {
        AdvancedBounce(caller, x0, y0, collided, all);
    } else {
        SimpleBounce(caller, x0, y0, all);
    }
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    CInstance* caller = Caller(self);
    if (caller == nullptr) {
        return;
    }
    float x = caller->x;
    float y = caller->y;
    // A snap of 0 or less leaves its axis alone, which also avoids dividing by zero. With hsnap
    // 16, x = 40 gives 2.5, rounded to 2, so 32; x = 56 gives 3.5, rounded to 4, so 64.
    if (hsnap > 0.0f) {
        x = Motion_Nearest(x / hsnap) * hsnap;
    }
    if (vsnap > 0.0f) {
        y = Motion_Nearest(y / vsnap) * vsnap;
    }
    caller->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    CInstance* caller = Caller(self);
    if (caller == nullptr) {
        return;
    }
    // The raw offset to the point serves only to give the heading; the speed has to be set last,
    // or these two calls would overwrite it.
    caller->SetHSpeed(x - caller->x);
    caller->SetVSpeed(y - caller->y);
    caller->SetSpeed(speed);
}
