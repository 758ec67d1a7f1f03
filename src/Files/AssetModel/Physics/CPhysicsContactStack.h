// CPhysicsContactStack: the touching fixture pairs one world step recorded, one record per pair with up to 8 manifolds, popped last first.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

// Manifolds one pair keeps per frame; more are dropped with a warning.
constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;

// One fixture pair of one frame: its manifolds with their world manifolds, the i-th of each together.
// Either fixture is cleared to null when it is destroyed before the record is dispatched.
struct PhysicsContact {
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[PHYSICS_CONTACT_MANIFOLDS];
    b2WorldManifold worldManifolds[PHYSICS_CONTACT_MANIFOLDS];
};

class CPhysicsContactStack {
public:
    CPhysicsContactStack();

    // Appends the manifold to the pair's record (the pair in either order; a world normal recorded
    // for the reversed order is turned to the record's), or pushes a new record.
    void Add(b2Fixture* a, b2Fixture* b, const b2Manifold& manifold, const b2WorldManifold& world);
    // The last record, or null when empty; it stays readable until the next Add.
    PhysicsContact* Pop();
    // Clears the fixture out of every record still waiting.
    void Forget(const b2Fixture* fixture);
    // Drops every waiting record (the memory is kept for the next frame).
    void Clear();

    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return static_cast<int32_t>(m_records.size()); }

private:
    // An open-addressing table from fixture pair to record, emptied by moving to a new stamp so that
    // a frame's records cost no allocation once the table has grown.
    struct PairSlot {
        const b2Fixture* low = nullptr;
        const b2Fixture* high = nullptr;
        int32_t record = 0;
        uint32_t stamp = 0;
    };
    PairSlot* FindSlot(const b2Fixture* low, const b2Fixture* high);
    void GrowPairs();
    void ForgetPairs();

    std::vector<PhysicsContact> m_records;
    int32_t m_count = 0;
    // The record of each pair pushed since the stack was last emptied.
    std::vector<PairSlot> m_pairs;
    uint32_t m_stamp = 1;
};
