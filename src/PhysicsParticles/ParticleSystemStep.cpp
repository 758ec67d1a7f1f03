// The particle step: marked particles removed, gravity, pressure and damping between neighbours, the world's fixtures (pushed out, the opposite impulse to dynamic bodies), rigid groups and the move.
#include "PhysicsParticles/ParticleSystem.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>

namespace {

// Pressure: the velocity a touching pair gains apart per step, as a fraction of a diameter per
// step, for each unit of the two particles' summed neighbour weights times the pair's own weight.
// Small enough that a packed column settles instead of ringing, large enough to hold it up.
constexpr float kPressureStrength = 0.05f;
// The most one pair's pressure adds to their speed apart in one step, in diameters per step (a
// particle pushed deep into a crowd is let out, not fired out).
constexpr float kMaxPressure = 0.25f;
// A particle nearer than this to a shape's core (metres) counts as inside it: below it the
// direction from the core to the particle is rounding noise.
constexpr float kInsideDistance = 1e-6f;

bool Finite(b2Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The fixtures whose boxes a query reaches, each once and without sensors.
class FixtureCollector : public b2QueryCallback {
public:
    explicit FixtureCollector(ParticleArray<b2Fixture*>* fixtures) : m_fixtures(fixtures) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->IsSensor()) {
            return true;
        }
        // A chain reports once per segment the box meets.
        const b2Fixture* const* begin = m_fixtures->Data();
        const b2Fixture* const* end = begin + m_fixtures->Count();
        if (std::find(begin, end, fixture) == end) {
            m_fixtures->Push(fixture);
        }
        return true;
    }

private:
    ParticleArray<b2Fixture*>* m_fixtures;
};

}  // namespace

bool b2ParticleSystem::Moves(int32_t index) const
{
    return (m_flags[index] & b2_wallParticle) == 0;
}

void b2ParticleSystem::Step(float dt)
{
    RemoveZombies();
    FreeEmptyGroups();
    if (!(dt > 0.0f) || !std::isfinite(dt) || GetParticleCount() == 0) {
        return;
    }
    ApplyGravity(dt);
    FindContacts();
    ApplyPressureAndDamping(dt);
    CollideWithFixtures(dt);
    MoveRigidGroups(dt);
    Integrate(dt);
}

void b2ParticleSystem::RemoveZombies()
{
    const int32_t count = GetParticleCount();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if ((m_flags[i] & b2_zombieParticle) != 0) {
            continue;
        }
        if (kept != i) {
            m_flags[kept] = m_flags[i];
            m_positions[kept] = m_positions[i];
            m_velocities[kept] = m_velocities[i];
            m_colors[kept] = m_colors[i];
            m_userData[kept] = m_userData[i];
            m_groupOf[kept] = m_groupOf[i];
        }
        ++kept;
    }
    if (kept == count) {
        return;
    }
    m_flags.Resize(kept);
    m_positions.Resize(kept);
    m_velocities.Resize(kept);
    m_colors.Resize(kept);
    m_userData.Resize(kept);
    m_groupOf.Resize(kept);
    RebuildGroupRanges();
}

void b2ParticleSystem::FreeEmptyGroups()
{
    for (b2ParticleGroup* group = m_groups; group != nullptr;) {
        b2ParticleGroup* next = group->m_next;
        if (group->m_destroyAutomatically && group->GetParticleCount() == 0) {
            FreeGroup(group, true);
        }
        group = next;
    }
}

void b2ParticleSystem::ApplyGravity(float dt)
{
    const b2Vec2 change = (dt * m_gravityScale) * m_world->GetGravity();
    const int32_t count = GetParticleCount();
    for (int32_t i = 0; i < count; ++i) {
        if (Moves(i)) {
            m_velocities[i] += change;
        }
    }
}

void b2ParticleSystem::FindContacts()
{
    const int32_t count = GetParticleCount();
    m_contacts.Clear();
    if (!m_weights.Resize(count)) {
        return;
    }
    std::fill(m_weights.Data(), m_weights.Data() + count, 0.0f);
    const float diameter = Diameter();
    if (!m_grid.Build(m_positions.Data(), count, diameter)) {
        return;
    }
    const b2Vec2* positions = m_positions.Data();
    const uint32_t* flags = m_flags.Data();
    b2ParticleGroup* const* groups = m_groupOf.Data();
    float* weights = m_weights.Data();
    const float reach = diameter * diameter;
    m_grid.ForEachPair([&](int32_t a, int32_t b) {
        const b2Vec2 d = positions[b] - positions[a];
        const float distanceSquared = b2Dot(d, d);
        if (!(distanceSquared < reach)) {
            return;
        }
        // Walls hold nobody up among themselves; a rigid group's own pairs cancel in its motion.
        const bool walls = (flags[a] & flags[b] & b2_wallParticle) != 0;
        const bool rigid = groups[a] != nullptr && groups[a] == groups[b] &&
                           (groups[a]->GetGroupFlags() & b2_rigidParticleGroup) != 0;
        if (walls || rigid) {
            return;
        }
        const float distance = std::sqrt(distanceSquared);
        // Two particles at one place push apart along an arbitrary but fixed axis.
        const b2Vec2 normal = distance > 0.0f ? (1.0f / distance) * d : b2Vec2(1.0f, 0.0f);
        const float weight = 1.0f - distance / diameter;
        weights[a] += weight;
        weights[b] += weight;
        m_contacts.Push(Contact{a, b, weight, normal});
    });
}

void b2ParticleSystem::ApplyPressureAndDamping(float dt)
{
    b2Vec2* velocities = m_velocities.Data();
    const float* weights = m_weights.Data();
    const float diameter = Diameter();
    // Per step, in metres per second: a diameter per step is diameter / dt.
    const float perStep = diameter / dt;
    const float damping = m_damping;
    for (int32_t k = 0; k < m_contacts.Count(); ++k) {
        const Contact& contact = m_contacts[k];
        // A wall takes nothing, so the other particle takes all of the pair's change.
        const bool aMoves = Moves(contact.a);
        const bool bMoves = Moves(contact.b);
        const float aShare = aMoves ? (bMoves ? 0.5f : 1.0f) : 0.0f;
        const float bShare = bMoves ? (aMoves ? 0.5f : 1.0f) : 0.0f;
        const float push = std::min(kPressureStrength * (weights[contact.a] + weights[contact.b]) * contact.weight,
                                    kMaxPressure) *
                           perStep;
        // Damping takes away part of the speed at which the two close in, never more than all of it.
        const b2Vec2 va = aMoves ? velocities[contact.a] : b2Vec2(0.0f, 0.0f);
        const b2Vec2 vb = bMoves ? velocities[contact.b] : b2Vec2(0.0f, 0.0f);
        const float closing = b2Dot(vb - va, contact.normal);
        const float damp = closing < 0.0f ? std::clamp(damping * contact.weight, 0.0f, 1.0f) * -closing : 0.0f;
        const float apart = push + damp;
        velocities[contact.a] -= (aShare * apart) * contact.normal;
        velocities[contact.b] += (bShare * apart) * contact.normal;
    }
}

void b2ParticleSystem::CollideWithFixtures(float dt)
{
    if (m_world->GetBodyCount() == 0) {
        return;
    }
    FixtureCollector collector(&m_fixtures);
    const int32_t count = GetParticleCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!Moves(i) || !Finite(m_positions[i]) || !Finite(m_velocities[i])) {
            continue;
        }
        // Every surface the particle could reach this step.
        const float reach = m_radius + dt * m_velocities[i].Length();
        b2AABB box;
        box.lowerBound = m_positions[i] - b2Vec2(reach, reach);
        box.upperBound = m_positions[i] + b2Vec2(reach, reach);
        m_fixtures.Clear();
        m_world->QueryAABB(&collector, box);
        for (int32_t k = 0; k < m_fixtures.Count(); ++k) {
            CollideWithFixture(i, m_fixtures[k], box, dt);
        }
    }
}

void b2ParticleSystem::CollideWithFixture(int32_t index, b2Fixture* fixture, const b2AABB& box, float dt)
{
    b2Body* body = fixture->GetBody();
    const b2Shape* shape = fixture->GetShape();
    for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
        if (!b2TestOverlap(fixture->GetAABB(child), box)) {
            continue;
        }
        const b2Vec2 point = m_positions[index];
        const b2Vec2 relative = m_velocities[index] - body->GetLinearVelocityFromWorldPoint(point);
        Respond(index, body, NearestSurface(shape, child, body->GetTransform(), point, relative), dt);
    }
}

b2ParticleSystem::Surface b2ParticleSystem::NearestSurface(const b2Shape* shape, int32_t child,
                                                           const b2Transform& transform, b2Vec2 point,
                                                           b2Vec2 relativeVelocity) const
{
    b2DistanceInput input;
    input.proxyA.Set(shape, child);
    input.proxyB.Set(&point, 1, 0.0f);
    input.transformA = transform;
    input.transformB.SetIdentity();
    input.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    const float skin = input.proxyA.m_radius;
    if (output.distance > kInsideDistance) {
        return Surface{(1.0f / output.distance) * (output.pointB - output.pointA), output.distance - skin};
    }
    // Inside a polygon's core: out through the face it is least deep behind.
    if (shape->GetType() == b2Shape::e_polygon) {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        const b2Vec2 local = b2MulT(transform, point);
        int32_t best = 0;
        float bestSeparation = -b2_maxFloat;
        for (int32_t i = 0; i < polygon->m_count; ++i) {
            const float separation = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
            if (separation > bestSeparation) {
                bestSeparation = separation;
                best = i;
            }
        }
        return Surface{b2Mul(transform.q, polygon->m_normals[best]), bestSeparation - skin};
    }
    // On a segment or at a circle's centre: back against the way it came (up the room when still).
    b2Vec2 normal = -relativeVelocity;
    if (shape->GetType() == b2Shape::e_edge || shape->GetType() == b2Shape::e_chain) {
        const b2Vec2 along = input.proxyA.m_vertices[input.proxyA.m_count > 1 ? 1 : 0] - input.proxyA.m_vertices[0];
        b2Vec2 side = b2Mul(transform.q, b2Vec2(along.y, -along.x));
        normal = b2Dot(side, relativeVelocity) > 0.0f ? -side : side;
    }
    if (normal.Normalize() < b2_epsilon) {
        normal.Set(0.0f, -1.0f);
    }
    return Surface{normal, -skin};
}

void b2ParticleSystem::Respond(int32_t index, b2Body* body, const Surface& surface, float dt)
{
    b2Vec2& position = m_positions[index];
    b2Vec2& velocity = m_velocities[index];
    float distance = surface.distance;
    if (distance < m_radius) {
        position += (m_radius - distance) * surface.normal;
        distance = m_radius;
    }
    // The particle may close in by what separates it from the radius this step, no faster.
    const b2Vec2 relative = velocity - body->GetLinearVelocityFromWorldPoint(position);
    const float allowed = (m_radius - distance) / dt;
    const float normalSpeed = b2Dot(relative, surface.normal);
    if (normalSpeed >= allowed) {
        return;
    }
    const float change = allowed - normalSpeed;
    velocity += change * surface.normal;
    if (body->GetType() == b2_dynamicBody) {
        body->ApplyLinearImpulse((-GetParticleMass() * change) * surface.normal, position, true);
    }
}

void b2ParticleSystem::MoveRigidGroups(float dt)
{
    for (b2ParticleGroup* group = m_groups; group != nullptr; group = group->m_next) {
        if ((group->m_groupFlags & b2_rigidParticleGroup) == 0 || group->GetParticleCount() == 0) {
            continue;
        }
        const b2ParticleGroupMotion motion = group->GetMotion();
        const b2Rot turn(motion.angularVelocity * dt);
        const b2Vec2 centre = motion.center + dt * motion.linearVelocity;
        for (int32_t i = group->m_firstIndex; i < group->m_lastIndex; ++i) {
            if (!Moves(i)) {
                continue;
            }
            // The velocity about where the particle arrives, so the next step reads the same turning.
            const b2Vec2 arm = b2Mul(turn, m_positions[i] - motion.center);
            m_positions[i] = centre + arm;
            m_velocities[i] = motion.linearVelocity + b2Cross(motion.angularVelocity, arm);
        }
        group->MoveTransform(motion, dt);
    }
}

void b2ParticleSystem::Integrate(float dt)
{
    const int32_t count = GetParticleCount();
    b2Vec2* positions = m_positions.Data();
    const b2Vec2* velocities = m_velocities.Data();
    const uint32_t* flags = m_flags.Data();
    b2ParticleGroup* const* groups = m_groupOf.Data();
    for (int32_t i = 0; i < count; ++i) {
        const bool rigid = groups[i] != nullptr && (groups[i]->GetGroupFlags() & b2_rigidParticleGroup) != 0;
        if ((flags[i] & b2_wallParticle) == 0 && !rigid) {
            positions[i] += dt * velocities[i];
        }
    }
}
