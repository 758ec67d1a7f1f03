// CPhysicsWorld: a room's physics world: the library world, unit conversion, fixture binding, collision categories, the frame's step and the contacts it reports.
#pragma once

#include <cstdint>
#include <memory>

#include "Files/AssetModel/Physics/CPhysicsContactStack.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsWorldListener;
class CRunnerContactListener;

// Collision categories a world hands out: one bit each of the 32-bit filter words.
constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;

// A category's owner object (-1: free), its bit and the bits of the categories it collides with.
struct PhysicsCategory {
    int32_t objectIndex = -1;
    uint32_t bit = 0;
    uint32_t mask = 0;
};

class CPhysicsWorld {
public:
    // A world with gravity (0, 10) metres per second squared and 10 iterations per step. The
    // listener (may be null: no categories, paths, instance placing or events) is the runner's.
    CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed, CPhysicsWorldListener* listener = nullptr);
    // The settings and current gravity of another world; no bodies, joints or categories.
    CPhysicsWorld(const CPhysicsWorld& source);
    // Lets go of every physics object whose body is in this world, whichever room is current.
    ~CPhysicsWorld();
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
    CPhysicsWorldListener* m_listener;
    PhysicsCategory m_categories[PHYSICS_CATEGORY_COUNT];
    uint32_t m_changedCategories = 0;  // bit i: category i's mask changed since the last refresh
};

// Instances' bodies carry the instance as user data.
CInstance* PhysicsBody_GetInstance(const b2Body* body);
