// Separating-axis tests of rotated boxes against boxes, points, ellipses and segments.
#include "Files/Run/Instance/RotatedBox.h"

#include <algorithm>
#include <cmath>

namespace {

struct Range {
    double low;
    double high;
};

// Projection of n points on the axis (ax, ay).
Range Project(const double* xs, const double* ys, int n, double ax, double ay)
{
    Range range{xs[0] * ax + ys[0] * ay, xs[0] * ax + ys[0] * ay};
    for (int i = 1; i < n; ++i) {
        double p = xs[i] * ax + ys[i] * ay;
        range.low = std::min(range.low, p);
        range.high = std::max(range.high, p);
    }
    return range;
}

struct Axis {
    double x;
    double y;
};

// The two edge normals of a box; a box flattened to a line or a point gets the missing normal from
// the other edge (or the coordinate axes), so that a flat box still has two separating candidates.
void BoxAxes(const double* xs, const double* ys, Axis* axes)
{
    axes[0] = {-(ys[1] - ys[0]), xs[1] - xs[0]};
    axes[1] = {-(ys[2] - ys[1]), xs[2] - xs[1]};
    bool first = axes[0].x != 0.0 || axes[0].y != 0.0;
    bool second = axes[1].x != 0.0 || axes[1].y != 0.0;
    if (!first && !second) {
        axes[0] = {1.0, 0.0};
        axes[1] = {0.0, 1.0};
    } else if (!first) {
        axes[0] = {-axes[1].y, axes[1].x};
    } else if (!second) {
        axes[1] = {-axes[0].y, axes[0].x};
    }
}

// Convex shapes given by their points overlap unless one of the axes separates their projections.
bool OverlapOnAxes(const double* ax, const double* ay, int an, const double* bx, const double* by, int bn,
                   const Axis* axes, int axisCount)
{
    for (int i = 0; i < axisCount; ++i) {
        if (axes[i].x == 0.0 && axes[i].y == 0.0) {
            continue;
        }
        Range ra = Project(ax, ay, an, axes[i].x, axes[i].y);
        Range rb = Project(bx, by, bn, axes[i].x, axes[i].y);
        if (ra.high < rb.low || rb.high < ra.low) {
            return false;
        }
    }
    return true;
}

void Corners(const RotatedBox& box, double* xs, double* ys)
{
    for (int i = 0; i < 4; ++i) {
        xs[i] = box.x[i];
        ys[i] = box.y[i];
    }
}

// Squared distance from the origin to the segment a-b.
double SegmentDistanceSquared(double ax, double ay, double bx, double by)
{
    double dx = bx - ax;
    double dy = by - ay;
    double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0.0 ? std::clamp(-(ax * dx + ay * dy) / lengthSquared, 0.0, 1.0) : 0.0;
    double px = ax + t * dx;
    double py = ay + t * dy;
    return px * px + py * py;
}

}  // namespace

bool RotatedBox_Overlaps(const RotatedBox& a, const RotatedBox& b)
{
    double ax[4], ay[4], bx[4], by[4];
    Corners(a, ax, ay);
    Corners(b, bx, by);
    Axis axes[4];
    BoxAxes(ax, ay, axes);
    BoxAxes(bx, by, axes + 2);
    return OverlapOnAxes(ax, ay, 4, bx, by, 4, axes, 4);
}

bool RotatedBox_ContainsPoint(const RotatedBox& box, float px, float py)
{
    double bx[4], by[4];
    Corners(box, bx, by);
    double x[1] = {px};
    double y[1] = {py};
    Axis axes[2];
    BoxAxes(bx, by, axes);
    return OverlapOnAxes(bx, by, 4, x, y, 1, axes, 2);
}

bool RotatedBox_IntersectsLine(const RotatedBox& box, float x1, float y1, float x2, float y2)
{
    double bx[4], by[4];
    Corners(box, bx, by);
    double x[2] = {x1, x2};
    double y[2] = {y1, y2};
    Axis axes[3];
    BoxAxes(bx, by, axes);
    axes[2] = {-(y[1] - y[0]), x[1] - x[0]};
    return OverlapOnAxes(bx, by, 4, x, y, 2, axes, 3);
}

bool RotatedBox_IntersectsEllipse(const RotatedBox& box, float cx, float cy, float rx, float ry)
{
    if (rx <= 0.0f || ry <= 0.0f) {
        return RotatedBox_IntersectsLine(box, cx - std::max(rx, 0.0f), cy - std::max(ry, 0.0f),
                                         cx + std::max(rx, 0.0f), cy + std::max(ry, 0.0f));
    }
    // Scaling by the radii turns the ellipse into the unit circle at the origin.
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = (box.x[i] - cx) / rx;
        ys[i] = (box.y[i] - cy) / ry;
    }
    double origin[1] = {0.0};
    Axis axes[2];
    BoxAxes(xs, ys, axes);
    if (OverlapOnAxes(xs, ys, 4, origin, origin, 1, axes, 2)) {
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        if (SegmentDistanceSquared(xs[i], ys[i], xs[j], ys[j]) <= 1.0) {
            return true;
        }
    }
    return false;
}

RotatedBox RotatedBox_FromRectangle(float left, float top, float right, float bottom)
{
    return RotatedBox{{left, right, right, left}, {top, top, bottom, bottom}};
}
