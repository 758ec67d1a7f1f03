// The motion built-ins: motion vectors, random and snapped positions, wrapping, contact, bounces and move_and_collide.
#include "Files/Builtins/MotionBuiltins.h"

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Builtins/PlaceBuiltins.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/MotionCommands.h"
#include "Files/Run/PlaceQuery.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Random.h"

namespace {

// Positions move_random tries before it leaves the instance where it is.
constexpr int32_t kRandomAttempts = 100;
// move_and_collide: its default sub-step count, the smallest move it makes, and the factor of its
// sliding candidates (1 / sqrt(2) in single precision).
constexpr int32_t kCollideIterations = 4;
constexpr double kCollideMinMove = 0.00001;
constexpr float kSlideFactor = 0.70710677f;

CInstance* InstanceOrError(CInstance* self, const char* message)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("%s", message);
    }
    return caller;
}

// A draw in [x1, x1 + |x2 - x1|); a range of 0 keeps x1 (a draw of 0 values has no answer).
float RandomIn(float x1, float x2)
{
    const int32_t range = static_cast<int32_t>(std::fabs(x2 - x1));
    return range > 0 ? x1 + static_cast<float>(Random_NextInt(range)) : x1;
}

float SnapDown(float value, float snap)
{
    return snap > 0.0f ? std::floor(value / snap) * snap : value;
}

// The wrap of one coordinate around a room side of length size.
float Wrap(float value, float size, float margin)
{
    if (value < -margin) {
        value += size + 2.0f * margin;
    }
    if (value > size + margin) {
        value -= size + 2.0f * margin;
    }
    return value;
}

// move_and_collide's state: its limits, direction, hits and the instance it moves.
struct CollideMove {
    CInstance* caller;
    RValue target;
    RValue* hits;
    bool limitX, limitY;
    float minX, maxX, minY, maxY;

    float ClampX(float v) const { return limitX ? (v < minX ? minX : std::min(v, maxX)) : v; }
    float ClampY(float v) const { return limitY ? (v < minY ? minY : std::min(v, maxY)) : v; }

    void Note(const RValue& hit)
    {
        RefArray* record = hits->arr;
        for (int32_t i = 0; record != nullptr && i < RefArray_Length(record); ++i) {
            const RValue* known = RefArray_ElementAt(record, i);
            if (known->Kind() == hit.Kind() && known->i64 == hit.i64) {
                return;
            }
        }
        Script_ArrayPush(*hits, hit);
    }

    // Moves there when the caller meets nothing of the target; else notes the hit.
    bool TryMove(float x, float y)
    {
        const float cx = ClampX(x);
        const float cy = ClampY(y);
        RValue hit = Collision_InstancePlace(caller, cx, cy, &target);
        if (hit.Kind() == KIND_NUMBER && hit.real == -1.0) {
            caller->SetPosition(cx, cy);
            return true;
        }
        Note(hit);
        return false;
    }
};

// The optional argument at index when present and not undefined.
const RValue* Optional(int argc, RValue* args, int index)
{
    return index < argc && args[index].Kind() != KIND_UNDEFINED ? &args[index] : nullptr;
}

// One slide after a blocked step: the a-th candidates on either side (or along the perpendicular);
// the multiple of the step used, or 0 when every candidate was blocked.
int32_t Slide(CollideMove& move, int32_t attempts, float s, float ux, float uy, bool perpendicular, float px, float py)
{
    CInstance* caller = move.caller;
    for (int32_t a = 1; a <= attempts; ++a) {
        const float fa = static_cast<float>(a);
        const float k = kSlideFactor * s;
        if (perpendicular) {
            if (move.TryMove(caller->x + k * (ux + fa * px), caller->y + k * (uy + fa * py))) {
                return a;
            }
            continue;
        }
        if (move.TryMove(caller->x + k * (ux + fa * uy), caller->y + k * (uy - fa * ux)) ||
            move.TryMove(caller->x + k * (ux - fa * uy), caller->y + k * (uy + fa * ux))) {
            return a;
        }
    }
    return 0;
}

void MoveAndCollide(CollideMove& move, float dx, float dy, int32_t iterations, float xoff, float yoff)
{
    const bool perpendicular = xoff != 0.0f || yoff != 0.0f;
    float px = 0.0f, py = 0.0f;
    if (perpendicular) {
        const float length = std::sqrt(xoff * xoff + yoff * yoff);
        px = xoff / length;
        py = yoff / length;
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    // A vector of no finite length has no direction to move in.
    if (!std::isfinite(length)) {
        return;
    }
    const float ux = dx / length;
    const float uy = dy / length;
    float remaining = length;
    const float step = length / static_cast<float>(iterations);
    CInstance* caller = move.caller;
    for (int32_t i = 0; i < iterations; ++i) {
        float s = step;
        if (step > remaining) {
            if (remaining <= 0.0f) {
                return;
            }
            s = remaining;
        }
        // A step that no longer changes the position (too small for the coordinates, or held at the
        // limits) changes nothing in the iterations left: the place is free, so each would stay there
        // (a huge iteration count ran billions of them).
        if (move.ClampX(caller->x + s * ux) == caller->x && move.ClampY(caller->y + s * uy) == caller->y) {
            return;
        }
        if (move.TryMove(caller->x + s * ux, caller->y + s * uy)) {
            remaining -= s;
            continue;
        }
        const int32_t used = Slide(move, iterations - i, s, ux, uy, perpendicular, px, py);
        if (used == 0) {
            return;
        }
        remaining -= static_cast<float>(used) * s;
    }
}

}  // namespace

BUILTIN_FUNCTION(F_MotionSet)
{
    CInstance* caller = InstanceOrError(self, "motion_set() can only be called from an instance\n");
    if (caller != nullptr) {
        caller->SetDirection(KVGetFloat(args, 0));
        caller->SetSpeed(KVGetFloat(args, 1));
    }
}

BUILTIN_FUNCTION(F_MotionAdd)
{
    CInstance* caller = InstanceOrError(self, "motion_add() can only be called from an instance\n");
    if (caller != nullptr) {
        caller->AddMotion(KVGetFloat(args, 0), KVGetFloat(args, 1));
    }
}

BUILTIN_FUNCTION(F_MoveTowardsPoint)
{
    Command_MoveTowardsPoint(self, KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetFloat(args, 2));
}

BUILTIN_FUNCTION(F_MoveRandom)
{
    CInstance* caller = InstanceOrError(self, "move_random() can only be called from an instance\n");
    if (caller == nullptr || Run_CurrentRoom == nullptr) {
        return;
    }
    const float hsnap = static_cast<float>(KVGetInt32(args, 0));
    const float vsnap = static_cast<float>(KVGetInt32(args, 1));
    const float width = static_cast<float>(Run_CurrentRoom->width);
    const float height = static_cast<float>(Run_CurrentRoom->height);
    float x1 = 0.0f, x2 = width, y1 = 0.0f, y2 = height;
    if (Sprite_Exists(caller->spriteIndex) || Sprite_Exists(caller->maskIndex)) {
        // The range keeps the bounding box inside the room.
        caller->ComputeBoundingBox(true);
        x1 = Motion_Nearest(caller->x - caller->bbox[0]);
        x2 = Motion_Nearest(width + caller->x - caller->bbox[2]);
        y1 = Motion_Nearest(caller->y - caller->bbox[1]);
        y2 = Motion_Nearest(height + caller->y - caller->bbox[3]);
    }
    for (int32_t attempt = 0; attempt < kRandomAttempts; ++attempt) {
        const float nx = SnapDown(RandomIn(x1, x2), hsnap);
        const float ny = SnapDown(RandomIn(y1, y2), vsnap);
        if (Command_PlaceFree(caller, nx, ny)) {
            caller->SetPosition(nx, ny);
            return;
        }
    }
}

BUILTIN_FUNCTION(F_MoveSnap)
{
    Command_MoveSnap(self, KVGetFloat(args, 0), KVGetFloat(args, 1));
}

BUILTIN_FUNCTION(F_MoveWrap)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr || Run_CurrentRoom == nullptr) {
        return;
    }
    const float margin = KVGetFloat(args, 2);
    if (KVGetBool(args, 0)) {
        caller->SetPosition(Wrap(caller->x, static_cast<float>(Run_CurrentRoom->width), margin), caller->y);
    }
    if (KVGetBool(args, 1)) {
        caller->SetPosition(caller->x, Wrap(caller->y, static_cast<float>(Run_CurrentRoom->height), margin));
    }
}

BUILTIN_FUNCTION(F_MoveContactSolid)
{
    Command_MoveContact(self, KVGetFloat(args, 0), KVGetFloat(args, 1), false);
}

BUILTIN_FUNCTION(F_MoveContactAll)
{
    Command_MoveContact(self, KVGetFloat(args, 0), KVGetFloat(args, 1), true);
}

BUILTIN_FUNCTION(F_MoveOutsideSolid)
{
    Command_MoveOutside(self, KVGetFloat(args, 0), KVGetFloat(args, 1), false);
}

BUILTIN_FUNCTION(F_MoveOutsideAll)
{
    Command_MoveOutside(self, KVGetFloat(args, 0), KVGetFloat(args, 1), true);
}

BUILTIN_FUNCTION(F_MoveBounceSolid)
{
    Command_MoveBounce(self, KVGetBool(args, 0), false);
}

BUILTIN_FUNCTION(F_MoveBounceAll)
{
    Command_MoveBounce(self, KVGetBool(args, 0), true);
}

BUILTIN_FUNCTION(F_MoveAndCollide)
{
    CInstance* caller = InstanceOrError(self, "Error:: move_and_collide::current self is not an instance");
    if (caller == nullptr) {
        return;
    }
    RValue_SetNewArray(&result, GC_GetContextOrGlobal());
    const float dx = KVGetFloat(args, 0);
    const float dy = KVGetFloat(args, 1);
    const RValue* given = Optional(argc, args, 3);
    const int32_t iterations = given != nullptr ? KVGetInt32(args, 3) : kCollideIterations;
    const float xoff = Optional(argc, args, 4) != nullptr ? KVGetFloat(args, 4) : 0.0f;
    const float yoff = Optional(argc, args, 5) != nullptr ? KVGetFloat(args, 5) : 0.0f;
    const float maxX = Optional(argc, args, 6) != nullptr ? KVGetFloat(args, 6) : -1.0f;
    const float maxY = Optional(argc, args, 7) != nullptr ? KVGetFloat(args, 7) : -1.0f;
    RValue target = args[2];
    if (target.Kind() == KIND_NUMBER) {
        const double named = target.real;
        if (named == -1.0) {
            target = RValue_MakeReal(caller->id);
        } else if (named == -2.0 && Instance_IfInstance(other) != nullptr) {
            target = RValue_MakeReal(Instance_IfInstance(other)->id);
        } else if (named == static_cast<double>(INSTANCE_NOONE)) {
            return;
        }
    }
    CollideMove move{caller, target, &result, maxX >= 0.0f, maxY >= 0.0f,
                     caller->x - maxX, caller->x + maxX, caller->y - maxY, caller->y + maxY};
    const RValue start = Collision_InstancePlace(caller, caller->x, caller->y, &move.target);
    if (!(start.Kind() == KIND_NUMBER && start.real == -1.0)) {
        move.Note(start);
        return;
    }
    if (std::fabs(static_cast<double>(dx)) < kCollideMinMove && std::fabs(static_cast<double>(dy)) < kCollideMinMove) {
        return;
    }
    if (iterations <= 0) {
        return;
    }
    MoveAndCollide(move, dx, dy, iterations, xoff, yoff);
}
