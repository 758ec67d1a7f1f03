// Physics worlds' particles: single particles, the group definition and its shapes, the group table, deletions by index, region and group, joins, flags and the system's radius, in pixels and degrees.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsAngles.h"
#include "Files/Support/Support_Assert.h"

namespace {

// The skin of group boxes and polygons and of region boxes: the library's polygon radius.
constexpr float kSkinRadius = 0.01f;
// A group box's half size given as exactly 0 is taken as this many pixels.
constexpr float kZeroHalfSize = 1.0f;
// m_groupPoints and the outline in DeleteParticlesInPolygon have this same size, so stopping at
// the limit keeps both within bounds.
constexpr int32_t kPolygonPointLimit = b2_maxPolygonVertices;
constexpr uint32_t kByteMask = 0xFF;
constexpr float kAlphaBytes = 255.0f;

// Fractions are cut off: 0.5 gives 127.5 and so 127, 2.0 is capped at 255, and a negative alpha
// gives 0.
uint8_t AlphaByte(float alpha)
{
    // Out of 0..255 the conversion to a byte is undefined (and NaN is 0).
    const float bytes = alpha * kAlphaBytes;
    return bytes > 0.0f ? static_cast<uint8_t>(std::min(bytes, kAlphaBytes)) : 0;
}

}  // namespace

// Red sits in the lowest byte: 0x0080FF gives red 255, green 128 and blue 0. Bits above the lowest
// 24 are ignored, as alpha comes separately.
b2ParticleColor CPhysicsWorld::ParticleColour(int32_t colour, float alpha) const
{
    const auto bits = static_cast<uint32_t>(colour);
    b2ParticleColor result;
    result.r = static_cast<uint8_t>(bits & kByteMask);
    result.g = static_cast<uint8_t>((bits >> 8) & kByteMask);
    result.b = static_cast<uint8_t>((bits >> 16) & kByteMask);
    result.a = AlphaByte(alpha);
    return result;
}

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                                      float alpha, int32_t category)
{
    b2ParticleDef definition;
    definition.flags = flags;
    definition.position = Metres(x, y);
    definition.velocity = Metres(vx, vy);
    definition.color = ParticleColour(colour, alpha);
    // The cast to 32 unsigned bits keeps a negative category from being sign-extended in a wider
    // user data field; SetParticleFlagsByCategory casts the same way, so -1 matches -1.
    definition.userData = static_cast<uint32_t>(category);
    return m_particles->CreateParticle(definition);
}

// ---------------------------------------------------------------------------------------------
// The group definition

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularVelocity, int32_t colour, float alpha, float strength,
                                       int32_t category)
{
    m_groupDef.flags = flags;
    m_groupDef.groupFlags = groupFlags;
    m_groupDef.position = Metres(x, y);
    // The two angular values differ in sign: an angle of 90 degrees is stored as about -1.571
    // radians, an angular velocity of 90 as about +1.571 radians per second.
    m_groupDef.angle = -angle * PHYSICS_RADIANS_PER_DEGREE;
    m_groupDef.linearVelocity = Metres(vx, vy);
    m_groupDef.angularVelocity = angularVelocity * PHYSICS_RADIANS_PER_DEGREE;
    m_groupDef.color = ParticleColour(colour, alpha);
    m_groupDef.strength = strength;
    // A group that runs empty is freed by the system itself, which is why SayGoodbye has to clear
    // its slot.
    m_groupDef.destroyAutomatically = true;
    m_groupDef.userData = static_cast<uint32_t>(category);
}

// The definition holds a plain pointer to the shape owned here, so both change together; the old
// shape is freed by the first assignment. Resetting the count discards the points of an earlier
// polygon.
void CPhysicsWorld::ReplaceGroupShape(std::unique_ptr<b2Shape> shape, bool polygon)
{
    m_groupShape = std::move(shape);
    m_groupDef.shape = m_groupShape.get();
    m_groupPolygon = polygon;
    m_groupPointCount = 0;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius)
{
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = std::fabs(radius * pixelsToMetres);
    ReplaceGroupShape(std::move(circle), false);
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight)
{
    auto box = std::make_unique<b2PolygonShape>();
    // Only an exact 0 is replaced: at a scale of 0.1, half sizes of 16 and 0 pixels give 1.6 and
    // 0.1 metres, while 0.5 pixels stays 0.05 metres.
    box->SetAsBox((halfWidth == 0.0f ? kZeroHalfSize : halfWidth) * pixelsToMetres,
                  (halfHeight == 0.0f ? kZeroHalfSize : halfHeight) * pixelsToMetres);
    box->m_radius = kSkinRadius;
    ReplaceGroupShape(std::move(box), false);
}

void CPhysicsWorld::SetParticleGroupPolygon()
{
    auto polygon = std::make_unique<b2PolygonShape>();
    polygon->m_radius = kSkinRadius;
    // The shape has no vertices yet; the points collect in m_groupPoints until EndParticleGroup
    // hands them over.
    ReplaceGroupShape(std::move(polygon), true);
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y)
{
    // Points past the limit, or added while the shape is a circle or box, are dropped without an
    // error.
    if (m_groupPolygon && m_groupPointCount < kPolygonPointLimit) {
        m_groupPoints[m_groupPointCount++] = Metres(x, y);
    }
}

// ---------------------------------------------------------------------------------------------
// The group table

int32_t CPhysicsWorld::EndParticleGroup()
{
    if (m_groupShape == nullptr) {
        return -1;
    }
    if (m_groupPolygon) {
        // The library's Set makes a 2-metre box of what it cannot hold: no group instead.
        if (PhysicsPolygon_Check(m_groupPoints, m_groupPointCount) != PhysicsShapeState::Ready) {
            return -1;
        }
        // The cast holds because SetParticleGroupPolygon alone sets m_groupPolygon, together with
        // a b2PolygonShape. Shape and points are kept afterwards, so another call makes a further
        // group from them.
        auto* polygon = static_cast<b2PolygonShape*>(m_groupShape.get());
        polygon->Set(m_groupPoints, m_groupPointCount);
        polygon->m_radius = kSkinRadius;
    }
    b2ParticleGroup* group = m_particles->CreateParticleGroup(m_groupDef);
    return group != nullptr ? StoreGroup(group) : -1;
}

// Slots are reused, so the handle of a deleted group can later name a new one. Handles are
// indices, so they survive the vector moving when it grows.
int32_t CPhysicsWorld::StoreGroup(b2ParticleGroup* group)
{
    const auto free = std::find(m_groupSlots.begin(), m_groupSlots.end(), nullptr);
    if (free != m_groupSlots.end()) {
        *free = group;
        return static_cast<int32_t>(free - m_groupSlots.begin());
    }
    const size_t slot = m_groupSlots.size();
    // Adding 1 first lets an empty table grow: the sizes run 0, 1, 3, 6, 10. The extra slots are
    // null and serve the next groups.
    m_groupSlots.resize((slot + 1) * 3 / 2, nullptr);
    SUPPORT_ASSERT(m_groupSlots.size() > slot);
    m_groupSlots[slot] = group;
    return static_cast<int32_t>(slot);
}

b2ParticleGroup* CPhysicsWorld::GetParticleGroup(int32_t slot) const
{
    return slot >= 0 && slot < GetParticleGroupSlotCount() ? m_groupSlots[static_cast<size_t>(slot)] : nullptr;
}

// The group is compared by address and not read. If its slot was already cleared by a deletion,
// nothing matches and the table stays as it is.
void CPhysicsWorld::SayGoodbye(b2ParticleGroup* group)
{
    // Cleared first: queries, deletions, joins and the destructor would read freed memory.
    std::replace(m_groupSlots.begin(), m_groupSlots.end(), group, static_cast<b2ParticleGroup*>(nullptr));
}

void CPhysicsWorld::DestroyParticleGroups()
{
    for (b2ParticleGroup*& group : m_groupSlots) {
        if (group != nullptr) {
            // The particles are just marked here and go in a later step, but the slot is cleared
            // now so that the handle stops working at once.
            group->DestroyParticles();
            group = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Deletion, joins and flags

void CPhysicsWorld::DeleteParticle(int32_t index)
{
    m_particles->DestroyParticle(index);
}

int32_t CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius * pixelsToMetres;
    // The circle is centred on its own origin, and the transform moves it to the requested point.
    return m_particles->DestroyParticlesInShape(circle, b2Transform(Metres(x, y), b2Rot(0.0f)));
}

int32_t CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight)
{
    b2PolygonShape box;
    box.SetAsBox(halfWidth * pixelsToMetres, halfHeight * pixelsToMetres);
    box.m_radius = kSkinRadius;
    return m_particles->DestroyParticlesInShape(box, b2Transform(Metres(x, y), b2Rot(0.0f)));
}

int32_t CPhysicsWorld::DeleteParticlesInPolygon(const float* points, int32_t count)
{
    b2Vec2 outline[kPolygonPointLimit];
    // The count is in points, not floats: 3 points read six values. A negative count becomes 0,
    // which the check below turns away without reading the array.
    const int32_t used = std::clamp(count, 0, kPolygonPointLimit);
    for (int32_t i = 0; i < used; ++i) {
        outline[i] = Metres(points[2 * i], points[2 * i + 1]);
    }
    // The library's Set makes a 2-metre box of what it cannot hold: nothing is deleted instead.
    if (PhysicsPolygon_Check(outline, used) != PhysicsShapeState::Ready) {
        return 0;
    }
    b2PolygonShape polygon;
    polygon.Set(outline, used);
    // The outline is already in world metres, so it needs no placing, unlike the circle and box
    // regions.
    b2Transform identity;
    identity.SetIdentity();
    return m_particles->DestroyParticlesInShape(polygon, identity);
}

void CPhysicsWorld::DeleteParticleGroup(int32_t slot)
{
    if (b2ParticleGroup* group = GetParticleGroup(slot)) {
        group->DestroyParticles();
        // A non-null group proves that the slot is in range, so the table can be indexed without
        // another test.
        m_groupSlots[static_cast<size_t>(slot)] = nullptr;
    }
}

void CPhysicsWorld::JoinParticleGroups(int32_t slotA, int32_t slotB)
{
    b2ParticleGroup* a = GetParticleGroup(slotA);
    b2ParticleGroup* b = GetParticleGroup(slotB);
    // Joining a group to itself is refused too; otherwise the last line would clear the slot of a
    // group that still exists.
    if (a == nullptr || b == nullptr || a == b) {
        return;
    }
    m_particles->JoinParticleGroups(a, b);
    // Group a keeps its slot and handle. Clearing b's here does no harm if SayGoodbye has already
    // done so during the join.
    m_groupSlots[static_cast<size_t>(slotB)] = nullptr;
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags)
{
    m_particles->SetParticleFlags(index, flags);
}

void CPhysicsWorld::SetParticleFlagsByCategory(int32_t category, uint32_t flags)
{
    const uintptr_t* userData = m_particles->GetUserDataBuffer();
    const uintptr_t wanted = static_cast<uint32_t>(category);
    for (int32_t i = 0; i < m_particles->GetParticleCount(); ++i) {
        // Category 0 is a wildcard, so it cannot pick out just the particles that were created
        // with category 0.
        if (category == 0 || userData[i] == wanted) {
            m_particles->SetParticleFlags(i, flags);
        }
    }
}

bool CPhysicsWorld::SetParticleRadius(float pixels)
{
    return m_particles->SetRadius(pixels * pixelsToMetres);
}

float CPhysicsWorld::GetParticleRadius() const
{
    // The inverse of the scaling in SetParticleRadius: 0.5 metres at 0.1 metres per pixel reads
    // back as 5 pixels.
    return m_particles->GetRadius() / pixelsToMetres;
}
