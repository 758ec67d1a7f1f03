// RotatedBox: a box turned with its instance (four corners), and its overlap tests by separating axes.
#pragma once

// Corners in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1) of the unturned box.
struct RotatedBox {
    float x[4];
    float y[4];
};

// The two boxes overlap (touching counts).
bool RotatedBox_Overlaps(const RotatedBox& a, const RotatedBox& b);
// The point lies in the box (on an edge counts).
bool RotatedBox_ContainsPoint(const RotatedBox& box, float px, float py);
// The box meets the ellipse with centre (cx, cy) and radii (rx, ry).
bool RotatedBox_IntersectsEllipse(const RotatedBox& box, float cx, float cy, float rx, float ry);
// The box meets the segment from (x1, y1) to (x2, y2).
bool RotatedBox_IntersectsLine(const RotatedBox& box, float x1, float y1, float x2, float y2);
// An axis-aligned rectangle as a rotated box.
RotatedBox RotatedBox_FromRectangle(float left, float top, float right, float bottom);
