// The comparison tolerances of the run time and the positive floating remainder.
#pragma once

// Numbers closer than this compare equal in scripts; 0.00001 at start, set by math_set_epsilon.
extern double g_MathEpsilon;
// The tolerance the data-structure built-ins search and sort with: 1e-8.
extern double g_DataStructureEpsilon;

// The math epsilon rule of math_set_epsilon: 0 <= x < 1 becomes the epsilon (0 is taken as 1e-11,
// so equality never needs bit-exact numbers); other values are ignored.
void Math_SetEpsilon(double x);
double Math_GetEpsilon();

// x wrapped into [0, y): x itself when y <= 0 or when it is already inside, else
// fmod(fmod(x, y) + y, y). Frames and positions wrap with it.
float Math_FModPositive(float x, float y);
