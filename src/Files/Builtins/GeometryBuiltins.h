// The geometric predicates (points and rectangles in circles, rectangles and triangles) and the distance built-ins.
#pragma once

#include "Files/Code/Script.h"

// Whether the point lies in the triangle: the two edges through the first vertex count as inside,
// the edge between the second and third vertex does not; a triangle without area holds nothing.
bool Point_InTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3);
// The smallest and largest dot product of the points (count x, y pairs) with the axis.
void Polygon_ProjectOnAxis(const float* points, int count, const float* axis, float* minOut, float* maxOut);
// The gap between the two instances' bounding boxes (0 when they overlap or touch), each box made current.
float Instance_BBoxDistance(CInstance* a, CInstance* b);

BUILTIN_FUNCTION(F_DistanceToPoint);
BUILTIN_FUNCTION(F_DistanceToObject);
BUILTIN_FUNCTION(F_PointInRectangle);
BUILTIN_FUNCTION(F_PointInTriangle);
BUILTIN_FUNCTION(F_PointInCircle);
BUILTIN_FUNCTION(F_RectangleInRectangle);
BUILTIN_FUNCTION(F_RectangleInTriangle);
BUILTIN_FUNCTION(F_RectangleInCircle);
