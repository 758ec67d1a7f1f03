// CInstance motion: speed and direction kept in step with hspeed and vspeed, friction, gravity and path following.
#include "Files/Code/Instance/CInstance.h"

#include <cmath>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Run/CollisionTree.h"

namespace {

// Motion values this close to a whole number are snapped to it, so that straight motion stays exact.
constexpr double kSnapTolerance = 0.0001;

// Rounds only within the tolerance: 89.99995 becomes 90, while 89.9 comes back unchanged.
double Snap(double value)
{
    double whole = std::rint(value);
    return std::fabs(value - whole) < kSnapTolerance ? whole : value;
}

double Radians(double degrees)
{
    return degrees * ENGINE_PI / 180.0;
}

}  // namespace

void CInstance::SetHSpeed(float value)
{
    // An unchanged value skips the update, so the direction, the speed and the box mark stay as
    // they are.
    if (value != hspeed) {
        hspeed = value;
        UpdateDirectionAndSpeed();
    }
}

void CInstance::SetVSpeed(float value)
{
    if (value != vspeed) {
        vspeed = value;
        UpdateDirectionAndSpeed();
    }
}

// A negative value is kept and leaves the direction alone: speed -3 at direction 0 gives hspeed
// -3.
void CInstance::SetSpeed(float value)
{
    if (value != speed) {
        speed = value;
        UpdateHVSpeed();
    }
}

void CInstance::SetDirection(float value)
{
    // fmod keeps the sign of its input, so -450 gives -90, which the next step turns into 270.
    float wrapped = std::fmod(value, 360.0f);
    if (wrapped < 0.0f) {
        wrapped += 360.0f;
    }
    direction = wrapped;
    UpdateHVSpeed();
}

void CInstance::AddMotion(float motionDirection, float motionSpeed)
{
    double r = Radians(motionDirection);
    hspeed = static_cast<float>(hspeed + std::cos(r) * motionSpeed);
    // Angles run counterclockwise while y grows downwards, hence the minus: direction 90 with
    // speed 2 lowers vspeed by 2.
    vspeed = static_cast<float>(vspeed - std::sin(r) * motionSpeed);
    UpdateDirectionAndSpeed();
}

// Rebuilds direction and speed from hspeed and vspeed. It writes the fields directly, since
// SetDirection and SetSpeed would recompute the components in turn. With both components zero the
// old direction stays, so a stopped instance keeps its heading.
void CInstance::UpdateDirectionAndSpeed()
{
    double newDirection = direction;
    if (hspeed != 0.0f) {
        double a = std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) * 180.0 / ENGINE_PI;
        // atan2 sees y pointing down, so its sign is flipped: (1, -1) gives -45 and becomes 45,
        // and (1, 1) gives 45 and becomes 315.
        newDirection = a <= 0.0 ? -a : 360.0 - a;
    } else if (vspeed > 0.0f) {
        newDirection = 270.0;
    } else if (vspeed < 0.0f) {
        newDirection = 90.0;
    }
    // Snapping can yield exactly 360, as from 359.99995; fmod after it folds that to 0.
    direction = static_cast<float>(std::fmod(Snap(newDirection), 360.0));
    double h = hspeed;
    double v = vspeed;
    speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
    MarkBoxDirtyAndMoved();
}

void CInstance::UpdateHVSpeed()
{
    double r = Radians(direction);
    // Without the snap, direction 90 would leave a tiny hspeed, because the cosine of a rounded
    // angle is not exactly zero.
    hspeed = static_cast<float>(Snap(std::cos(r) * speed));
    vspeed = static_cast<float>(Snap(-std::sin(r) * speed));
    MarkBoxDirtyAndMoved();
}

void CInstance::ApplyFrictionAndGravity()
{
    if (friction != 0.0f) {
        float stepped = speed > 0.0f ? speed - friction : speed + friction;
        // Friction that would carry the speed across zero stops the instance instead: speed 0.3
        // with friction 0.5 steps to -0.2 and becomes 0.
        if ((speed > 0.0f && stepped < 0.0f) || (speed < 0.0f && stepped > 0.0f)) {
            speed = 0.0f;
            UpdateHVSpeed();
        } else if (speed != 0.0f && speed != stepped) {
            speed = stepped;
            UpdateHVSpeed();
        }
    }
    // Gravity acts on the components friction has already reduced, then direction and speed follow
    // from the sum.
    if (gravity != 0.0f) {
        double g = Radians(gravityDirection);
        hspeed = static_cast<float>(hspeed + std::cos(g) * gravity);
        vspeed = static_cast<float>(vspeed - std::sin(g) * gravity);
        UpdateDirectionAndSpeed();
    }
}

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction)
{
    SetPathIndex(path);
    if (path < 0) {
        return;
    }
    CPath* asset = Path_Get(path);
    if (asset == nullptr || asset->GetLength() <= 0.0f) {
        SetPathIndex(-1);
        return;
    }
    SetPathSpeed(pathSpeed);
    // A negative speed runs the path backwards, so it begins at the far end.
    float start = pathSpeed >= 0.0f ? 0.0f : 1.0f;
    SetPathPosition(start);
    SetPathPositionPrevious(start);
    SetPathScale(scale);
    if (scale < 0.0f) {
        SetPathIndex(-1);
        return;
    }
    SetPathOrientation(orientation);
    SetPathEndAction(endAction);
    if (relative) {
        // The origin is where the path's first point lands; AdvancePath adds the turned and scaled
        // offset from that point.
        SetPathOrigin(x, y);
    } else {
        SetPosition(asset->GetX(start), asset->GetY(start));
        SetPathOrigin(asset->GetX(0.0f), asset->GetY(0.0f));
    }
}

// Applies the end action once the stepped position reached 0 or 1; the path may end here.
bool CInstance::PathEndReached(float previous, float stepped)
{
    PathState* state = pathState;
    float position = state->position;
    // The stored position is clamped, so a step past an end arrives exactly at 0 or 1.
    bool atStart = position == 0.0f && stepped < previous;
    bool atEnd = position == 1.0f && stepped > previous;
    switch (state->endAction) {
    case PATH_END_STOP:
        if (atStart) {
            SetPathPosition(0.0f);
            SetPathIndex(-1);
        } else if (atEnd) {
            SetPathPosition(1.0f);
            SetPathIndex(-1);
        }
        break;
    case PATH_END_RESTART:
        if (atStart) {
            // The stored position was clamped, so the overshoot is dropped: a step from 0.98 to
            // 1.03 restarts at 0, not 0.03.
            SetPathPosition(position + 1.0f);
        } else if (atEnd) {
            SetPathPosition(position - 1.0f);
        }
        break;
    case PATH_END_CONTINUE:
        if (atStart || atEnd) {
            CPath* asset = Path_Get(state->pathIndex);
            double theta = Radians(state->orientation);
            // The start-to-end vector, turned and scaled as in AdvancePath, moves the origin so
            // that the next lap begins where this one ended. A path 100 long to the right at scale
            // 2 and orientation 0 shifts it by 200.
            double dx = asset->GetX(1.0f) - asset->GetX(0.0f);
            double dy = asset->GetY(1.0f) - asset->GetY(0.0f);
            float shiftX = static_cast<float>((std::sin(theta) * dy + std::cos(theta) * dx) * state->scale);
            float shiftY = static_cast<float>((std::cos(theta) * dy - std::sin(theta) * dx) * state->scale);
            if (atStart) {
                SetPathOrigin(state->originX - shiftX, state->originY - shiftY);
                SetPathPosition(position + 1.0f);
            } else {
                SetPathOrigin(state->originX + shiftX, state->originY + shiftY);
                SetPathPosition(position - 1.0f);
            }
        }
        break;
    case PATH_END_REVERSE:
        if (atStart) {
            SetPathPosition(0.0f - position);
            // The sign comes from the end that was met, not from flipping the old speed: forwards
            // from the start, backwards from the end.
            SetPathSpeed(std::fabs(state->speed));
        } else if (atEnd) {
            SetPathPosition(2.0f - position);
            SetPathSpeed(-std::fabs(state->speed));
        }
        break;
    default:
        SetPathPosition(1.0f);
        SetPathIndex(-1);
        break;
    }
    // Tells whether the path speed is nonzero after the end action, so a reversed path also
    // reports true.
    return state->speed != 0.0f;
}

bool CInstance::AdvancePath()
{
    if (pathState == nullptr) {
        return false;
    }
    CPath* asset = Path_Get(pathState->pathIndex);
    if (asset == nullptr || asset->GetLength() <= 0.0f) {
        return false;
    }
    PathState* state = pathState;
    double theta = Radians(state->orientation);
    float pointX, pointY, pointSpeed;
    asset->GetPosition(state->position, &pointX, &pointY, &pointSpeed);
    // The unclamped step tells the end actions which way the instance moved; the setter clamps
    // what is stored, so an end is met exactly.
    float previous = state->position;
    // The point speed works as a percentage, and dividing by scale keeps the distance covered per
    // step the same. With point speed 100, speed 5 and length 200 the step is 0.025 at scale 1 and
    // 0.0125 at scale 2.
    float stepped = static_cast<float>(previous + (pointSpeed / (state->scale * 100.0f)) * state->speed /
                                                             asset->GetLength());
    SetPathPosition(stepped);
    bool reachedEnd = false;
    if (!(state->position > 0.0f && state->position < 1.0f)) {
        reachedEnd = PathEndReached(previous, stepped);
    }
    float startX = asset->GetX(0.0f);
    float startY = asset->GetY(0.0f);
    // Position and origin are read after the end action, so a restart or a shifted origin takes
    // effect in this same step.
    double px = asset->GetX(state->position) - startX;
    double py = asset->GetY(state->position) - startY;
    float newX = static_cast<float>((px * std::cos(theta) + py * std::sin(theta)) * state->scale + state->originX);
    float newY = static_cast<float>((py * std::cos(theta) - px * std::sin(theta)) * state->scale + state->originY);
    // Setting the displacement as speed turns the direction along the path. This must come before
    // SetPosition, while x and y still hold the old place.
    SetHSpeed(newX - x);
    SetVSpeed(newY - y);
    if (speed != 0.0f) {
        // Zeroing the speed clears both components but keeps the new direction, so the
        // displacement does not remain as ordinary motion.
        speed = 0.0f;
        UpdateHVSpeed();
    }
    SetPosition(newX, newY);
    return reachedEnd;
}
