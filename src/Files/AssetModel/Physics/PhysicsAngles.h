// PhysicsAngles: degrees and radians convert with pi as a 32-bit float in every physics angle, as the body's own maths does.
#pragma once

constexpr float PHYSICS_PI = 3.1415927f;
constexpr float PHYSICS_DEGREES_PER_RADIAN = 180.0f / PHYSICS_PI;
constexpr float PHYSICS_RADIANS_PER_DEGREE = PHYSICS_PI / 180.0f;
