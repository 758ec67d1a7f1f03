// The contact stack: records found by their fixture pair, grown ten records at a time and kept from frame to frame.
#include "Files/AssetModel/Physics/CPhysicsContactStack.h"

#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// Records the stack starts with and grows by: most rooms have few touching pairs.
constexpr int32_t kRecordGrowth = 10;
// The pair table's first size (a power of two, doubled whenever the records fill half of it).
constexpr size_t kFirstPairSlots = 32;
// Fibonacci hashing of the two fixture addresses; the product's high half is the well mixed one.
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
constexpr int kHashShift = 32;
// Fixtures are at least 16-byte aligned: their low address bits carry nothing.
constexpr int kAlignmentBits = 4;

}  // namespace

CPhysicsContactStack::CPhysicsContactStack() : m_records(kRecordGrowth), m_pairs(kFirstPairSlots) {}

CPhysicsContactStack::PairSlot* CPhysicsContactStack::FindSlot(const b2Fixture* low, const b2Fixture* high)
{
    const size_t mask = m_pairs.size() - 1;
    uint64_t bits = (reinterpret_cast<uintptr_t>(low) * kHashMultiplier) ^ (reinterpret_cast<uintptr_t>(high) >> kAlignmentBits);
    bits *= kHashMultiplier;
    for (size_t i = (bits >> kHashShift) & mask;; i = (i + 1) & mask) {
        PairSlot& slot = m_pairs[i];
        if (slot.stamp != m_stamp || (slot.low == low && slot.high == high)) {
            return &slot;
        }
    }
}

// At least twice the records: probes stay short and always end at a free slot.
void CPhysicsContactStack::GrowPairs()
{
    m_pairs.assign(m_pairs.size() * 2, PairSlot{});
    m_stamp = 1;
    for (int32_t i = 0; i < m_count; ++i) {
        const PhysicsContact& record = m_records[static_cast<size_t>(i)];
        const b2Fixture* low = record.fixtureA < record.fixtureB ? record.fixtureA : record.fixtureB;
        const b2Fixture* high = record.fixtureA < record.fixtureB ? record.fixtureB : record.fixtureA;
        *FindSlot(low, high) = PairSlot{low, high, i, m_stamp};
    }
}

void CPhysicsContactStack::ForgetPairs()
{
    if (++m_stamp == 0) {
        m_pairs.assign(m_pairs.size(), PairSlot{});
        m_stamp = 1;
    }
}

void CPhysicsContactStack::Add(b2Fixture* a, b2Fixture* b, const b2Manifold& manifold, const b2WorldManifold& world)
{
    const b2Fixture* low = a < b ? a : b;
    const b2Fixture* high = a < b ? b : a;
    PairSlot* slot = FindSlot(low, high);
    if (slot->stamp == m_stamp) {
        PhysicsContact& record = m_records[static_cast<size_t>(slot->record)];
        if (record.manifoldCount >= PHYSICS_CONTACT_MANIFOLDS) {
            ErrorConsole->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        b2WorldManifold turned = world;
        if (record.fixtureA != a) {
            turned.normal = -world.normal;
        }
        record.manifolds[record.manifoldCount] = manifold;
        record.worldManifolds[record.manifoldCount] = turned;
        ++record.manifoldCount;
        return;
    }
    if (m_count == GetCapacity()) {
        m_records.resize(m_records.size() + kRecordGrowth);
    }
    PhysicsContact& record = m_records[static_cast<size_t>(m_count)];
    record.manifoldCount = 1;
    record.fixtureA = a;
    record.fixtureB = b;
    record.manifolds[0] = manifold;
    record.worldManifolds[0] = world;
    *slot = PairSlot{low, high, m_count, m_stamp};
    ++m_count;
    if (static_cast<size_t>(m_count) * 2 > m_pairs.size()) {
        GrowPairs();
    }
}

PhysicsContact* CPhysicsContactStack::Pop()
{
    if (m_count == 0) {
        ForgetPairs();
        return nullptr;
    }
    --m_count;
    SUPPORT_ASSERT(m_records[static_cast<size_t>(m_count)].manifoldCount > 0);
    return &m_records[static_cast<size_t>(m_count)];
}

void CPhysicsContactStack::Forget(const b2Fixture* fixture)
{
    for (int32_t i = 0; i < m_count; ++i) {
        PhysicsContact& record = m_records[static_cast<size_t>(i)];
        if (record.fixtureA == fixture) {
            record.fixtureA = nullptr;
        }
        if (record.fixtureB == fixture) {
            record.fixtureB = nullptr;
        }
    }
}

void CPhysicsContactStack::Clear()
{
    m_count = 0;
    ForgetPairs();
}
