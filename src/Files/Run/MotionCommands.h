// The motion back ends: stepping until contact or until free, bouncing, snapping, heading for a point.
#pragma once

class CInstance;

// Each raises "current self is not an instance" and changes nothing when self is not an instance.
// all: free means meeting no instance at all; otherwise meeting no solid instance.

// Steps of length 1 in the direction (degrees) while the next position is free, at most
// round(maxDistance) steps (1000 for 0 or less); nothing when the start is not free.
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
// Steps of length 1 until the position is free, at most as many as Command_MoveContact.
void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
// Reverses hspeed and vspeed at blocked axes, or (advanced) reflects the direction off the blocked
// arc of probes 10 degrees apart; a blocked start first moves back to the previous position.
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
// Rounds x (hsnap > 0) and y (vsnap > 0) to the grid, halves to even.
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
// hspeed and vspeed towards the point, then the speed.
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// Whether the instance placed at (x, y) is free: of everything (all) or of solid instances.
bool Motion_PlaceFree(CInstance* instance, float x, float y, bool all);
// Round half to even, the rounding the motion built-ins share.
float Motion_Nearest(float value);
