// The local motion planners: a straight-line planner and a potential-field planner, each a single step or a recorded path.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// Degrees in [0, 360), counter-clockwise on screen, from (x1, y1) to (x2, y2); 270 straight down,
// 90 straight up, 0 for the same point.
float Point_Direction(float x1, float y1, float x2, float y2);

// Obstacles: with a target other than all (-3), instances of that target; otherwise every instance
// (checkall) or solid ones.
// One step towards the goal when the candidate is free; true when the goal is within one step.
bool MPLinear_Step(CInstance* caller, float xgoal, float ygoal, float stepsize, int32_t target, bool checkall);
// The straight route recorded into the path without moving the caller; true when the goal was reached.
bool MPLinear_Path(CInstance* caller, CPath* path, float xgoal, float ygoal, float stepsize, int32_t target,
                   bool checkall);
// One step turning left and right around obstacles; true when the goal is within one step.
bool MPPotential_Step(CInstance* caller, float xgoal, float ygoal, float stepsize, int32_t target, bool checkall);
// The potential-field route recorded into the path (the caller left as it was); false when it grows
// beyond factor times the straight distance or makes no progress for over 100 steps.
bool MPPotential_Path(CInstance* caller, CPath* path, float xgoal, float ygoal, float stepsize, float factor,
                      int32_t target, bool checkall);
// Turns to the direction and steps when it lies within the maximum rotation and both the look-ahead
// and the step point are free.
bool MPPotential_TryDirection(float direction, CInstance* caller, float stepsize, int32_t target, bool checkall);
// Each number raised to at least 1.
void MPPotential_Settings(float maxrot, float rotstep, float ahead, bool onspot);

struct MPPotentialSettings {
    float maxrot;
    float rotstep;
    float ahead;
    bool onspot;
};
MPPotentialSettings MPPotential_GetSettings();
