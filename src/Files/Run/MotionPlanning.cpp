// The local motion planners: a straight-line planner and a potential-field planner, each a single step or a recorded path.
#include "Files/Run/MotionPlanning.h"

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Code/Script.h"
#include "Files/Run/MotionCommands.h"
#include "Files/Run/PlaceQuery.h"

namespace {

// Single-precision pi, as every motion angle is taken.
constexpr float kPi = 3.1415927f;
// Planned paths move at the follower's own speed.
constexpr float kPathSpeed = 100.0f;
// Potential paths give up after more than this many steps in a row that add no length.
constexpr int32_t kMaxStepsWithoutProgress = 100;
// The most steps a planned path takes: far more than a room's path has points, while a far goal
// (with a large factor for a potential-field path) added points for minutes, or for ever.
constexpr int32_t kMaxPathSteps = 100000;
// The potential planner turns up to (not including) this far to either side.
constexpr float kHalfTurn = 180.0f;

MPPotentialSettings g_Settings = {30.0f, 10.0f, 3.0f, true};

bool Free(CInstance* caller, float x, float y, int32_t target, bool checkall)
{
    if (target != TARGET_ALL) {
        return !Command_PlaceMeeting(caller, x, y, target);
    }
    return Motion_PlaceFree(caller, x, y, checkall);
}

float Distance(const CInstance* caller, float x, float y)
{
    const float dx = x - caller->x;
    const float dy = y - caller->y;
    return std::sqrt(dx * dx + dy * dy);
}

bool AtGoal(const CInstance* caller, float xgoal, float ygoal)
{
    return caller->x == xgoal && caller->y == ygoal;
}

void MoveTo(CInstance* caller, float x, float y)
{
    caller->SetDirection(Point_Direction(caller->x, caller->y, x, y));
    caller->SetPosition(x, y);
}

// The caller's position and direction, put back when a recording ends.
struct KeptPlace {
    explicit KeptPlace(CInstance* instance) : caller(instance), x(instance->x), y(instance->y), direction(instance->direction) {}
    void Restore() const
    {
        caller->SetPosition(x, y);
        caller->SetDirection(direction);
    }
    CInstance* caller;
    float x, y, direction;
};

void ResetPath(CPath* path, const CInstance* caller)
{
    path->Clear();
    path->SetKind(CPath::kStraight);
    path->SetClosed(false);
    path->AddPoint(caller->x, caller->y, kPathSpeed);
}

// The linear step's move: true when the goal was within the step.
bool LinearMove(CInstance* caller, float xgoal, float ygoal, float stepsize, int32_t target, bool checkall)
{
    const float d = Distance(caller, xgoal, ygoal);
    const bool within = stepsize >= d;
    const float x = within ? xgoal : caller->x + (xgoal - caller->x) * stepsize / d;
    const float y = within ? ygoal : caller->y + (ygoal - caller->y) * stepsize / d;
    if (Free(caller, x, y, target, checkall)) {
        MoveTo(caller, x, y);
    }
    return within;
}

// The potential step's turn search: false when no direction within half a turn worked.
bool PotentialTurn(CInstance* caller, float xgoal, float ygoal, float stepsize, int32_t target, bool checkall)
{
    const float g = Point_Direction(caller->x, caller->y, xgoal, ygoal);
    for (float t = 0.0f; t < kHalfTurn; t += g_Settings.rotstep) {
        if (MPPotential_TryDirection(g - t, caller, stepsize, target, checkall) ||
            MPPotential_TryDirection(g + t, caller, stepsize, target, checkall)) {
            return true;
        }
    }
    if (g_Settings.onspot) {
        caller->SetDirection(caller->direction + g_Settings.maxrot);
    }
    return false;
}

float Wrapped(float a)
{
    while (a <= 0.0f) {
        a += 360.0f;
    }
    while (a >= 360.0f) {
        a -= 360.0f;
    }
    return a;
}

}  // namespace

float Point_Direction(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx == 0.0f) {
        return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    }
    const float a = std::atan2(dy, dx) * 180.0f / kPi;
    return a <= 0.0f ? -a : 360.0f - a;
}

bool MPLinear_Step(CInstance* caller, float xgoal, float ygoal, float stepsize, int32_t target, bool checkall)
{
    if (AtGoal(caller, xgoal, ygoal)) {
        return true;
    }
    return LinearMove(caller, xgoal, ygoal, stepsize, target, checkall);
}

bool MPLinear_Path(CInstance* caller, CPath* path, float xgoal, float ygoal, float stepsize, int32_t target,
                   bool checkall)
{
    if (path == nullptr || !(stepsize > 0.0f)) {
        return false;
    }
    const KeptPlace kept(caller);
    ResetPath(path, caller);
    for (int32_t step = 0; !AtGoal(caller, xgoal, ygoal); ++step) {
        const float x = caller->x, y = caller->y;
        if (step == kMaxPathSteps) {
            kept.Restore();
            return false;
        }
        if (LinearMove(caller, xgoal, ygoal, stepsize, target, checkall)) {
            break;
        }
        if (caller->x == x && caller->y == y) {
            kept.Restore();
            return false;
        }
        path->AddPoint(caller->x, caller->y, kPathSpeed);
    }
    path->AddPoint(xgoal, ygoal, kPathSpeed);
    kept.Restore();
    return true;
}

bool MPPotential_Step(CInstance* caller, float xgoal, float ygoal, float stepsize, int32_t target, bool checkall)
{
    if (AtGoal(caller, xgoal, ygoal)) {
        return true;
    }
    if (stepsize >= Distance(caller, xgoal, ygoal)) {
        if (Free(caller, xgoal, ygoal, target, checkall)) {
            MoveTo(caller, xgoal, ygoal);
        }
        return true;
    }
    PotentialTurn(caller, xgoal, ygoal, stepsize, target, checkall);
    return false;
}

bool MPPotential_TryDirection(float direction, CInstance* caller, float stepsize, int32_t target, bool checkall)
{
    const float a = Wrapped(direction);
    const float c = Wrapped(caller->direction);
    float diff = std::fabs(c - a);
    if (diff > kHalfTurn) {
        diff = 360.0f - diff;
    }
    if (diff > g_Settings.maxrot) {
        return false;
    }
    const float r = a * kPi / 180.0f;
    const float ahead = stepsize * g_Settings.ahead;
    if (!Free(caller, caller->x + std::cos(r) * ahead, caller->y - std::sin(r) * ahead, target, checkall)) {
        return false;
    }
    const float x = caller->x + std::cos(r) * stepsize;
    const float y = caller->y - std::sin(r) * stepsize;
    if (!Free(caller, x, y, target, checkall)) {
        return false;
    }
    caller->SetDirection(a);
    caller->SetPosition(x, y);
    return true;
}

bool MPPotential_Path(CInstance* caller, CPath* path, float xgoal, float ygoal, float stepsize, float factor,
                      int32_t target, bool checkall)
{
    if (path == nullptr || factor < 1.0f || !(stepsize > 0.0f)) {
        return false;
    }
    const KeptPlace kept(caller);
    const float maxLength = factor * Distance(caller, xgoal, ygoal);
    ResetPath(path, caller);
    // The straight path's length kept as its points are added, summed as the path sums it: asking the
    // path would measure it whole again after every point.
    float length = 0.0f;
    float lastX = caller->x;
    float lastY = caller->y;
    float lastLength = length;
    int32_t stalled = 0;
    for (int32_t step = 0; step < kMaxPathSteps; ++step) {
        if (!AtGoal(caller, xgoal, ygoal) && stepsize >= Distance(caller, xgoal, ygoal) &&
            Free(caller, xgoal, ygoal, target, checkall)) {
            MoveTo(caller, xgoal, ygoal);
        }
        if (AtGoal(caller, xgoal, ygoal) || stepsize >= Distance(caller, xgoal, ygoal)) {
            path->AddPoint(xgoal, ygoal, kPathSpeed);
            kept.Restore();
            return true;
        }
        PotentialTurn(caller, xgoal, ygoal, stepsize, target, checkall);
        path->AddPoint(caller->x, caller->y, kPathSpeed);
        const float dx = caller->x - lastX;
        const float dy = caller->y - lastY;
        length += std::sqrt(dx * dx + dy * dy);
        lastX = caller->x;
        lastY = caller->y;
        if (length > maxLength) {
            break;
        }
        stalled = length == lastLength ? stalled + 1 : 0;
        lastLength = length;
        if (stalled > kMaxStepsWithoutProgress) {
            break;
        }
    }
    kept.Restore();
    return false;
}

void MPPotential_Settings(float maxrot, float rotstep, float ahead, bool onspot)
{
    g_Settings = {std::max(1.0f, maxrot), std::max(1.0f, rotstep), std::max(1.0f, ahead), onspot};
}

MPPotentialSettings MPPotential_GetSettings()
{
    return g_Settings;
}
