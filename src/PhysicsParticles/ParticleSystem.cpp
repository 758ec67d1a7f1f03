// Particle systems: particles and their arrays, groups sampled from shapes, joins, removal marks, parameters and debug drawing.
#include "PhysicsParticles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Group particles sit this many diameters apart on the fill grid, and a particle stands for the
// square of that side (its mass is the density times that area).
constexpr float kFillSpacing = 0.75f;

bool Finite(b2Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

b2ParticleSystem::b2ParticleSystem(b2World* world) : m_world(world)
{
    PARTICLE_ASSERT(world != nullptr);
}

b2ParticleSystem::~b2ParticleSystem()
{
    // The owner lets go of its groups before the system goes: nobody is told here.
    while (m_groups != nullptr) {
        // Freeing the head moves m_groups to the next group, which is what ends the loop. It also
        // writes to m_groupOf, still alive here because members are destroyed after this body.
        FreeGroup(m_groups, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Particles

bool b2ParticleSystem::Full(int64_t more) const
{
    // Summed in 64 bits so that the test itself cannot overflow. With 10 particles and a maximum
    // of 12, two more fit and three do not.
    const int64_t wanted = static_cast<int64_t>(GetParticleCount()) + more;
    return wanted > INT32_MAX || (m_maxCount > 0 && wanted > m_maxCount);
}

bool b2ParticleSystem::Reserve(int32_t count)
{
    return m_flags.Reserve(count) && m_positions.Reserve(count) && m_velocities.Reserve(count) &&
           m_colors.Reserve(count) && m_userData.Reserve(count) && m_groupOf.Reserve(count);
}

// The arrays are parallel: one index means the same particle in each of them. Every append must
// therefore push to all six, and m_flags supplies the particle count.
void b2ParticleSystem::AppendParticle(const b2ParticleDef& definition, b2ParticleGroup* group)
{
    // Room was reserved: none of these can fail.
    m_flags.Push(definition.flags);
    m_positions.Push(definition.position);
    m_velocities.Push(definition.velocity);
    m_colors.Push(definition.color);
    m_userData.Push(definition.userData);
    m_groupOf.Push(group);
}

int32_t b2ParticleSystem::CreateParticle(const b2ParticleDef& definition)
{
    const int32_t index = GetParticleCount();
    // Full is asked first, so index + 1 cannot overflow when it reaches Reserve.
    if (Full(1) || !Reserve(index + 1)) {
        return -1;
    }
    AppendParticle(definition, nullptr);
    return index;
}

// Only sets a flag: indexes and group ranges stay as they are until the next step compacts the
// arrays.
void b2ParticleSystem::DestroyParticle(int32_t index)
{
    if (index >= 0 && index < GetParticleCount()) {
        m_flags[index] |= b2_zombieParticle;
    }
}

int32_t b2ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform)
{
    int32_t marked = 0;
    for (int32_t i = 0; i < GetParticleCount(); ++i) {
        // A point that is not finite passes some shapes' tests: it is inside nothing.
        if ((m_flags[i] & b2_zombieParticle) != 0 || !Finite(m_positions[i]) ||
            !shape.TestPoint(transform, m_positions[i])) {
            continue;
        }
        m_flags[i] |= b2_zombieParticle;
        ++marked;
    }
    return marked;
}

// Replaces the whole word, the removal mark included: flags without b2_zombieParticle, set before
// the next step, keep a marked particle alive.
void b2ParticleSystem::SetParticleFlags(int32_t index, uint32_t flags)
{
    if (index >= 0 && index < GetParticleCount()) {
        m_flags[index] = flags;
    }
}

// ---------------------------------------------------------------------------------------------
// Groups

b2ParticleGroup* b2ParticleSystem::CreateParticleGroup(const b2ParticleGroupDef& definition)
{
    const b2Shape* shape = definition.shape;
    if (shape == nullptr || !Finite(definition.position) || !std::isfinite(definition.angle) ||
        !Finite(definition.linearVelocity) || !std::isfinite(definition.angularVelocity)) {
        return nullptr;
    }
    const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    b2AABB box;
    shape->ComputeAABB(&box, identity, 0);
    // Child 0 has already filled the box, since Combine needs a valid box to grow.
    for (int32_t child = 1; child < shape->GetChildCount(); ++child) {
        b2AABB more;
        shape->ComputeAABB(&more, identity, child);
        box.Combine(more);
    }
    if (!Finite(box.lowerBound) || !Finite(box.upperBound)) {
        return nullptr;
    }
    // The grid's lines are multiples of the step; counted in doubles, so no span can overflow.
    const double step = static_cast<double>(kFillSpacing) * Diameter();
    const double firstX = std::floor(box.lowerBound.x / step);
    const double firstY = std::floor(box.lowerBound.y / step);
    const double columns = std::floor(box.upperBound.x / step) - firstX + 1.0;
    const double rows = std::floor(box.upperBound.y / step) - firstY + 1.0;
    // Negated so that a NaN product is refused too, before the counts are cast to integers.
    if (!(columns * rows <= static_cast<double>(PARTICLE_GROUP_MAX_FILL_POINTS))) {
        return nullptr;
    }
    // All points are gathered before anything is created, so their number is known for the
    // reservation and a failure leaves no half-made group.
    m_fill.Clear();
    for (int64_t row = 0; row < static_cast<int64_t>(rows); ++row) {
        for (int64_t column = 0; column < static_cast<int64_t>(columns); ++column) {
            // Each point is computed from its line number instead of by adding steps, so rounding
            // errors do not build up across the grid.
            const b2Vec2 point(static_cast<float>((firstX + static_cast<double>(column)) * step),
                               static_cast<float>((firstY + static_cast<double>(row)) * step));
            if (shape->TestPoint(identity, point) && !m_fill.Push(point)) {
                return nullptr;
            }
        }
    }
    const int32_t first = GetParticleCount();
    void* block = nullptr;
    // The order matters: Full rules out overflow in the sum given to Reserve, and the block comes
    // last so that no earlier failure has to release it. A shape that covers no grid point still
    // gets a group, with an empty range.
    if (Full(m_fill.Count()) || !Reserve(first + m_fill.Count()) ||
        (block = PhysicsParticles_Allocate(sizeof(b2ParticleGroup))) == nullptr) {
        return nullptr;
    }
    auto* group = new (block) b2ParticleGroup(this, definition, first, first + m_fill.Count());
    const b2Transform placed(definition.position, b2Rot(definition.angle));
    b2ParticleDef particle;
    particle.flags = definition.flags;
    particle.color = definition.color;
    particle.userData = definition.userData;
    for (int32_t k = 0; k < m_fill.Count(); ++k) {
        particle.position = b2Mul(placed, m_fill[k]);
        // The velocity of a rigid body at this point: an arm of (2, 0) turning at 3 adds (0, 6) to
        // the linear velocity.
        particle.velocity =
            definition.linearVelocity + b2Cross(definition.angularVelocity, particle.position - definition.position);
        AppendParticle(particle, group);
    }
    group->m_next = m_groups;
    if (m_groups != nullptr) {
        m_groups->m_prev = group;
    }
    m_groups = group;
    ++m_groupCount;
    return group;
}

// Unlinks and releases the group; its particles live on without one. The listener is called first,
// while the range, the links and the particles' group pointers are still intact.
void b2ParticleSystem::FreeGroup(b2ParticleGroup* group, bool tell)
{
    PARTICLE_ASSERT(group->m_system == this && m_groupCount > 0);
    if (tell && m_listener != nullptr) {
        m_listener->SayGoodbye(group);
    }
    for (int32_t i = group->m_firstIndex; i < group->m_lastIndex; ++i) {
        m_groupOf[i] = nullptr;
    }
    (group->m_prev != nullptr ? group->m_prev->m_next : m_groups) = group->m_next;
    if (group->m_next != nullptr) {
        group->m_next->m_prev = group->m_prev;
    }
    --m_groupCount;
    // The group was built by placement new in a block from the hooks, so it is destroyed by hand
    // and the block goes back the same way.
    group->~b2ParticleGroup();
    PhysicsParticles_Release(group);
}

// Turns every array alike so that indexes keep matching: A X Y B B with (1, 3, 5) becomes A B B X
// Y. Group ranges are stale afterwards until RebuildGroupRanges runs.
void b2ParticleSystem::Rotate(int32_t first, int32_t middle, int32_t last)
{
    PARTICLE_ASSERT(first <= middle && middle <= last && last <= GetParticleCount());
    std::rotate(m_flags.Data() + first, m_flags.Data() + middle, m_flags.Data() + last);
    std::rotate(m_positions.Data() + first, m_positions.Data() + middle, m_positions.Data() + last);
    std::rotate(m_velocities.Data() + first, m_velocities.Data() + middle, m_velocities.Data() + last);
    std::rotate(m_colors.Data() + first, m_colors.Data() + middle, m_colors.Data() + last);
    std::rotate(m_userData.Data() + first, m_userData.Data() + middle, m_userData.Data() + last);
    std::rotate(m_groupOf.Data() + first, m_groupOf.Data() + middle, m_groupOf.Data() + last);
}

// Derives ranges from m_groupOf alone, with -1 marking a group not met yet. Owners a, a, none, b
// give a [0, 2) and b [3, 4).
void b2ParticleSystem::RebuildGroupRanges()
{
    const int32_t count = GetParticleCount();
    for (b2ParticleGroup* group = m_groups; group != nullptr; group = group->m_next) {
        group->m_firstIndex = -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        b2ParticleGroup* group = m_groupOf[i];
        if (group == nullptr) {
            continue;
        }
        if (group->m_firstIndex < 0) {
            group->m_firstIndex = i;
        }
        // A group's particles stay one run whatever moves them.
        PARTICLE_ASSERT(group->m_firstIndex == i || group->m_lastIndex == i);
        group->m_lastIndex = i + 1;
    }
    for (b2ParticleGroup* group = m_groups; group != nullptr; group = group->m_next) {
        if (group->m_firstIndex < 0) {
            // A group without particles gets an empty range at the end, so its count is 0 and
            // loops over it do nothing.
            group->m_firstIndex = group->m_lastIndex = count;
        }
    }
}

void b2ParticleSystem::JoinParticleGroups(b2ParticleGroup* a, b2ParticleGroup* b)
{
    if (a == nullptr || b == nullptr || a == b || a->m_system != this || b->m_system != this) {
        return;
    }
    if (b->GetParticleCount() > 0) {
        // An empty a takes an empty range at b's start: nothing has to move, and the relabelling
        // below begins there.
        if (a->GetParticleCount() == 0) {
            a->m_firstIndex = b->m_firstIndex;
            a->m_lastIndex = b->m_firstIndex;
        } else if (a->m_lastIndex <= b->m_firstIndex) {
            // What lies between the two moves behind b's particles.
            Rotate(a->m_lastIndex, b->m_firstIndex, b->m_lastIndex);
        } else {
            // b's particles move behind what lies between and a's.
            Rotate(b->m_firstIndex, b->m_lastIndex, a->m_lastIndex);
        }
        const int32_t count = b->GetParticleCount();
        // Both ranges still hold their values from before the rotation. With a [0, 2) and b [5,
        // 8), b's particles now start at 2; with b [0, 3) and a [5, 7), they start at 7 - 3 = 4.
        const int32_t start = a->m_lastIndex <= b->m_firstIndex ? a->m_lastIndex : a->m_lastIndex - count;
        for (int32_t i = start; i < start + count; ++i) {
            PARTICLE_ASSERT(m_groupOf[i] == b);
            m_groupOf[i] = a;
        }
        // Must follow the relabelling: a now covers both runs and b is empty, so freeing b below
        // clears no particle's group.
        RebuildGroupRanges();
    }
    a->m_groupFlags |= b->m_groupFlags;
    FreeGroup(b, true);
}

// ---------------------------------------------------------------------------------------------
// Parameters

bool b2ParticleSystem::SetRadius(float radius)
{
    // A radius of 0 would make the fill grid's step 0, and its loops endless.
    if (!(radius > 0.0f) || !std::isfinite(radius)) {
        return false;
    }
    // Existing particles keep their places, but their mass and contact distance follow the new
    // radius at once.
    m_radius = radius;
    return true;
}

// Particles marked for removal still count until a step removes them.
bool b2ParticleSystem::SetMaxParticleCount(int32_t count)
{
    // Below the count there is it would cut particles that live.
    if (count < 0 || (count > 0 && count < GetParticleCount())) {
        return false;
    }
    m_maxCount = count;
    return true;
}

// With radius 1 and density 1 the side is 1.5 and the mass 2.25.
float b2ParticleSystem::GetParticleMass() const
{
    const float side = kFillSpacing * Diameter();
    return m_density * side * side;
}

// Hands over the system's own arrays without copying; particles marked since the last step are
// still among them.
void b2ParticleSystem::DrawDebug(b2ParticleDraw* draw) const
{
    if (draw != nullptr && GetParticleCount() > 0) {
        draw->DrawParticles(m_positions.Data(), m_radius, m_colors.Data(), GetParticleCount());
    }
}
