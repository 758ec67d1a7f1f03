// The collision pass: pairs against brute force, once per pass, solid push-back, animated masks, gone partners.
#include "Files/Run/CollisionTree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Harness/DispatchTestSupport.h"

namespace {

// Object indices of the fixture.
constexpr int32_t kHunter = 0;  // has a collision event with kPrey and with itself
constexpr int32_t kPrey = 1;    // has none
constexpr int32_t kWall = 2;    // solid, no events
// Passed to Object_SetCount in Link, so it has to cover each index above.
constexpr int32_t kObjectCount = 3;

// Three definitions share one square sprite, whose box reaches from 16 left of the position to 16
// right of it. A test first adds handlers, then calls Link, makes instances, runs
// Collision_ProcessEvents and reads CollisionNotes. Handlers added after Link would miss the
// marking of the colliding definitions.
class CollisionPassTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        m_sprite = AddSquareSprite();
        m_hunter = AddObject(kHunter, "hunter", OBJECT_FLAGS_INITIAL, m_sprite);
        m_prey = AddObject(kPrey, "prey", OBJECT_FLAGS_INITIAL, m_sprite);
        m_wall = AddObject(kWall, "wall", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_SOLID, m_sprite);
    }

    void TearDown() override
    {
        // The lists go before the base teardown, while the definitions they were built from still
        // exist.
        ObjectLists_Free();
        DispatchTest::TearDown();
    }

    // Handlers are in place: the definitions taking part in collisions are marked.
    void Link()
    {
        Object_SetCount(kObjectCount);
        Object_LinkAll();
        CreateColPairs();
    }

    // Collision events noted in the last pass, as (self, other) pairs.
    std::vector<std::pair<CInstance*, CInstance*>> CollisionNotes() const
    {
        // Gathers everything noted since g_eventNotes was last cleared, in the order the events
        // ran. A test with several passes has to clear the notes between them.
        std::vector<std::pair<CInstance*, CInstance*>> notes;
        for (const EventNote& note : g_eventNotes) {
            if (note.event.type == EVENT_COLLISION) {
                notes.emplace_back(note.self, note.other);
            }
        }
        return notes;
    }

    int32_t m_sprite = -1;
    CObject* m_hunter = nullptr;
    CObject* m_prey = nullptr;
    CObject* m_wall = nullptr;
};

TEST_F(CollisionPassTest, EventsMatchBruteForceOncePerOverlappingPair)
{
    AddHandler(m_hunter, EVENT_COLLISION, kPrey);
    Link();
    // A fixed seed gives the same places on every run, so a failure can be repeated.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> place(0.0f, 400.0f);
    std::vector<CInstance*> hunters;
    std::vector<CInstance*> prey;
    for (int i = 0; i < 60; ++i) {
        hunters.push_back(MakeInstance(place(random), place(random), kHunter));
        prey.push_back(MakeInstance(place(random), place(random), kPrey));
    }
    for (int frame = 0; frame < 3; ++frame) {
        for (CInstance* hunter : hunters) {
            // The hunters move 3 pixels each frame while the prey rest, so each pass must pair
            // moved instances with unmoved ones.
            hunter->SetPosition(hunter->x + 3.0f, hunter->y);
        }
        g_eventNotes.clear();
        Collision_ProcessEvents();
        // A multiset keeps duplicates, so a pair reported twice differs from the expected single
        // entry.
        std::multiset<std::pair<CInstance*, CInstance*>> expected;
        for (CInstance* hunter : hunters) {
            for (CInstance* target : prey) {
                // The reference answer tests all 60 x 60 combinations directly, without the
                // collision tree.
                if (hunter->CollisionInstance(target, true)) {
                    expected.emplace(hunter, target);
                }
            }
        }
        auto notes = CollisionNotes();
        const std::multiset<std::pair<CInstance*, CInstance*>> seen(notes.begin(), notes.end());
        EXPECT_EQ(seen, expected) << "frame " << frame
                                  << ": the hunter's event once per pair, the prey's dispatch finds none";
    }
}

TEST_F(CollisionPassTest, TouchingBoxesAreCandidatesAndTwoCheckedInstancesMakeOnePair)
{
    AddHandler(m_hunter, EVENT_COLLISION, kHunter);
    Link();
    // Boxes 84..116 and 116..148 touch along an edge: a candidate, but no collision.
    MakeInstance(100, 100, kHunter);
    MakeInstance(132, 100, kHunter);
    Collision_ProcessEvents();
    // Both instances are queued for checking, yet the pair is counted once.
    EXPECT_EQ(Collision_GetLastPairCount(), 1);
    EXPECT_TRUE(CollisionNotes().empty());
    // Overlapping and both queued: one pair, the two events of it.
    CInstance* a = MakeInstance(300, 300, kHunter);
    CInstance* b = MakeInstance(310, 300, kHunter);
    g_eventNotes.clear();
    Collision_ProcessEvents();
    // The touching pair from above has not moved and is not counted again, so the 1 belongs to a
    // and b alone.
    EXPECT_EQ(Collision_GetLastPairCount(), 1);
    auto notes = CollisionNotes();
    ASSERT_EQ(notes.size(), 2u);
    const std::set<std::pair<CInstance*, CInstance*>> seen(notes.begin(), notes.end());
    // The order of the two events is left open; only one in each direction is required.
    const std::set<std::pair<CInstance*, CInstance*>> expected{{a, b}, {b, a}};
    EXPECT_EQ(seen, expected);
}

TEST_F(CollisionPassTest, SolidPartnersReturnToTheirPreviousPlacesBeforeTheEvents)
{
    std::vector<float> seenX;
    // The action notes where the hunter stands while its event runs, which the final position
    // alone could not show. It refers to a local vector, so it may run only within this test.
    const int32_t record = AddAction([&seenX](CInstance* self, CInstance*) { seenX.push_back(self->x); });
    AddHandler(m_hunter, EVENT_COLLISION, kWall, record);
    Link();
    MakeInstance(100, 100, kWall);
    CInstance* mover = MakeInstance(40, 100, kHunter);
    mover->xprevious = 40;
    // At x 90 the mover's box is 74..106 and cuts into the wall's 84..116; at its previous x 40
    // the box is 24..56 and clear.
    mover->SetPosition(90, 100);
    Collision_ProcessEvents();
    EXPECT_EQ(mover->x, 40.0f);
    EXPECT_EQ(seenX, std::vector<float>{40.0f}) << "moved back before its event ran";
}

TEST_F(CollisionPassTest, WholePixelCollisionsMoveSolidPairsOnAgainUnlessTheyCollideAgain)
{
    AddHandler(m_hunter, EVENT_COLLISION, kWall);
    Link();
    g_bIntegerCollision = true;
    struct Case {
        float hspeed;
        float expectedX;
    };
    // Back to 40 first; then on by hspeed: into the wall again (back to 40) or away from it.
    for (const Case& c : {Case{50.0f, 40.0f}, Case{-10.0f, 30.0f}}) {
        CInstance* wall = MakeInstance(100, 100, kWall);
        CInstance* mover = MakeInstance(40, 100, kHunter);
        mover->xprevious = 40;
        mover->SetPosition(90, 100);
        // With 50 the mover would go from 40 to 90, into the wall, and stays at 40. With -10 it
        // goes to 30, box 14..46, and remains there.
        mover->SetHSpeed(c.hspeed);
        Collision_ProcessEvents();
        EXPECT_EQ(mover->x, c.expectedX) << c.hspeed;
        // Both are removed so that the next case starts with a single pair.
        DestroyInstance(mover);
        DestroyInstance(wall);
    }
}

TEST_F(CollisionPassTest, PreciseMasksDecideTheEventsInBothModes)
{
    AddHandler(m_hunter, EVENT_COLLISION, kPrey);
    Link();
    // The hunter's square is solid only in its left half (room x 84..99 around x 100); the prey's
    // squares are solid throughout.
    const int32_t halfSolid = AddSprite(0, 0, 31, 31, 16, 16, SPRITE_COLLISION_PRECISE);
    CSprite* sprite = Sprite_Get(halfSolid);
    ASSERT_TRUE(sprite->AllocateOwnedMasks(1));
    for (int64_t row = 0; row < sprite->MaskRows(); ++row) {
        // The mask holds one bit per pixel, so the first two bytes of a row fill 16 of the 32
        // columns, the left half.
        sprite->ownedMasks[0].bits[row * sprite->MaskRowBytes()] = 0xFF;
        sprite->ownedMasks[0].bits[row * sprite->MaskRowBytes() + 1] = 0xFF;
    }
    struct Case {
        bool integer;
        float preyX;
        bool event;
    };
    // At 125 the prey's box 109..141 overlaps only the empty right half of the hunter. At 75 its
    // box 59..91 reaches the solid columns from 84 on. Both integer settings must agree.
    const Case cases[] = {{false, 125, false}, {false, 75, true}, {true, 125, false}, {true, 75, true}};
    for (const Case& c : cases) {
        g_bIntegerCollision = c.integer;
        CInstance* hunter = MakeInstance(100, 100, kHunter);
        hunter->SetSpriteIndex(halfSolid);
        CInstance* prey = MakeInstance(c.preyX, 100, kPrey);
        prey->SetSpriteIndex(AddSquareSprite(SPRITE_COLLISION_PRECISE));
        Collision_ProcessEvents();
        EXPECT_EQ(CollisionNotes().size(), c.event ? 1u : 0u) << c.integer << " " << c.preyX;
        // The notes are cleared after each case, since the size check counts from zero.
        g_eventNotes.clear();
        DestroyInstance(hunter);
        DestroyInstance(prey);
    }
    // The mode is a global and is put back for whatever runs next.
    g_bIntegerCollision = false;
}

TEST_F(CollisionPassTest, AnimatedMasksStayOnTheCheckList)
{
    AddHandler(m_hunter, EVENT_COLLISION, kPrey);
    Link();
    // The two sprites differ only in the last argument, 2 against 1, which gives the first one a
    // second frame.
    const int32_t animated = AddSprite(0, 0, 31, 31, 16, 16, SPRITE_COLLISION_PRECISE, 2);
    const int32_t still = AddSprite(0, 0, 31, 31, 16, 16, SPRITE_COLLISION_PRECISE, 1);
    CInstance* flapping = MakeInstance(0, 0, kHunter);
    flapping->SetSpriteIndex(animated);
    CInstance* resting = MakeInstance(500, 0, kHunter);
    resting->SetSpriteIndex(still);
    for (int frame = 0; frame < 2; ++frame) {
        Collision_ProcessEvents();
        // An animated mask can begin to collide without any movement, so its instance has to be
        // checked again in the next pass; the still one leaves the list.
        EXPECT_TRUE(flapping->listNodes[INSTANCE_NODE_CHECK].IsListed()) << frame;
        EXPECT_FALSE(resting->listNodes[INSTANCE_NODE_CHECK].IsListed()) << frame;
    }
}

TEST_F(CollisionPassTest, DeactivatedOrDestroyedPartnersGetNoEvents)
{
    // Only the flag is set, and the instance stays in memory, so the pass must look at the flag
    // before it runs the next pair.
    const int32_t destroyOther = AddAction([](CInstance*, CInstance* other) {
        other->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    });
    AddHandler(m_hunter, EVENT_COLLISION, kPrey, destroyOther);
    Link();
    CInstance* sleeper = MakeInstance(0, 0, kPrey);
    // The sleeper overlaps the hunter made next, so only its deactivation keeps an event from
    // running.
    sleeper->SetDeactivatedFlag(true);
    MakeInstance(5, 0, kHunter);
    // Two hunters on one prey: the first pair's event destroys it, the second pair runs nothing.
    CInstance* target = MakeInstance(300, 0, kPrey);
    MakeInstance(305, 0, kHunter);
    MakeInstance(295, 0, kHunter);
    Collision_ProcessEvents();
    auto notes = CollisionNotes();
    // Which of the two hunters comes first is not fixed, so only the partner is checked.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].second, target);
}

TEST_F(CollisionPassTest, ManagedInstancesKeptOutCollideThroughThePairSet)
{
    m_hunter->flags |= OBJECT_FLAG_MANAGED;  // pair mode: the pair set is filled
    AddHandler(m_hunter, EVENT_COLLISION, kPrey);
    Link();
    ASSERT_TRUE(ObjectLists_HasCollisionPair(kHunter, kPrey));
    // Switched on before any instance is made, so the managed hunter never enters the tree.
    CollisionTree_SetManagedKeptOut(true);
    CInstance* hunter = MakeInstance(0, 0, kHunter);
    CInstance* prey = MakeInstance(10, 0, kPrey);
    MakeInstance(500, 0, kPrey);  // out of reach
    Collision_ProcessEvents();
    EXPECT_FALSE(hunter->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    auto notes = CollisionNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], std::make_pair(hunter, prey));
    // The switch outlives the instances and is put back by hand.
    CollisionTree_SetManagedKeptOut(false);
}

}  // namespace
