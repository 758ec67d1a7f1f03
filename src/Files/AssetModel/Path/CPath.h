// CPath: a path asset (control points, straight or smooth, open or closed) with its computed polyline, and the path table.
#pragma once

#include <cstdint>

struct PathPoint {
    float x;
    float y;
    float speed;  // percent of the follower's path speed
};

struct PathComputedPoint {
    float x;
    float y;
    float speed;
    float distance;  // length of the polyline up to this point
};

class CPath {
public:
    // Kinds.
    static constexpr int32_t kStraight = 0;
    static constexpr int32_t kSmooth = 1;

    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Appends a control point and recomputes; returns its index.
    int32_t AddPoint(float x, float y, float speed);
    // Any kind other than smooth is stored as straight; recomputes.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8; recomputes.
    void SetPrecision(int32_t precision);

    float GetLength() const { return m_length; }
    int32_t GetNumberOfPoints() const { return m_pointCount; }
    bool IsClosed() const { return m_closed; }
    // Position and point speed at a fraction (clamped to 0..1) of the length; (0, 0, 100) without points.
    void GetPosition(float fraction, float* x, float* y, float* speed) const;
    float GetX(float fraction) const;
    float GetY(float fraction) const;
    float GetSpeed(float fraction) const;

    // Rebuilds the computed points, their distances and the length.
    void Compute();

private:
    void AddComputed(float x, float y, float speed);
    void ComputeSmooth();
    void Subdivide(const PathPoint& start, const PathPoint& control, const PathPoint& end, int32_t depth);

    int32_t m_pointCapacity = 0;
    PathPoint* m_points = nullptr;
    int32_t m_computedCapacity = 0;
    PathComputedPoint* m_computed = nullptr;
    int32_t m_pointCount = 0;
    int32_t m_kind = kStraight;
    bool m_closed = true;
    int32_t m_precision = 4;
    int32_t m_computedCount = 0;
    float m_length = 0.0f;
};

// The path table. Slots never move and are never reused.
// Null for an index out of range or an empty slot.
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
// Appends a slot holding a new empty path named "__newpath" and its index; returns the index.
int32_t Path_Add();
// Destroys a path and empties its slot; false out of range or for an empty slot.
bool Path_Delete(int32_t index);
// Slots holding a path.
int32_t Path_CountExisting();
// Frees every path (before loading, when the data file is unloaded).
void Path_Init();
void Path_Free();
// Forgets the table without freeing it (early start-up, before anything was loaded).
void Path_ResetTable();
