// CPhysicsWorld: a room's physics world: the library world, unit conversion, fixture binding, collision categories, joints, physics particles and their groups, debug drawing, the frame's step and the contacts it reports.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsContactStack.h"
#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "PhysicsParticles/PhysicsParticles.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class b2Draw;
struct b2JointDef;
class CPhysicsWorldListener;
class CRunnerContactListener;

// Collision categories a world hands out: one bit each of the 32-bit filter words.
constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;

// The library's debug-draw flag for physics particles: no script flag selects it.
constexpr uint32_t PHYSICS_DEBUG_PARTICLE_BIT = 0x0020;

// A category's owner object (-1: free), its bit and the bits of the categories it collides with.
struct PhysicsCategory {
    int32_t objectIndex = -1;
    uint32_t bit = 0;
    uint32_t mask = 0;
};

class CPhysicsWorld : private b2ParticleDestructionListener {
public:
    // A world with gravity (0, 10) metres per second squared and 10 iterations per step. The
    // listener (may be null: no categories, paths, instance placing or events) is the runner's.
    CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed, CPhysicsWorldListener* listener = nullptr);
    // The settings and current gravity of another world; no bodies, joints or categories.
    CPhysicsWorld(const CPhysicsWorld& source);
    // Lets go of every physics object whose body is in this world, whichever room is current.
    ~CPhysicsWorld() override;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Wakes every dynamic body unless the gravity is (0, 0).
    void SetGravity(float x, float y);
    float GetGravityX() const;
    float GetGravityY() const;

    // The frame's step at fps frames per second: paths, the bodies of destroyed instances, the
    // sub-steps, instances following their bodies, then the collision events, last recorded first.
    void Update(int32_t fps, bool anyOnPath);

    // Binds the template to the instance: the body is made by the first binding, further bindings
    // add fixtures to it. On the object road (offsetIsInstanceOffset) the offset in pixels is where
    // the instance sits relative to the body; on the script road it moves the shape. The binding id,
    // or -1 with an error raised.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xoff, float yoff, bool offsetIsInstanceOffset);
    // The object's category slot (taken on first need, shared by children with as many partners
    // as their parent), or -1 without partners or with the table full (an error raised).
    int32_t GetCategory(int32_t objectIndex);
    const PhysicsCategory& GetCategoryEntry(int32_t slot) const;
    // Destroys the object's body in this world.
    void DestroyBody(CPhysicsObject* object);
    // Whether instance a's fixtures, its body placed at (x, y) metres and angle radians, overlap b's.
    bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const;

    // Joints between the bodies of two physics objects of this world. Positions are in pixels (times
    // the scale on the way in), angles in radians, frequencies in Hz; each wakes both bodies and
    // gives the new joint's id, or -1 when nothing was made (a body missing or in another world).
    // A distance joint is rigid at the anchors' distance.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                bool collide);
    // Slack up to the maximum length (pixels), holding there.
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide);
    // The axis is a direction (unscaled); the translation limits are pixels.
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool limit, float maxMotorForce, float motorSpeed, bool motor,
                                 bool collide);
    // Ground anchors in room pixels; the body anchors in pixels in each body's own frame.
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY, float groundBX,
                              float groundBY, float localAX, float localAY, float localBX, float localBY, float ratio,
                              bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool motor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                             bool collide);
    // The reference angle in radians (a script's degrees times pi / 180, not negated).
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                            float frequency, float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                                bool collide);
    // Joints 1 and 2 must be revolute or prismatic joints of this world (else -1).
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                            float ratio);
    // Creates the library joint and enters its record in the table; null when the library refused.
    CPhysicsJoint* AddJoint(const b2JointDef& definition, PhysicsJointKind kind);
    // Deletes the joint (the gears over it first) in the world that holds it; false for an unknown id.
    bool DeleteJoint(int32_t id);

    // Physics particles, in pixels (times the scale on the way in). A particle's colour is the
    // engine's 0xBBGGRR with alpha 0..1 (times 255, clamped to a byte); its category is the user
    // data. The new particle's index, or -1 when the system is full.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                           int32_t category);
    // The group definition's settings for the next groups (the shape is left as it is): the angle in
    // degrees, turned for the library (negated), the angular velocity in degrees per second (not).
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                            float angularVelocity, int32_t colour, float alpha, float strength, int32_t category);
    // The definition's shape, replaced: a circle of |radius| pixels, a box of the half sizes (a half
    // size of exactly 0 counts as one pixel), or an empty polygon that takes up to 32 points.
    void SetParticleGroupCircle(float radius);
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    // A group of the definition in the first free slot (the table grows when none is); the slot, or
    // -1 when no group was made (no shape, a polygon under 3 distinct points or without area, or
    // particles the system cannot take).
    int32_t EndParticleGroup();
    // The particle marked for removal by the next step.
    void DeleteParticle(int32_t index);
    // The particles inside the region (pixels, unturned) marked; how many were.
    int32_t DeleteParticlesInCircle(float x, float y, float radius);
    int32_t DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // points: x, y pairs in pixels, the first 32 of them used; a polygon under 3 distinct points or
    // without area marks nothing.
    int32_t DeleteParticlesInPolygon(const float* points, int32_t count);
    // A group's particles marked and its slot freed; nothing for a bad or empty slot.
    void DeleteParticleGroup(int32_t slot);
    // Group b's particles joined to group a's and b's slot freed; nothing unless both slots hold groups.
    void JoinParticleGroups(int32_t slotA, int32_t slotB);
    void SetParticleFlags(int32_t index, uint32_t flags);
    // Every particle of the category (every particle for category 0).
    void SetParticleFlagsByCategory(int32_t category, uint32_t flags);
    // The group of a slot, or null for a bad or empty slot.
    b2ParticleGroup* GetParticleGroup(int32_t slot) const;
    int32_t GetParticleGroupSlotCount() const { return static_cast<int32_t>(m_groupSlots.size()); }
    const b2ParticleGroupDef& GetParticleGroupDef() const { return m_groupDef; }
    // The system's radius in pixels; a radius that is not positive and finite is refused (false).
    bool SetParticleRadius(float pixels);
    float GetParticleRadius() const;
    b2ParticleSystem* GetParticleSystem() const { return m_particles.get(); }

    // The world drawn through the renderer it was given, with the script's debug flags (1 shapes,
    // 2 joints, 4 centres of mass, 8 bounding boxes, 64 broad-phase pairs); nothing without one.
    void DrawDebug(uint32_t scriptFlags);
    // The same with the library's own flags: PHYSICS_DEBUG_PARTICLE_BIT draws the particles through
    // the particle drawer (when the renderer came with one).
    void DrawDebugLibrary(uint32_t libraryFlags);
    // The debug renderer, owned from here on (the drawing level makes it), and what draws the
    // particles (the renderer itself, or null).
    void SetDebugRender(std::unique_ptr<b2Draw> render, b2ParticleDraw* particles = nullptr);
    b2Draw* GetDebugRender() const { return m_debugRender.get(); }

    // The contact listener's recording, the dispatch's popping, and destroyed fixtures.
    void AddContact(b2Contact* contact);
    PhysicsContact* PopContact();
    void ForgetFixture(const b2Fixture* fixture);
    // The contact being reported to the instance (pixels; normals point from the instance's fixture
    // towards the other); 0 and false outside collision events or for other instances.
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t point, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t point, float* x, float* y) const;

    b2World* GetWorld() const { return m_world; }
    CPhysicsWorldListener* GetListener() const { return m_listener; }
    void SetListener(CPhysicsWorldListener* listener) { m_listener = listener; }
    const CPhysicsContactStack& GetContacts() const { return m_contacts; }

    // Read and written by the world built-ins.
    float pixelsToMetres;
    int32_t updateSpeed;
    int32_t iterations = 10;
    bool paused = false;

private:
    void Init(float gravityX, float gravityY);
    // A group the system freed (emptied, or joined away): its slot is cleared before it goes.
    void SayGoodbye(b2ParticleGroup* group) override;
    void ReplaceGroupShape(std::unique_ptr<b2Shape> shape, bool polygon);
    b2ParticleColor ParticleColour(int32_t colour, float alpha) const;
    int32_t StoreGroup(b2ParticleGroup* group);
    void DestroyParticleGroups();
    // The joints on the body go through the table before the body, so the library never deletes
    // a joint on its own (a gear over it would step freed memory).
    void DeleteBodyJoints(b2Body* body);
    // Every joint's record forgotten: the library world frees the joints with itself.
    void DropJoints();
    void RefreshSprings();
    // Both bodies present and in this world, woken.
    bool PrepareJoint(CPhysicsObject* a, CPhysicsObject* b) const;
    int32_t FinishJoint(const CPhysicsJoint* joint) const;
    b2Vec2 Metres(float x, float y) const;
    const char* ObjectName(const CInstance* instance) const;
    void RemoveDestroyedBodies();
    void StepBodies(int32_t fps);
    void PlaceInstances();
    void DispatchContacts();
    // New filters for the fixtures of bodies whose category's mask changed since the last refresh.
    void RefreshFilters();
    // The record's manifold and point index holding the instance's point i; false past the last.
    bool FindPoint(const CInstance* instance, int32_t point, int32_t* manifold, int32_t* index) const;
    bool OwnsFixture(const CInstance* instance, const b2Fixture* fixture) const;

    CPhysicsContactStack m_contacts;
    PhysicsContact* m_current = nullptr;  // the record whose events run
    b2World* m_world = nullptr;           // owned
    std::unique_ptr<CRunnerContactListener> m_contactListener;
    std::unique_ptr<b2Draw> m_debugRender;  // deleted after the library world
    b2ParticleDraw* m_particleDraw = nullptr;  // the renderer's particle drawing
    std::unique_ptr<b2ParticleSystem> m_particles;  // deleted before the library world
    // The group definition under construction, its shape (owned) and a polygon's points (metres).
    b2ParticleGroupDef m_groupDef;
    std::unique_ptr<b2Shape> m_groupShape;
    bool m_groupPolygon = false;
    int32_t m_groupPointCount = 0;
    b2Vec2 m_groupPoints[b2_maxPolygonVertices];
    // A script's group handle is a slot index; a freed group leaves its slot null.
    std::vector<b2ParticleGroup*> m_groupSlots;
    CPhysicsWorldListener* m_listener;
    PhysicsCategory m_categories[PHYSICS_CATEGORY_COUNT];
    uint32_t m_changedCategories = 0;  // bit i: category i's mask changed since the last refresh
};

// Instances' bodies carry the instance as user data.
CInstance* PhysicsBody_GetInstance(const b2Body* body);
