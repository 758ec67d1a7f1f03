// The whole-pixel collision mode switch, the angle constant and the box indices shared by instance boxes, motion and tests.
#pragma once

// Set from the game options: boxes are whole numbers with inclusive right and bottom edges, and the
// tests sample whole-numbered points. Off: exact boxes with exclusive right and bottom edges.
extern bool g_bIntegerCollision;

// The engine's value of pi for degree conversions of angles and directions; motion results depend
// on this exact value (a gravity straight down adds nothing to hspeed with it).
constexpr double ENGINE_PI = 3.1415927;

// Indices of the boxes {left, top, right, bottom} that instances and sprites pass around.
constexpr int BOX_LEFT = 0;
constexpr int BOX_TOP = 1;
constexpr int BOX_RIGHT = 2;
constexpr int BOX_BOTTOM = 3;
