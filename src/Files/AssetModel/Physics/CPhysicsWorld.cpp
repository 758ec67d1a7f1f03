// Physics worlds: the library world and its callbacks, fixture binding with the two offset roads, collision categories, debug drawing, the frame's step (the particles' after each library step) and the contact readers.
#include "Files/AssetModel/Physics/CPhysicsWorld.h"

#include <cmath>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorldListener.h"
#include "Files/AssetModel/Physics/CRunnerContactListener.h"
#include "Files/AssetModel/Physics/PhysicsAngles.h"
#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Files/Code/Script.h"
#include "Files/Support/Support_Assert.h"

namespace {

// A new world's gravity, metres per second squared: down the room.
constexpr float kDefaultGravityY = 10.0f;

// In the room's y-down coordinates a positive angle turns clockwise on screen: (1, 0) by a quarter
// turn gives (0, 1). Script angles run the other way, so callers pass them negated.
b2Vec2 Rotated(b2Vec2 v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return b2Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// The first of a chain's two fixtures stands for both.
b2Fixture* FirstOf(b2Fixture* fixture)
{
    // CreateFixtures leaves this link null on a binding's first fixture and sets it on the second,
    // so null means the fixture stands for itself.
    b2Fixture* first = fixture->GetUserData().first;
    return first != nullptr ? first : fixture;
}

// The physics object whose body this is, or null (a body the instance no longer holds).
CPhysicsObject* ObjectOf(const b2Body* body, CInstance** instance)
{
    *instance = PhysicsBody_GetInstance(body);
    // The instance is written even when null is returned. The body comparison rejects a body whose
    // instance has since been given another one, so callers never act on the wrong object.
    CPhysicsObject* object = *instance != nullptr ? (*instance)->physicsObject : nullptr;
    return object != nullptr && object->body == body ? object : nullptr;
}

// The shapes one binding creates: copies of the template's shape moved by the shift, a chain as
// two chains of opposite winding (the library's chains collide from one side only).
struct BindingShapes {
    // The shapes live here by value and the two pointers below point into this same struct, so it
    // must not be copied once filled and must outlive CreateFixtures. The library clones each
    // shape as it makes a fixture.
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chains[2];
    const b2Shape* first = nullptr;
    // Set for chains only; null tells CreateFixtures that one fixture is enough.
    const b2Shape* second = nullptr;
};

// Works on copies, so one template can be bound many times with different shifts. On false, first
// stays null and the shapes must not be used.
bool PrepareShapes(const CPhysicsFixture& fixture, b2Vec2 shift, BindingShapes* out)
{
    const b2Shape* shape = fixture.GetShape();
    switch (fixture.GetShapeType()) {
    case b2Shape::e_circle:
        out->circle = *static_cast<const b2CircleShape*>(shape);
        out->circle.m_p += shift;
        out->first = &out->circle;
        return true;
    case b2Shape::e_edge:
        out->edge = *static_cast<const b2EdgeShape*>(shape);
        // The ghost vertices 0 and 3 move with the real ends 1 and 2; left behind, they would
        // describe neighbours in the wrong place.
        for (b2Vec2* v : {&out->edge.m_vertex0, &out->edge.m_vertex1, &out->edge.m_vertex2, &out->edge.m_vertex3}) {
            *v += shift;
        }
        out->first = &out->edge;
        return true;
    case b2Shape::e_polygon:
        out->polygon = *static_cast<const b2PolygonShape*>(shape);
        for (int32 i = 0; i < out->polygon.m_count; ++i) {
            out->polygon.m_vertices[i] += shift;
        }
        // The centroid is stored, not recomputed, so it has to follow the vertices. The normals
        // are directions and a shift leaves them as they are.
        out->polygon.m_centroid += shift;
        out->first = &out->polygon;
        return true;
    case b2Shape::e_chain:
        // Chains are built anew instead of copied, because a b2ChainShape owns its vertex array on
        // the heap. Both must succeed before either pointer is set, so a half-built pair is never
        // bound.
        if (!fixture.BuildChain(&out->chains[0], shift, false) || !fixture.BuildChain(&out->chains[1], shift, true)) {
            return false;
        }
        out->first = &out->chains[0];
        out->second = &out->chains[1];
        return true;
    default:
        return false;
    }
}

// Both fixtures of a chain get the same material and filter bits from one local definition; the
// template's own stays untouched. The caller sees only the first fixture, the one an id is given
// to.
b2Fixture* CreateFixtures(b2Body* body, const b2FixtureDef& templateDefinition, const BindingShapes& shapes)
{
    b2FixtureDef definition = templateDefinition;
    definition.shape = shapes.first;
    definition.userData.first = nullptr;
    b2Fixture* first = body->CreateFixture(&definition);
    // The library returns null when it refuses a fixture, for example while the world is locked.
    // The second needs the first's address as its link, so it is made last and only if the first
    // exists.
    if (shapes.second != nullptr && first != nullptr) {
        definition.shape = shapes.second;
        definition.userData.first = first;
        body->CreateFixture(&definition);
    }
    return first;
}

}  // namespace

CInstance* PhysicsBody_GetInstance(const b2Body* body)
{
    // BindFixture stored the instance pointer here when it created the body; a body made without
    // one gives null. The const_cast is needed because the library's accessor is not const.
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// The scale is metres per pixel: with 0.1, 100 pixels become 10 metres. Positions are multiplied
// by it on the way in and divided on the way out.
CPhysicsWorld::CPhysicsWorld(float scale, int32_t speed, CPhysicsWorldListener* listener)
    : pixelsToMetres(scale), updateSpeed(speed), m_listener(listener)
{
    Init(0.0f, kDefaultGravityY);
}

// Only the settings and the gravity carry over. Bodies, joints, particles, categories and the
// debug renderer are not copied, so the new world starts empty.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : pixelsToMetres(source.pixelsToMetres), updateSpeed(source.updateSpeed), iterations(source.iterations),
      m_listener(source.m_listener)
{
    Init(source.GetGravityX(), source.GetGravityY());
}

void CPhysicsWorld::Init(float gravityX, float gravityY)
{
    // Everything below hangs on this world, so it comes first. It is a raw pointer that the
    // destructor deletes by hand, after its dependants.
    m_world = new b2World(b2Vec2(gravityX, gravityY));
    m_contactListener = std::make_unique<CRunnerContactListener>(this);
    m_world->SetContactListener(m_contactListener.get());
    m_world->SetContactFilter(m_contactListener.get());
    m_world->SetDestructionListener(m_contactListener.get());
    // Forces act in every sub-step of a frame; the step clears them once at its end.
    m_world->SetAutoClearForces(false);
    // Particles are a system beside the library world and not part of its step or its drawing,
    // which is why StepBodies and DrawDebugLibrary call them separately.
    m_particles = std::make_unique<b2ParticleSystem>(m_world);
    m_particles->SetDestructionListener(this);
}

CPhysicsWorld::~CPhysicsWorld()
{
    DestroyParticleGroups();
    DropJoints();
    // No body is destroyed inside this loop, so GetNext stays valid; the bodies go together with
    // the library world below.
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = nullptr;
        if (CPhysicsObject* object = ObjectOf(body, &instance)) {
            // Detach must come before the delete: otherwise the object's destructor would destroy
            // the body that this loop is standing on.
            object->Detach();
            delete object;
            instance->physicsObject = nullptr;
        }
    }
    // The particles reach the library world's bodies: they go first.
    m_particles.reset();
    delete m_world;
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    // Zero gravity is set too, but then returns early: it gives a resting body no reason to move,
    // so sleepers stay asleep.
    m_world->SetGravity(b2Vec2(x, y));
    if (x == 0.0f && y == 0.0f) {
        return;
    }
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (body->GetType() == b2_dynamicBody) {
            // The library does not integrate sleeping bodies, so without this a resting body would
            // ignore the new pull until something touched it.
            body->SetAwake(true);
        }
    }
}

float CPhysicsWorld::GetGravityX() const
{
    return m_world->GetGravity().x;
}

float CPhysicsWorld::GetGravityY() const
{
    return m_world->GetGravity().y;
}

const char* CPhysicsWorld::ObjectName(const CInstance* instance) const
{
    return m_listener != nullptr ? m_listener->ObjectName(instance->objectIndex) : "";
}

// ---------------------------------------------------------------------------------------------
// Binding

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xoff, float yoff,
                                   bool offsetIsInstanceOffset)
{
    SUPPORT_ASSERT(fixture != nullptr && instance != nullptr);
    // Every error is raised before anything is made: a raise may not return.
    const PhysicsShapeState state = fixture->FinishShape();
    if (state == PhysicsShapeState::TooFewVertices) {
        VM_Error("Too few vertices in polygon shape fixture for %s", ObjectName(instance));
        return -1;
    }
    CPhysicsObject* object = instance->physicsObject;
    // Degrees become radians with the sign flipped: an image angle of 90 gives minus a quarter
    // turn. PlaceInstances undoes exactly this.
    const float angle = -instance->imageAngle * PHYSICS_RADIANS_PER_DEGREE;
    // Only a fresh body can record an instance offset. When the instance already has a body, the
    // offset moves the new shape whichever road was asked for.
    const bool fresh = object == nullptr;
    // The script road moves the shape; the object road keeps the offset beside a new body.
    const b2Vec2 shift = fresh && offsetIsInstanceOffset
                             ? b2Vec2(0.0f, 0.0f)
                             : Rotated(b2Vec2(xoff * pixelsToMetres, yoff * pixelsToMetres), angle);
    BindingShapes shapes;
    if (state == PhysicsShapeState::None || !PrepareShapes(*fixture, shift, &shapes)) {
        VM_Error("No fixture shape data present for %s\n", ObjectName(instance));
        return -1;
    }
    // Runs before the filter bits are read, since it may claim a slot and widen masks, this
    // object's and its partners' alike.
    const int32_t slot = GetCategory(instance->objectIndex);
    // These bits are written into the template itself and replaced at every bind, so the same
    // template can serve objects of different categories. Without a slot both are 0.
    b2FixtureUserData& filter = fixture->definition.userData;
    filter.categoryBits = slot >= 0 ? m_categories[slot].bit : 0;
    filter.maskBits = slot >= 0 ? m_categories[slot].mask : 0;
    // Density decides first: a fixture with density 0.5 is dynamic even when marked kinematic. The
    // kinematic mark counts only at density 0 or below.
    const b2BodyType type = fixture->definition.density > 0.0f ? b2_dynamicBody
                            : fixture->kinematic                ? b2_kinematicBody
                                                                : b2_staticBody;
    if (fresh) {
        b2BodyDef definition;
        definition.type = type;
        definition.angle = angle;
        definition.linearDamping = fixture->linearDamping;
        definition.angularDamping = fixture->angularDamping;
        definition.allowSleep = true;
        definition.awake = fixture->awake;
        definition.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        b2Vec2 at(instance->x, instance->y);
        if (offsetIsInstanceOffset && (xoff != 0.0f || yoff != 0.0f)) {
            // Places the body's origin so that adding the turned offset leads back to the
            // instance. At angle 0, an instance at (100, 50) with offset (10, 0) gets its body at
            // (90, 50) pixels, or (9, 5) metres at scale 0.1.
            at -= Rotated(b2Vec2(xoff, yoff), angle);
        }
        definition.position = pixelsToMetres * at;
        b2Body* body = m_world->CreateBody(&definition);
        object = new CPhysicsObject(this, body, offsetIsInstanceOffset ? xoff : 0.0f, offsetIsInstanceOffset ? yoff : 0.0f,
                                    slot);
        instance->physicsObject = object;
    } else if (object->body->GetFixtureList() == nullptr) {
        // A body stripped of its fixtures takes its type from the next one bound. While it still
        // has fixtures it keeps its type, whatever the new density.
        object->body->SetType(type);
    }
    const int32_t id = object->AddFixture(CreateFixtures(object->body, fixture->definition, shapes));
    // GetCategory may have widened the masks of categories already in use, so bodies bound earlier
    // need their fixtures brought up to date as well.
    RefreshFilters();
    Physics_RaiseFailedCheck();
    return id;
}

// Finds or claims the slot of the object's category owner and links it with its partners both
// ways. Returns -1 without using a slot when there is no listener or no partner, and after an
// error when the table is full.
int32_t CPhysicsWorld::GetCategory(int32_t objectIndex)
{
    if (m_listener == nullptr) {
        return -1;
    }
    // Starts as the object itself; the listener may name another object, and all objects with the
    // same owner then share one slot and bit.
    int32_t owner = objectIndex;
    std::vector<int32_t> partners;
    m_listener->CollisionCategory(objectIndex, &owner, &partners);
    if (partners.empty()) {
        return -1;
    }
    int32_t slot = -1;
    int32_t free = -1;
    // The search for the owner runs on past the first free slot, because the owner may sit further
    // along; stopping early could give it two slots.
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT && slot < 0; ++i) {
        if (m_categories[i].objectIndex == owner) {
            slot = i;
        } else if (free < 0 && m_categories[i].objectIndex == -1) {
            free = i;
        }
    }
    if (slot < 0) {
        if (free < 0) {
            VM_Error("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                     "overheads where possible.",
                     m_listener->ObjectName(objectIndex));
            return -1;
        }
        slot = free;
        // The bit follows from the slot: slot 3 gets bit 8. The mask starts empty and is filled by
        // the partner loop below.
        m_categories[slot] = PhysicsCategory{owner, 1u << slot, 0};
    }
    PhysicsCategory& own = m_categories[slot];
    for (int32_t partner : partners) {
        for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) {
            PhysicsCategory& other = m_categories[i];
            // A partner without a slot yet is skipped, so the link forms only in a later call that
            // finds both in the table.
            if (other.objectIndex != partner) {
                continue;
            }
            // Compared before the masks are widened, or no change would ever show. If slots 0 and
            // 2 meet for the first time, bits 1 and 4 are marked as changed, slot 0's mask gains 4
            // and slot 2's gains 1.
            m_changedCategories |= (own.mask & other.bit) == 0 ? own.bit : 0;
            m_changedCategories |= (other.mask & own.bit) == 0 ? other.bit : 0;
            own.mask |= other.bit;
            other.mask |= own.bit;
        }
    }
    return slot;
}

const PhysicsCategory& CPhysicsWorld::GetCategoryEntry(int32_t slot) const
{
    SUPPORT_ASSERT(slot >= 0 && slot < PHYSICS_CATEGORY_COUNT);
    return m_categories[slot];
}

// Masks only grow, so each category changes at most once per bit: a refresh walks the bodies a
// bounded number of times however many instances a room binds.
void CPhysicsWorld::RefreshFilters()
{
    const uint32_t changed = m_changedCategories;
    m_changedCategories = 0;
    if (changed == 0) {
        return;
    }
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = nullptr;
        const CPhysicsObject* object = ObjectOf(body, &instance);
        // The slot is tested before the shift, since shifting by -1 is undefined.
        if (object == nullptr || object->categorySlot < 0 || (changed & (1u << object->categorySlot)) == 0) {
            continue;
        }
        const PhysicsCategory& category = m_categories[object->categorySlot];
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            fixture->GetUserData().categoryBits = category.bit;
            fixture->GetUserData().maskBits = category.mask;
            // New bits alone do not touch pairs the library already knows. Refilter makes it judge
            // existing contacts again and look for new pairs.
            fixture->Refilter();
        }
    }
}

// Does nothing for an object of another world or one already without a body, so a repeated call is
// harmless. The object itself survives; its owner deletes it.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object == nullptr || object->world != this || object->body == nullptr) {
        return;
    }
    // The library destroys attached joints along with a body, so the world's own joints are
    // dropped first, while the body still exists.
    DeleteBodyJoints(object->body);
    m_world->DestroyBody(object->body);
    object->body = nullptr;
}

bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const
{
    const b2Body* bodyA = a != nullptr && a->physicsObject != nullptr ? a->physicsObject->body : nullptr;
    const b2Body* bodyB = b != nullptr && b->physicsObject != nullptr ? b->physicsObject->body : nullptr;
    if (bodyA == nullptr || bodyB == nullptr) {
        return false;
    }
    // Body A is tested as if it stood here, in metres and radians; body B is taken where it is.
    // Nothing is moved.
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    for (const b2Fixture* fa = bodyA->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
        for (const b2Fixture* fb = bodyB->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
            // Every child pair: a chain's later segments overlap as well as its first.
            for (int32 ia = 0; ia < fa->GetShape()->GetChildCount(); ++ia) {
                for (int32 ib = 0; ib < fb->GetShape()->GetChildCount(); ++ib) {
                    if (b2TestOverlap(fa->GetShape(), ia, fb->GetShape(), ib, placed, bodyB->GetTransform())) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The step

void CPhysicsWorld::Update(int32_t fps, bool anyOnPath)
{
    // Also guards the division by the frame rate in StepBodies.
    if (fps <= 0) {
        return;
    }
    // Comes before the pause test, so path followers are still handled while the physics stand
    // still.
    if (anyOnPath && m_listener != nullptr) {
        m_listener->FollowPaths(this);
    }
    if (paused) {
        return;
    }
    // Destroyed instances lose their bodies before the step, so they neither collide nor push
    // anything in it.
    RemoveDestroyedBodies();
    StepBodies(fps);
    Physics_RaiseFailedCheck();
    // Instances are placed before the collision events run, so those events see positions from
    // after the step.
    PlaceInstances();
    DispatchContacts();
}

void CPhysicsWorld::RemoveDestroyedBodies()
{
    for (b2Body* body = m_world->GetBodyList(); body != nullptr;) {
        // Read before the delete, because the object's destructor destroys this body and with it
        // the link to the next.
        b2Body* next = body->GetNext();
        CInstance* instance = nullptr;
        if (CPhysicsObject* object = ObjectOf(body, &instance)) {
            if (instance->HasFlag(INSTANCE_FLAG_DESTROYED)) {
                delete object;
                instance->physicsObject = nullptr;
            } else {
                // Taken before the step moves anything, so the previous position is one whole
                // frame old, however many sub-steps follow.
                object->previousX = body->GetPosition().x;
                object->previousY = body->GetPosition().y;
            }
        }
        body = next;
    }
}

// Whole sub-steps of 1 / update speed while a whole one is left, then the fraction: a world slower
// than the game moves a little in every frame rather than a whole step every few frames.
void CPhysicsWorld::StepBodies(int32_t fps)
{
    const float rate = static_cast<float>(updateSpeed);
    const float full = 1.0f / rate;
    RefreshSprings();
    // The sub-steps add up to one frame. At speed 60 and 40 frames per second, steps starts at
    // 1.5: one step of 1/60 s, then half of one, 1/120 s, together 1/40 s. At speed 30 and 60
    // frames, a single half step of 1/60 s is taken.
    for (float steps = rate / static_cast<float>(fps); steps > 0.0f; steps -= 1.0f) {
        const float dt = steps > 1.0f ? full : steps * full;
        m_world->Step(dt, iterations, iterations);
        m_particles->Step(dt);
    }
    // Automatic clearing is off, so without this a force applied once would go on pushing in every
    // later frame.
    m_world->ClearForces();
}

void CPhysicsWorld::PlaceInstances()
{
    if (m_listener == nullptr) {
        return;
    }
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = nullptr;
        const CPhysicsObject* object = ObjectOf(body, &instance);
        if (object == nullptr) {
            continue;
        }
        const float angle = body->GetAngle();
        // The offset is in pixels and in the body's frame: it is turned by the body's angle but
        // not scaled, and added only once the position has been divided into pixels.
        b2Vec2 offset(object->offsetX, object->offsetY);
        if (offset.x != 0.0f || offset.y != 0.0f) {
            offset = Rotated(offset, angle);
        }
        const b2Vec2 at = body->GetPosition();
        m_listener->PlaceInstance(instance, at.x / pixelsToMetres + offset.x, at.y / pixelsToMetres + offset.y,
                                  -angle * PHYSICS_DEGREES_PER_RADIAN);
    }
}

void CPhysicsWorld::DispatchContacts()
{
    // However the events end (a throw included), no record outlives the dispatch.
    struct DispatchEnd {
        // As a local object its destructor runs on every way out of the function, which covers a
        // listener that throws.
        CPhysicsWorld* world;
        ~DispatchEnd()
        {
            world->m_current = nullptr;
            world->m_contacts.Clear();
        }
    } end{this};
    while (PhysicsContact* record = m_contacts.Pop()) {
        // ForgetFixture nulls a side whose fixture has gone, for example through an earlier event
        // of this same dispatch; the body must not be read through it.
        if (record->fixtureA == nullptr || record->fixtureB == nullptr) {
            continue;
        }
        CInstance* a = PhysicsBody_GetInstance(record->fixtureA->GetBody());
        CInstance* b = PhysicsBody_GetInstance(record->fixtureB->GetBody());
        if (a == nullptr || b == nullptr) {
            continue;
        }
        // Tested once: an instance destroyed in its own event still lets the other's event run.
        if (!a->IsGone() && !b->IsGone() && m_listener != nullptr) {
            // The contact readers answer from this record, so they give results only while the
            // event runs. ForgetFixture can also reach it here, after it has left the queue.
            m_current = record;
            m_listener->PerformCollision(a, b);
            m_current = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Debug drawing

namespace {

// The script's debug flags and the library's draw flags they select; other script bits select nothing.
struct DebugFlag {
    uint32_t script;
    uint32_t library;
};
// A script value of 3 selects shapes and joints; 16 and 32 have no entry and are dropped.
constexpr DebugFlag kDebugFlags[] = {
    {1, b2Draw::e_shapeBit}, {2, b2Draw::e_jointBit}, {4, b2Draw::e_centerOfMassBit},
    {8, b2Draw::e_aabbBit},  {64, b2Draw::e_pairBit},
};

}  // namespace

void CPhysicsWorld::SetDebugRender(std::unique_ptr<b2Draw> render, b2ParticleDraw* particles)
{
    m_debugRender = std::move(render);
    // The particle drawer is not owned, and it is dropped whenever there is no renderer to go with
    // it.
    m_particleDraw = m_debugRender != nullptr ? particles : nullptr;
    // The library keeps a bare pointer, so it must be told of the new renderer, or of null, as
    // soon as the old one has been freed.
    m_world->SetDebugDraw(m_debugRender.get());
}

void CPhysicsWorld::DrawDebug(uint32_t scriptFlags)
{
    uint32_t flags = 0;
    for (const DebugFlag& flag : kDebugFlags) {
        flags |= (scriptFlags & flag.script) != 0 ? flag.library : 0;
    }
    DrawDebugLibrary(flags);
}

void CPhysicsWorld::DrawDebugLibrary(uint32_t libraryFlags)
{
    if (m_debugRender == nullptr) {
        return;
    }
    m_debugRender->SetFlags(libraryFlags);
    m_world->DebugDraw();
    if ((libraryFlags & PHYSICS_DEBUG_PARTICLE_BIT) != 0) {
        m_particles->DrawDebug(m_particleDraw);
    }
    // With no flags left set, a library draw started elsewhere paints nothing.
    m_debugRender->SetFlags(0);
}

// ---------------------------------------------------------------------------------------------
// Contacts

void CPhysicsWorld::AddContact(b2Contact* contact)
{
    // World points are worked out now, from where the bodies stand at this contact; by the time
    // events are dispatched they may have moved on.
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    // Either side of a two-sided chain is recorded under its first fixture, so both count as the
    // same partner.
    m_contacts.Add(FirstOf(contact->GetFixtureA()), FirstOf(contact->GetFixtureB()), *contact->GetManifold(), world);
}

PhysicsContact* CPhysicsWorld::PopContact()
{
    return m_contacts.Pop();
}

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture)
{
    m_contacts.Forget(fixture);
    // The record being dispatched has already left the queue, so it needs its own clearing. Only
    // the matching side is nulled; the other can still be read.
    if (m_current != nullptr) {
        m_current->fixtureA = m_current->fixtureA == fixture ? nullptr : m_current->fixtureA;
        m_current->fixtureB = m_current->fixtureB == fixture ? nullptr : m_current->fixtureB;
    }
}

bool CPhysicsWorld::OwnsFixture(const CInstance* instance, const b2Fixture* fixture) const
{
    // A forgotten fixture belongs to nobody, so the null test must come before its body is asked
    // for.
    return fixture != nullptr && PhysicsBody_GetInstance(fixture->GetBody()) == instance;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    // Gives 0 outside a collision event, and for an instance that has no part in the current one.
    if (m_current == nullptr || !(OwnsFixture(instance, m_current->fixtureA) || OwnsFixture(instance, m_current->fixtureB))) {
        return 0;
    }
    int32_t count = 0;
    for (int32_t k = 0; k < m_current->manifoldCount; ++k) {
        count += m_current->manifolds[k].pointCount;
    }
    return count;
}

// Turns a point number running across all manifolds into a manifold and a place within it. With
// manifolds of 2 and 1 points, point 2 is index 0 of manifold 1. On false the outputs are left
// unwritten.
bool CPhysicsWorld::FindPoint(const CInstance* instance, int32_t point, int32_t* manifold, int32_t* index) const
{
    if (m_current == nullptr || point < 0 ||
        !(OwnsFixture(instance, m_current->fixtureA) || OwnsFixture(instance, m_current->fixtureB))) {
        return false;
    }
    int32_t before = 0;
    for (int32_t k = 0; k < m_current->manifoldCount; ++k) {
        const int32_t count = m_current->manifolds[k].pointCount;
        if (before + count > point) {
            *manifold = k;
            *index = point - before;
            return true;
        }
        before += count;
    }
    return false;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t point, float* x, float* y) const
{
    int32_t k = 0;
    int32_t i = 0;
    if (!FindPoint(instance, point, &k, &i)) {
        return false;
    }
    // The world manifolds run parallel to the local ones, so the pair from FindPoint fits both
    // arrays.
    const b2Vec2 at = m_current->worldManifolds[k].points[i];
    *x = at.x / pixelsToMetres;
    *y = at.y / pixelsToMetres;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t point, float* x, float* y) const
{
    int32_t k = 0;
    int32_t i = 0;
    if (!FindPoint(instance, point, &k, &i)) {
        return false;
    }
    // There is one normal per manifold, so points of the same manifold share it. It is a unit
    // direction from A to B and needs no scaling.
    b2Vec2 normal = m_current->worldManifolds[k].normal;
    // Flipped for the instance on side B, so the normal points away from whoever asks. If both
    // fixtures belong to that instance, A's direction stands.
    if (!OwnsFixture(instance, m_current->fixtureA)) {
        normal = -normal;
    }
    *x = normal.x;
    *y = normal.y;
    return true;
}
