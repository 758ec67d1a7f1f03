// The contact stack: records found by their fixture pair, grown ten records at a time and kept from frame to frame.
#include "Files/AssetModel/Physics/CPhysicsContactStack.h"

#include <functional>

#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// Records the stack starts with and grows by: most rooms have few touching pairs.
constexpr int32_t kRecordGrowth = 10;

}  // namespace

size_t CPhysicsContactStack::PairHash::operator()(const PairKey& key) const
{
    const size_t low = std::hash<const void*>()(key.low);
    const size_t high = std::hash<const void*>()(key.high);
    return low ^ (high + 0x9E3779B97F4A7C15ull + (low << 6) + (low >> 2));
}

CPhysicsContactStack::CPhysicsContactStack() : m_records(kRecordGrowth) {}

void CPhysicsContactStack::Add(b2Fixture* a, b2Fixture* b, const b2Manifold& manifold, const b2WorldManifold& world)
{
    const PairKey key = a < b ? PairKey{a, b} : PairKey{b, a};
    const auto found = m_pairs.find(key);
    if (found != m_pairs.end()) {
        PhysicsContact& record = m_records[static_cast<size_t>(found->second)];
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
    m_pairs.emplace(key, m_count);
    ++m_count;
}

PhysicsContact* CPhysicsContactStack::Pop()
{
    if (m_count == 0) {
        m_pairs.clear();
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
    m_pairs.clear();
}
