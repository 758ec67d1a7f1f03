// CPath: a path asset (control points, straight or smooth, open or closed) with its computed polyline, and the path table.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x;
    float y;
    float speed;  // percent of the follower's path speed
};

// A path record of the data file as stored: name offset, kind, closed flag, precision, point count;
// the points follow as (x, y, speed) triples.
struct PathChunkRecord {
    uint32_t nameOffset;
    uint32_t kind;
    uint32_t closed;
    uint32_t precision;
    int32_t pointCount;
};
static_assert(sizeof(PathChunkRecord) == 20 && sizeof(PathPoint) == 12);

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

    // Appends a control point and recomputes; returns its index (-1 when memory ran out).
    int32_t AddPoint(float x, float y, float speed);
    // Inserts before point index (at the end for index = count); other indices do nothing; recomputes.
    // False when the point was not added.
    bool InsertPoint(int32_t index, float x, float y, float speed);
    // Replace or remove one point; an index outside 0 .. count - 1 does nothing; recompute.
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Room for count control points at once (a caller that knows how many it adds; growth otherwise
    // adds a few points at a time). False when memory ran out.
    bool Reserve(int32_t count) { return ReservePoints(count); }
    // Frees both point arrays (length 0); kind, closed flag and precision stay.
    void Clear();
    // Appends copies of the other path's control points (nothing for null); recomputes.
    void Append(const CPath* other);
    // Takes the other path's kind, closed flag, precision and a copy of its points; recomputes.
    void Assign(const CPath& other);
    // The stored point; out of range the fixed point (0, 0, 1).
    PathPoint GetPoint(int32_t index) const;
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    // Centre of the control points' bounding box ((0, 0) without points).
    void GetCentre(float* x, float* y) const;
    // Edits of every control point; the last four act about the centre; each recomputes.
    void Shift(float dx, float dy);
    void Rotate(float degrees);
    void Scale(float xscale, float yscale);
    void Mirror();
    void Flip();
    // Reverses the order of the control points.
    void Reverse();
    // Any kind other than smooth is stored as straight; recomputes.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8; recomputes.
    void SetPrecision(int32_t precision);

    float GetLength() const;
    int32_t GetNumberOfPoints() const { return m_pointCount; }
    bool IsClosed() const { return m_closed; }
    // Position and point speed at a fraction (clamped to 0..1) of the length; (0, 0, 100) without points.
    void GetPosition(float fraction, float* x, float* y, float* speed) const;
    float GetX(float fraction) const;
    float GetY(float fraction) const;
    float GetSpeed(float fraction) const;

    // Rebuilds the computed points, their distances and the length. Every change marks them stale and
    // the first read rebuilds them, so a path built point by point costs time linear in its points.
    void Compute() const;
    // Takes a data-file record: kind (1 smooth, else straight), closed flag, precision as stored, and
    // the record's pointCount points copied from points (unaligned bytes); computes. False when memory ran out.
    bool LoadFromChunk(const PathChunkRecord& record, const uint8_t* points);

private:
    void Invalidate() { m_dirty = true; }
    void Refresh() const
    {
        if (m_dirty) {
            Compute();
        }
    }
    bool ReserveComputed(int32_t count) const;
    void AddComputed(float x, float y, float speed) const;
    bool ReservePoints(int32_t count);
    // Applies change to every point shifted by minus the centre, then shifts back and recomputes.
    template <class Change>
    void AboutCentre(Change change);
    void ComputeSmooth() const;
    void Subdivide(const PathPoint& start, const PathPoint& control, const PathPoint& end, int32_t depth) const;

    int32_t m_pointCapacity = 0;
    PathPoint* m_points = nullptr;
    // The computed points are a cache of the control points, rebuilt on read when stale.
    mutable int32_t m_computedCapacity = 0;
    mutable PathComputedPoint* m_computed = nullptr;
    int32_t m_pointCount = 0;
    int32_t m_kind = kStraight;
    bool m_closed = true;
    int32_t m_precision = 4;
    mutable int32_t m_computedCount = 0;
    mutable float m_length = 0.0f;
    mutable bool m_dirty = false;
};

// The path table. Slots never move and are never reused.
// Null for an index out of range or an empty slot.
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
// Appends a slot holding a new empty path named "__newpath" and its index; returns the index.
int32_t Path_Add();
// Appends a slot named "__newpath%d" holding a copy of the source path; -1 (nothing added) unless the
// source holds a path.
int32_t Path_Duplicate(int32_t source);
// Copies the source path into the target slot (a path is made in an empty one). False unless the
// source holds a path and the target is inside the table; a path assigned to itself raises
// "ERROR: Can not assign a path to itself!".
bool Path_Assign(int32_t target, int32_t source);
// Destroys a path and empties its slot; false out of range or for an empty slot.
bool Path_Delete(int32_t index);
// Slots holding a path.
int32_t Path_CountExisting();
// Slots of the table, empty ones included (the bound of path arguments).
int32_t Path_Count();
// The path's name, or null for an empty slot or an index out of range.
const char* Path_GetName(int32_t index);
// The first path named exactly name, or -1.
int32_t Path_Find(const char* name);
// Appends the index of every slot holding a path, ascending.
void Path_CollectIds(std::vector<int32_t>& ids);
// Frees every path and sizes the table to count empty slots (a data file's path list); false when
// memory ran out (the table is then empty).
bool Path_SetSlots(int32_t count);
// Puts a loaded path into an empty slot inside the table, with a heap copy of its name.
void Path_Store(int32_t index, CPath* path, const char* name);
// Frees every path (before loading, when the data file is unloaded).
void Path_Init();
void Path_Free();
// Forgets the table without freeing it (early start-up, before anything was loaded).
void Path_ResetTable();
