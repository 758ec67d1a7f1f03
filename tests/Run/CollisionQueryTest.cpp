// Collision shape, place and position queries: targets of every form, spaces, the index against the scan, lists, trial moves put back, NaN shapes.
#include "Files/Run/CollisionQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Files/DS/CDS_List.h"
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/DsStore.h"
#include "Files/Code/CCode.h"
#include "Files/Builtins/CollisionBuiltins.h"
#include "Files/Builtins/GeometryBuiltins.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Builtins/PlaceBuiltins.h"
#include "Files/Option/Options.h"
#include "Files/Run/CollisionHitList.h"
#include "Files/Run/PlaceQuery.h"
#include "Harness/Assembler.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/OptionsChunk.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Checks the collision, place and position built-ins against a small scene of a solid wall, a coin
// with a parent object and a mover that acts as the default caller. Tests pass script values
// through Call and compare the returned reference, number or list with known ids. Others go below
// the built-ins, comparing the collision index with a plain scan or calling the line test on a
// rectangle. The last test runs assembled byte code, so that registration and argument order are
// covered too. Places are chosen so that the boxes of the scene stay apart.
constexpr int32_t kWall = 0;   // solid
constexpr int32_t kCoin = 1;   // not solid, a child of kWall's sibling kThing
constexpr int32_t kThing = 2;  // kCoin's parent
constexpr int32_t kMover = 3;
// Goes into the upper 32 bits of a reference. In decimal it is 16777219, the number the expected
// error texts end with.
constexpr uint32_t kRoomRefTag = 0x01000003;
constexpr double kNoone = -4;

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

// The id an instance reference names (noone: -4); -1000 for anything else.
int32_t IdOf(const RValue& value)
{
    if (value.Kind() != KIND_REF) {
        return -1000;
    }
    // Only the lower 32 bits hold the id. Going through uint32_t keeps the bit pattern, so
    // 0xFFFFFFFC comes out as -4.
    return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
}

// Owns the scene that the tests share. Object definitions come first, then linking, then the
// instances, whose boxes depend on the sprite. The built-ins run with m_mover as self unless a
// test passes another caller.
class CollisionQueryTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        m_sprite = AddSquareSprite();
        AddObject(kWall, "wall", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_SOLID, m_sprite);
        // The parent is added before the coin because the coin's definition takes a pointer to it.
        CObject* thing = AddObject(kThing, "thing", OBJECT_FLAGS_INITIAL, m_sprite);
        AddObject(kCoin, "coin", OBJECT_FLAGS_INITIAL, m_sprite, thing);
        AddObject(kMover, "mover", OBJECT_FLAGS_INITIAL, m_sprite);
        Object_SetCount(4);
        Object_LinkAll();
        // Boxes: wall 84..116 x 84..116, coin 184..216 x 84..116, mover 0..32 x 0..32.
        m_wall = Made(100, 100, kWall);
        m_coin = Made(200, 100, kCoin);
        m_mover = Made(16, 16, kMover);
    }

    void TearDown() override
    {
        // Lists made with NewList live in a store outside the fixture; without the reset they
        // would carry over into the next test.
        DS_ResetStoreForTests();
        DispatchTest::TearDown();
    }

    // Marks the creation as done and computes the box at once, so the instance can be met by
    // queries straight away. For another space the flag must be set before the box is computed,
    // which is why those tests use MakeInstance and do both steps themselves.
    CInstance* Made(float x, float y, int32_t objectIndex)
    {
        CInstance* instance = MakeInstance(x, y, objectIndex);
        instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
        instance->ComputeBoundingBox(true);
        return instance;
    }

    // Frees the arguments after the call, so a value made by Array must not be used again by the
    // test. A null self is replaced by m_mover; a null other is passed on as it is.
    RValue Call(BuiltinFunction function, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        RValue result = RValue_MakeUndefined();
        function(result, self != nullptr ? self : m_mover, other, static_cast<int>(args.size()), args.data());
        for (RValue& arg : args) {
            RValue_Free(&arg);
        }
        return result;
    }

    int32_t NewList()
    {
        RValue result = RValue_MakeUndefined();
        F_DsListCreate(result, nullptr, nullptr, 0, nullptr);
        // The handle may come back as a reference or as a plain number; both are reduced to the
        // integer index.
        return static_cast<int32_t>(result.Kind() == KIND_REF ? static_cast<uint32_t>(result.i64) : result.real);
    }

    // The ids of a list's instance references, in order.
    static std::vector<int32_t> ListIds(int32_t list)
    {
        std::vector<int32_t> ids;
        // A missing list gives an empty result here, not a crash.
        CDS_List* l = DS_GetList(list);
        for (int32_t i = 0; l != nullptr && i < l->Size(); ++i) {
            ids.push_back(IdOf(*l->GetValue(i)));
        }
        return ids;
    }

    // Builds a script array with the numbers at indices 0, 1, 2 and so on. The array is released
    // by Call when it is passed as an argument.
    RValue Array(std::vector<double> numbers)
    {
        RValue array = RValue_MakeUndefined();
        RValue_SetNewArray(&array, nullptr);
        for (size_t i = 0; i < numbers.size(); ++i) {
            RValue element = Num(numbers[i]);
            RValue_SetIndexed(&array, &element, nullptr, static_cast<int32_t>(i));
        }
        return array;
    }

    // Compares exactly, because a trial move has to restore the old values and not merely come
    // close. The box must also be up to date: a position put back with the box still marked dirty
    // fails the last check.
    void ExpectAtHome(const CInstance* instance, float x, float y, const float* box)
    {
        EXPECT_EQ(instance->x, x);
        EXPECT_EQ(instance->y, y);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(instance->bbox[i], box[i]) << i;
        }
        EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    }

    int32_t m_sprite = -1;
    CInstance* m_wall = nullptr;
    CInstance* m_coin = nullptr;
    CInstance* m_mover = nullptr;
};

TEST_F(CollisionQueryTest, LineBranchTestWidensTheMaximumSides)
{
    // The maximum sides reach one further, to just below 21: a line starting at x 20.5 hits while
    // one starting at 21 misses. The minimum sides are not widened, so a line ending at x 9
    // misses.
    const CInstanceTree::Rect rect{{10, 10}, {20, 20}};
    struct Case {
        float x1, y1, x2, y2;
        bool hit;
    };
    const Case cases[] = {
        {0, 15, 30, 15, true},     // straight through
        {30, 15, 0, 15, true},     // either direction
        {0, 15, 9, 15, false},     // ends before the rectangle
        {21, 15, 30, 15, false},   // starts at the widened edge
        {20.5f, 15, 30, 15, true}, // inside the widened side
        {0, 5, 30, 5, false},      // above
        {0, 0, 30, 8, false},      // passes above the top-left corner
        {0, 0, 30, 30, true},      // the diagonal
        {15, 0, 15, 30, true},     // vertical through
        {25, 0, 25, 30, false},    // vertical beside
        {0, 20.5f, 30, 20.5f, true},  // in the widened bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Collision_LineHitsRect(Collision_MakeLine(c.x1, c.y1, c.x2, c.y2), rect), c.hit)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(CollisionQueryTest, TargetsOfEveryFormPerShape)
{
    ScriptErrorCapture errors;
    struct Case {
        const char* what;
        RValue target;
        double expected;  // id, or -4
    };
    // Numbers are tried as object, id and special target; references by their tag. Object kThing
    // has no instance of its own, so a hit there must come from its child. The bad tag still finds
    // the wall because its lower half is read as object 0.
    const Case cases[] = {
        {"object", Num(kWall), static_cast<double>(m_wall->id)},
        {"parent object finds its child", Num(kThing), static_cast<double>(m_coin->id)},
        {"id", Num(m_coin->id), static_cast<double>(m_coin->id)},
        {"all", Num(-3), static_cast<double>(m_wall->id)},
        {"self names no object", Num(-1), kNoone},
        {"noone", Num(-4), kNoone},
        {"missing object", Num(77), kNoone},
        {"instance reference", RValue_MakeRef(INSTANCE_REF_TAG, m_wall->id), static_cast<double>(m_wall->id)},
        {"object reference", RValue_MakeRef(0x01000000, kCoin), static_cast<double>(m_coin->id)},
        {"bad tag read as a number", RValue_MakeRef(kRoomRefTag, kWall), static_cast<double>(m_wall->id)},
    };
    // Each shape covers the wall only, or with the all target both (the wall comes first).
    for (const Case& c : cases) {
        // The shapes are centred on the coin when it is expected and on the wall otherwise. Cases
        // that expect noone therefore lie over the wall, so the miss is due to the target and not
        // to an empty place.
        const bool coin = c.expected == m_coin->id;
        const float x = coin ? 200.0f : 100.0f;
        errors.Clear();
        EXPECT_EQ(IdOf(Call(&F_CollisionPoint, {Num(x), Num(100), c.target, Num(1), Num(1)})), c.expected) << c.what;
        EXPECT_EQ(IdOf(Call(&F_CollisionRectangle, {Num(x - 2), Num(98), Num(x + 2), Num(102), c.target, Num(0), Num(1)})),
                  c.expected)
            << c.what;
        EXPECT_EQ(IdOf(Call(&F_CollisionCircle, {Num(x), Num(100), Num(3), c.target, Num(0), Num(1)})), c.expected)
            << c.what;
        EXPECT_EQ(IdOf(Call(&F_CollisionEllipse, {Num(x - 3), Num(97), Num(x + 3), Num(103), c.target, Num(0), Num(1)})),
                  c.expected)
            << c.what;
        EXPECT_EQ(IdOf(Call(&F_CollisionLine, {Num(x - 5), Num(100), Num(x + 5), Num(100), c.target, Num(0), Num(1)})),
                  c.expected)
            << c.what;
        if (c.target.Kind() == KIND_REF && (static_cast<uint64_t>(c.target.i64) >> 32) == kRoomRefTag) {
            ASSERT_EQ(errors.Errors().size(), 5u);
            EXPECT_EQ(errors.Errors()[0],
                      "collision_point being called with handle that isn't a tilemap, instance or object 16777219\n");
            EXPECT_EQ(errors.Errors()[2],
                      "Collision test being called with handle that isn't a tilemap, instance or object 16777219\n");
            EXPECT_EQ(errors.Errors()[4],
                      "collision_line being called with handle that isn't a tilemap, instance or object 16777219\n");
        } else {
            EXPECT_TRUE(errors.Errors().empty()) << c.what;
        }
    }
}

TEST_F(CollisionQueryTest, ArraysAreTriedInElementOrder)
{
    const double wall = m_wall->id;
    // A rectangle over both instances: the first element that hits wins.
    auto first = [&](std::vector<double> targets) {
        return IdOf(Call(&F_CollisionRectangle,
                         {Num(90), Num(90), Num(210), Num(110), Array(targets), Num(0), Num(0)}));
    };
    // The coin wins although the wall was made first, so the order of the array decides and not
    // the order of creation.
    EXPECT_EQ(first({kCoin, kWall}), m_coin->id);
    // Elements that name nothing are passed over and the search goes on to the next one.
    EXPECT_EQ(first({77, -4, wall}), m_wall->id);
    EXPECT_EQ(first({kMover + 10, -4}), kNoone);
    EXPECT_EQ(first({}), kNoone);
}

TEST_F(CollisionQueryTest, NotmeSkipsOnlyAnInstanceCaller)
{
    // The caller's own id with notme: noone at once; without notme the caller is met.
    EXPECT_EQ(IdOf(Call(&F_CollisionPoint, {Num(16), Num(16), Num(m_mover->id), Num(0), Num(1)})), kNoone);
    EXPECT_EQ(IdOf(Call(&F_CollisionPoint, {Num(16), Num(16), Num(m_mover->id), Num(0), Num(0)})), m_mover->id);
    // Only the mover lies within 0..40, as the wall begins at 84, so leaving out the caller leaves
    // nothing.
    EXPECT_EQ(IdOf(Call(&F_CollisionRectangle, {Num(0), Num(0), Num(40), Num(40), Num(-3), Num(0), Num(1)})), kNoone);
    EXPECT_EQ(IdOf(Call(&F_CollisionLine, {Num(0), Num(16), Num(40), Num(16), Num(-3), Num(0), Num(0)})), m_mover->id);
}

TEST_F(CollisionQueryTest, RectangleAndLineKeepToTheCallersSpace)
{
    // Made in the view UI space: its box enters that space's tree.
    CInstance* ui = MakeInstance(300, 100, kWall);
    // The flag has to be set before the box is computed, since that step enters the instance into
    // the tree of its space.
    ui->instanceFlags |= INSTANCE_FLAG_COLLISION_SPACE_1;
    ui->ComputeBoundingBox(true);
    const double id = ui->id;
    // Point, circle and ellipse find every space; rectangle and line only the caller's (space 0).
    EXPECT_EQ(IdOf(Call(&F_CollisionPoint, {Num(300), Num(100), Num(id), Num(0), Num(0)})), ui->id);
    EXPECT_EQ(IdOf(Call(&F_CollisionCircle, {Num(300), Num(100), Num(4), Num(kWall), Num(0), Num(0)})), ui->id);
    // The id, the object and the all target must each respect the space; an id gives no way round
    // it here.
    for (double target : {id, static_cast<double>(kWall), -3.0}) {
        EXPECT_EQ(IdOf(Call(&F_CollisionRectangle, {Num(296), Num(96), Num(304), Num(104), Num(target), Num(0), Num(0)})),
                  kNoone)
            << target;
        EXPECT_EQ(IdOf(Call(&F_CollisionLine, {Num(290), Num(100), Num(310), Num(100), Num(target), Num(0), Num(0)})),
                  kNoone)
            << target;
    }
    // A caller in that space finds it.
    m_mover->instanceFlags |= INSTANCE_FLAG_COLLISION_SPACE_1;
    EXPECT_EQ(IdOf(Call(&F_CollisionRectangle, {Num(296), Num(96), Num(304), Num(104), Num(kWall), Num(0), Num(0)})),
              ui->id);
}

// Compares the two ways to an answer over random shapes: expected asks each instance directly,
// found goes through the query commands and their index. The seed is fixed, so a failing query
// number can be run again.
TEST_F(CollisionQueryTest, TheIndexFindsWhatTheScanFinds)
{
    std::mt19937 random(45);
    std::uniform_real_distribution<float> place(-50.0f, 650.0f);
    std::uniform_real_distribution<float> scale(0.25f, 3.0f);
    std::vector<CInstance*> all{m_wall, m_coin, m_mover};
    for (int i = 0; i < 300; ++i) {
        // The remainder cycles through wall, coin and thing, so the parent target meets instances
        // of its own as well as those of its child.
        CInstance* instance = Made(place(random), place(random), i % 3);
        instance->SetImageXScale(scale(random));
        // Every seventh instance is flipped vertically, which swaps the ends its box is computed
        // from.
        instance->SetImageYScale(i % 7 == 0 ? -scale(random) : scale(random));
        instance->ComputeBoundingBox(true);
        all.push_back(instance);
    }
    // Index 40 is one of the random instances, as the first three are the scene's own. Asleep, it
    // must be missing from both answers.
    all[40]->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    // Tests activity and target before the shape, so that the direct answer follows the same rules
    // as a query for space 0.
    auto expected = [&](bool line, float x1, float y1, float x2, float y2, int32_t target) {
        std::set<int32_t> ids;
        for (CInstance* instance : all) {
            if (!Collision_IsActive(instance) || !Collision_TargetMatches(instance, target)) {
                continue;
            }
            if (line ? instance->CollisionLine(x1, y1, x2, y2, false)
                     : instance->CollisionRectangle(x1, y1, x2, y2, false)) {
                ids.insert(instance->id);
            }
        }
        return ids;
    };
    // A set would hide an instance listed twice, so the result of each insert is checked as well.
    auto found = [&](bool line, float x1, float y1, float x2, float y2, int32_t target) {
        CollisionHitList hits;
        if (line) {
            Command_CollisionLine(nullptr, x1, y1, x2, y2, 0, target, false, false, &hits);
        } else {
            Command_CollisionRectangle(nullptr, x1, y1, x2, y2, 0, target, false, false, &hits);
        }
        std::set<int32_t> ids;
        for (size_t i = 0; i < hits.Size(); ++i) {
            EXPECT_TRUE(ids.insert(hits[i].instance->id).second) << "listed twice";
        }
        return ids;
    };
    int32_t nonEmpty = 0;
    for (int q = 0; q < 400; ++q) {
        const float x1 = place(random), y1 = place(random);
        // Some vertical and horizontal lines, some short and long shapes.
        const float x2 = q % 5 == 0 ? x1 : x1 + place(random) / 3.0f - 100.0f;
        // The offset runs from about -117 to 117, so the second corner may lie left of or above
        // the first one. Every fifth query has y2 equal to y1.
        const float y2 = q % 5 == 1 ? y1 : y1 + place(random) / 3.0f - 100.0f;
        // Takes turns between all instances, the parent object and the wall.
        const int32_t target = q % 3 == 0 ? -3 : q % 3 == 1 ? kThing : kWall;
        for (bool line : {false, true}) {
            const std::set<int32_t> want = expected(line, x1, y1, x2, y2, target);
            nonEmpty += want.empty() ? 0 : 1;
            EXPECT_EQ(found(line, x1, y1, x2, y2, target), want) << q << (line ? " line" : " rectangle");
        }
    }
    // Two empty answers also agree, so enough of the 800 comparisons must have found something.
    EXPECT_GT(nonEmpty, 100);
    // Moved instances are found at their new places (the index catches up first).
    m_coin->SetPosition(500, 500);
    EXPECT_EQ(found(false, 495, 495, 505, 505, kCoin), expected(false, 495, 495, 505, 505, kCoin));
    // Makes sure that the agreement above is about a real hit and not about two empty sets.
    EXPECT_EQ(found(false, 495, 495, 505, 505, kCoin).count(m_coin->id), 1u);
}

// The steps build on each other, from the query that fills least to the one that fills everything.
// The query for all has to stay behind the checks for untracked objects, because it marks every
// definition.
TEST_F(CollisionQueryTest, TheIndexIsFilledPerObjectOrForAll)
{
    CObject* thing = Object_Find(kThing);
    CObject* coin = Object_Find(kCoin);
    CObject* wall = Object_Find(kWall);
    const uint32_t tracked = OBJECT_FLAG_COLLISION_TRACKED;
    EXPECT_EQ(CollisionTree_PrepareForTarget(77, nullptr), COLLISION_TARGET_NONE);
    // A single id is looked at directly, so it neither marks the object as tracked nor enters the
    // instance into the tree.
    EXPECT_EQ(CollisionTree_PrepareForTarget(m_coin->id, nullptr), COLLISION_TARGET_SCAN);
    EXPECT_EQ(coin->flags & tracked, 0u);
    EXPECT_FALSE(m_coin->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    // Naming the parent fills it with its descendants.
    EXPECT_EQ(CollisionTree_PrepareForTarget(kThing, nullptr), COLLISION_TARGET_INDEX);
    EXPECT_NE(thing->flags & tracked, 0u);
    EXPECT_NE(coin->flags & tracked, 0u);
    EXPECT_TRUE(m_coin->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    // Objects outside the named family stay untracked.
    EXPECT_EQ(Object_Find(kMover)->flags & tracked, 0u);
    // The first query of all fills every object.
    EXPECT_EQ(CollisionTree_PrepareForTarget(-3, nullptr), COLLISION_TARGET_INDEX);
    EXPECT_TRUE(g_CollisionAllInstancesMode);
    EXPECT_TRUE(m_mover->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    EXPECT_TRUE(m_wall->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    EXPECT_NE(wall->flags & tracked, 0u);
    // A managed object is scanned while a rollback game keeps managed instances out.
    wall->flags |= OBJECT_FLAG_MANAGED;
    CollisionTree_SetManagedKeptOut(true);
    // Kept-out instances are missing from the tree, so an answer from the index would lose them;
    // the scan is chosen although the wall was tracked a moment ago.
    EXPECT_EQ(CollisionTree_PrepareForTarget(kWall, nullptr), COLLISION_TARGET_SCAN);
    CollisionTree_SetManagedKeptOut(false);
}

TEST_F(CollisionQueryTest, NaNShapesFindNothing)
{
    // Comparisons with NaN are false, so a test written as a rejection would let such a shape
    // through. One bad coordinate must be enough for a miss, with the all target as well as with
    // an object.
    const double nan = std::nan("");
    for (double target : {-3.0, static_cast<double>(kWall)}) {
        EXPECT_EQ(IdOf(Call(&F_CollisionRectangle, {Num(nan), Num(90), Num(110), Num(110), Num(target), Num(0), Num(0)})),
                  kNoone);
        EXPECT_EQ(IdOf(Call(&F_CollisionLine, {Num(90), Num(100), Num(110), Num(nan), Num(target), Num(0), Num(0)})),
                  kNoone);
        EXPECT_EQ(IdOf(Call(&F_CollisionPoint, {Num(nan), Num(100), Num(target), Num(0), Num(0)})), kNoone);
    }
}

TEST_F(CollisionQueryTest, ListsCountAndOrderTheirHits)
{
    CInstance* near = Made(130, 100, kWall);  // overlaps the wall's box
    const int32_t list = NewList();
    // Rectangle over the wall, near and the coin, ordered by distance from the centre (170, 100).
    RValue count = Call(&F_CollisionRectangleList,
                        {Num(90), Num(95), Num(250), Num(105), Num(-3), Num(0), Num(0), Num(list), Num(1)});
    EXPECT_EQ(count.real, 3.0);
    // The distances from x 170 are 30 for the coin at 200, 40 for near at 130 and 70 for the wall
    // at 100. The mover at (16, 16) lies outside the rectangle.
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{m_coin->id, near->id, m_wall->id}));
    // The line's first end is its reference point; the list is appended to.
    count = Call(&F_CollisionLineList,
                 {Num(250), Num(100), Num(90), Num(100), Num(kWall), Num(0), Num(0), Num(list), Num(1)});
    EXPECT_EQ(count.real, 2.0);
    // From x 250 the distances are 120 for near and 150 for the wall. The returned count covers
    // the new hits only, while the list grows from three entries to five.
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{m_coin->id, near->id, m_wall->id, near->id, m_wall->id}));
    // A list that does not exist: undefined, and no list is touched.
    ScriptErrorCapture errors;
    count = Call(&F_CollisionPointList, {Num(100), Num(100), Num(-3), Num(0), Num(0), Num(list + 5), Num(0)});
    EXPECT_EQ(count.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(errors.LastError(), "Data structure with index does not exist.");
    EXPECT_EQ(ListIds(list).size(), 5u);
    // Nothing met: 0.
    count = Call(&F_CollisionCircleList, {Num(600), Num(600), Num(2), Num(-3), Num(0), Num(0), Num(list), Num(1)});
    // Finding nothing returns the number 0, unlike the undefined value for a missing list.
    EXPECT_EQ(count.real, 0.0);
    // An infinite rectangle's centre is not a number, nor is any distance from it: the order is
    // undefined but every hit is listed once.
    const int32_t everything = NewList();
    count = Call(&F_CollisionRectangleList, {Num(-INFINITY), Num(-INFINITY), Num(INFINITY), Num(INFINITY), Num(-3),
                                             Num(0), Num(0), Num(everything), Num(1)});
    // All four instances of the scene are met: wall, coin, mover and near.
    EXPECT_EQ(count.real, 4.0);
    const std::vector<int32_t> ids = ListIds(everything);
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()),
              (std::set<int32_t>{m_wall->id, m_coin->id, m_mover->id, near->id}));
}

TEST_F(CollisionQueryTest, PlaceTestsPutTheCallerBack)
{
    // Taken before the first query, so a trial move that leaves the box changed cannot alter the
    // reference values.
    const float home[4] = {m_mover->bbox[0], m_mover->bbox[1], m_mover->bbox[2], m_mover->bbox[3]};
    struct Case {
        const char* what;
        BuiltinFunction function;
        std::vector<double> args;
        double expected;
    };
    // Edges that only touch do not meet: at x 68 the mover's box is 52..84 and the wall begins at
    // 84. place_free is blocked by solid instances alone, so the coin does not count, whereas
    // place_empty counts every instance unless a target narrows it to one object.
    const Case cases[] = {
        {"meeting the wall", &F_PlaceMeeting, {100, 100, kWall}, 1},
        {"meeting all", &F_PlaceMeeting, {100, 100, -3}, 1},
        {"meeting by id", &F_PlaceMeeting, {200, 100, static_cast<double>(m_coin->id)}, 1},
        {"meeting self", &F_PlaceMeeting, {16, 16, -1}, 0},
        {"meeting nothing", &F_PlaceMeeting, {400, 400, -3}, 0},
        {"touching edges", &F_PlaceMeeting, {100 - 32, 100, kWall}, 0},
        {"free of the solid wall", &F_PlaceFree, {100, 100}, 0},
        {"free over the coin", &F_PlaceFree, {200, 100}, 1},
        {"empty", &F_PlaceEmpty, {400, 400}, 1},
        {"not empty", &F_PlaceEmpty, {200, 100}, 0},
        {"empty of the wall over the coin", &F_PlaceEmpty, {200, 100, kWall}, 1},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) {
            args.push_back(Num(a));
        }
        EXPECT_EQ(Call(c.function, args).real, c.expected) << c.what;
        // Checked after every case, hit or miss, since both ways out of a query have to undo the
        // move.
        ExpectAtHome(m_mover, 16, 16, home);
    }
    EXPECT_EQ(IdOf(Call(&F_InstancePlace, {Num(200), Num(100), Num(-3)})), m_coin->id);
    // An empty place gives a reference to noone, so IdOf returns -4 and not -1000.
    EXPECT_EQ(IdOf(Call(&F_InstancePlace, {Num(300), Num(300), Num(-3)})), kNoone);
    // other names the other instance.
    EXPECT_EQ(Call(&F_PlaceMeeting, {Num(200), Num(100), Num(-2)}, m_mover, m_coin).real, 1.0);
    const int32_t list = NewList();
    EXPECT_EQ(Call(&F_InstancePlaceList, {Num(200), Num(100), Num(-3), Num(list), Num(1)}).real, 1.0);
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{m_coin->id}));
    ExpectAtHome(m_mover, 16, 16, home);
}

TEST_F(CollisionQueryTest, AGoneOrOtherSpaceInstanceBlocksNothing)
{
    // The mark alone must be enough: the wall is still in memory and its box still covers the
    // place.
    m_wall->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_EQ(Call(&F_PlaceFree, {Num(100), Num(100)}).real, 1.0);
    EXPECT_EQ(Call(&F_PlaceMeeting, {Num(100), Num(100), Num(kWall)}).real, 0.0);
    // The flag is taken back so that the next step tests deactivation on its own.
    m_wall->instanceFlags &= ~INSTANCE_FLAG_DESTROYED;
    m_wall->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(Call(&F_PlaceEmpty, {Num(100), Num(100)}).real, 1.0);
    m_wall->instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    // The wall moves to the GUI space (out of its tree first, as a layer change does).
    CollisionTree_RemoveInstance(m_wall);
    m_wall->instanceFlags |= INSTANCE_FLAG_COLLISION_SPACE_2;
    m_wall->ComputeBoundingBox(true);
    // The mover is still in space 0, so neither the solid test nor a query by id reaches the wall
    // in its new space.
    EXPECT_EQ(Call(&F_PlaceFree, {Num(100), Num(100)}).real, 1.0);
    EXPECT_EQ(Call(&F_PlaceMeeting, {Num(100), Num(100), Num(m_wall->id)}).real, 0.0);
    // While a rollback game runs, place_free walks the room and still sees the solid wall.
    CollisionTree_RemoveInstance(m_wall);
    m_wall->instanceFlags &= ~INSTANCE_FLAG_COLLISION_SPACE_2;
    m_wall->ComputeBoundingBox(true);
    CollisionTree_SetManagedKeptOut(true);
    EXPECT_EQ(Call(&F_PlaceFree, {Num(100), Num(100)}).real, 0.0);
    CollisionTree_SetManagedKeptOut(false);
}

TEST_F(CollisionQueryTest, ARaisedErrorStillPutsTheCallerBack)
{
    const float home[4] = {m_mover->bbox[0], m_mover->bbox[1], m_mover->bbox[2], m_mover->bbox[3]};
    // In this mode a script error leaves the built-in as a C++ exception. The caller can then be
    // put back only while the stack unwinds, not by code that follows the box computation.
    ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
    // A probe position that is not finite gives a box that is not: the box computation raises while
    // the caller stands there.
    for (BuiltinFunction function : {&F_PlaceMeeting, &F_PlaceEmpty, &F_InstancePlace}) {
        // The loop goes on with the same mover, so a caller left at the bad position would also
        // spoil the next round.
        EXPECT_THROW(Call(function, {Num(std::nan("")), Num(10), Num(kWall)}), ScriptErrorThrown);
        ExpectAtHome(m_mover, 16, 16, home);
    }
    // An infinite position must raise and be undone in the same way as NaN.
    EXPECT_THROW(Call(&F_PlaceFree, {Num(INFINITY), Num(10)}), ScriptErrorThrown);
    ExpectAtHome(m_mover, 16, 16, home);
    // The index still holds the caller at home.
    EXPECT_EQ(IdOf(Call(&F_CollisionRectangle, {Num(10), Num(10), Num(12), Num(12), Num(kMover), Num(0), Num(0)})),
              m_mover->id);
}

TEST_F(CollisionQueryTest, CallersThatAreNotInstances)
{
    ScriptErrorCapture errors;
    RValue holder = RValue_MakeUndefined();
    // The pointer has the instance type, but a script struct stands behind it, so the built-ins
    // must check what the caller is before they use its position or box.
    CInstance* script = Object_AsInstance(RValue_SetNewStruct(&holder));
    // Without an instance to move, each query answers as if the place were empty: free and empty
    // give 1, meeting gives 0 and instance_place gives noone.
    EXPECT_EQ(Call(&F_PlaceFree, {Num(100), Num(100)}, script).real, 1.0);
    EXPECT_EQ(errors.LastError(), "current self is not an instance");
    EXPECT_EQ(Call(&F_PlaceMeeting, {Num(100), Num(100), Num(kWall)}, script).real, 0.0);
    EXPECT_EQ(Call(&F_PlaceEmpty, {Num(100), Num(100)}, script).real, 1.0);
    EXPECT_EQ(IdOf(Call(&F_InstancePlace, {Num(100), Num(100), Num(kWall)}, script)), kNoone);
    // The earlier message is cleared so that the next check can only see the one from
    // place_snapped.
    errors.Clear();
    Call(&F_PlaceSnapped, {Num(1), Num(1)}, script);
    EXPECT_EQ(errors.LastError(), "place_snapped() can only be called from an instance\n");
    // notme from a struct skips nothing (it cannot be met anyway).
    EXPECT_EQ(IdOf(Call(&F_CollisionPoint, {Num(100), Num(100), Num(-3), Num(0), Num(1)}, script)), m_wall->id);
    // The struct belongs to holder, so it is released only after the last call that uses script.
    RValue_Free(&holder);
}

TEST_F(CollisionQueryTest, PositionTestsAndSpaces)
{
    CInstance* ui = MakeInstance(300, 100, kCoin);
    ui->instanceFlags |= INSTANCE_FLAG_COLLISION_SPACE_1;
    ui->ComputeBoundingBox(true);
    // position_meeting finds the coin in space 1, while instance_position and position_empty below
    // keep to the caller's space 0 and see nothing at the same point.
    EXPECT_EQ(Call(&F_PositionMeeting, {Num(300), Num(100), Num(kCoin)}).real, 1.0);
    EXPECT_EQ(Call(&F_PositionMeeting, {Num(16), Num(16), Num(-1)}).real, 1.0);  // self becomes the caller's id
    EXPECT_EQ(IdOf(Call(&F_InstancePosition, {Num(300), Num(100), Num(kCoin)})), kNoone);
    // A parent target finds its child here as well.
    EXPECT_EQ(IdOf(Call(&F_InstancePosition, {Num(200), Num(100), Num(kThing)})), m_coin->id);
    EXPECT_EQ(Call(&F_PositionEmpty, {Num(300), Num(100)}).real, 1.0);
    EXPECT_EQ(Call(&F_PositionEmpty, {Num(100), Num(100)}).real, 0.0);
    const int32_t list = NewList();
    EXPECT_EQ(Call(&F_InstancePositionList, {Num(100), Num(100), Num(-3), Num(list), Num(0)}).real, 1.0);
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{m_wall->id}));
}

TEST_F(CollisionQueryTest, SnappedWithinAThousandth)
{
    struct Case {
        float x;
        double hsnap;
        double expected;
    };
    // 64.0005 lies 0.0005 above 2 x 32 and 63.9995 as far below it, so both count as snapped;
    // 64.002 is too far off. 48 is no multiple of 32 but is three times 16. A snap of 0 or less
    // switches the test off for that axis.
    const Case cases[] = {
        {64.0005f, 32, 1}, {64.002f, 32, 0}, {63.9995f, 32, 1}, {48, 32, 0}, {48, 16, 1}, {48, 0, 1}, {48, -5, 1},
    };
    for (const Case& c : cases) {
        m_mover->SetPosition(c.x, 32);
        EXPECT_EQ(Call(&F_PlaceSnapped, {Num(c.hsnap), Num(32)}).real, c.expected) << c.x << " " << c.hsnap;
    }
    m_mover->SetPosition(32, 33);
    // The x axis is not tested with a snap of 0, so the result comes from y alone: 33 is 1 away
    // from 32.
    EXPECT_EQ(Call(&F_PlaceSnapped, {Num(0), Num(32)}).real, 0.0);
}

TEST_F(CollisionQueryTest, PositionChangeAndDestroy)
{
    // A game whose options forbid deprecated functions refuses position_change. The bits keep the
    // script core's defaults (arrays copied on write, numbers read leniently).
    constexpr uint64_t kDefaultScriptBits = (uint64_t{1} << 29) | (uint64_t{1} << 31);
    OptionsChunk_Load(kDefaultScriptBits);
    ScriptErrorCapture errors;
    Call(&F_PositionChange, {Num(200), Num(100), Num(kWall), Num(0)});
    EXPECT_EQ(errors.LastError(), "Calling position_change when it is marked as deprecated");
    // The refused call must leave the coin as it was, not only report the error.
    EXPECT_EQ(m_coin->objectIndex, kCoin);
    // Without the options that forbid it, the same call goes through, and the coin keeps its
    // instance but takes the wall's object.
    Option_Reset();
    Call(&F_PositionChange, {Num(200), Num(100), Num(kWall), Num(0)});
    EXPECT_EQ(m_coin->objectIndex, kWall);
    Call(&F_PositionDestroy, {Num(100), Num(100)});
    // The destroyed wall is only marked at this point, so its pointer can still be read.
    EXPECT_TRUE(m_wall->HasFlag(INSTANCE_FLAG_DESTROYED));
}

// Pushes the arguments last first and calls the built-in by its registered name.
std::string CallText(const char* name, std::vector<int32_t> args)
{
    std::string text;
    // Walking backwards leaves the first argument on top of the stack. For place_free with 200 and
    // 100 the text pushes 100, then 200, converts each to a variable and calls with a count of 2.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        text += "push.i " + std::to_string(*it) + "\nconv.i.v\n";
    }
    return text + "call.i " + name + " " + std::to_string(args.size()) + "\nret.v\n";
}

TEST_F(CollisionQueryTest, ByteCodeCallsTheBuiltinsThroughTheRegistry)
{
    // The rows the scripts call, once per process (other tests of this executable add other rows of
    // the family one by one).
    const BuiltinEntry rows[] = {
        {"place_meeting", &F_PlaceMeeting, 3},
        {"place_free", &F_PlaceFree, 2},
        {"collision_rectangle", &F_CollisionRectangle, 7},
        {"collision_line", &F_CollisionLine, 7},
        {"collision_circle", &F_CollisionCircle, 6},
        {"instance_place", &F_InstancePlace, 3},
        {"instance_position", &F_InstancePosition, 3},
        {"position_empty", &F_PositionEmpty, 2},
        {"point_in_circle", &F_PointInCircle, 5},
        {"rectangle_in_rectangle", &F_RectangleInRectangle, 8},
        {"distance_to_object", &F_DistanceToObject, 1},
    };
    for (const BuiltinEntry& row : rows) {
        int32_t index = -1;
        // The table of functions is shared by the whole process, so a name that another test has
        // added is left alone.
        if (!Function_Find(row.name, &index)) {
            Function_Add(row.name, row.function, row.argumentCount);
        }
    }
    struct Case {
        std::string text;
        double expected;  // a number, or the id of an instance reference
    };
    // The circle lies on the mover itself, so notme turns it into a miss. The point (3, 4) is
    // exactly 5 from the origin, and the rim belongs to the circle. For the distance, the mover's
    // box ends at 32 and the wall's begins at 84 on both axes, a gap of 52 each way, which makes
    // about 73.54.
    const Case cases[] = {
        {CallText("place_meeting", {100, 100, kWall}), 1},
        {CallText("place_meeting", {16, 16, -1}), 0},
        {CallText("place_free", {200, 100}), 1},
        {CallText("collision_rectangle", {90, 90, 110, 110, -3, 0, 1}), static_cast<double>(m_wall->id)},
        {CallText("collision_line", {0, 100, 300, 100, kThing, 1, 1}), static_cast<double>(m_coin->id)},
        {CallText("collision_circle", {16, 16, 4, kMover, 1, 1}), kNoone},
        {CallText("instance_place", {200, 100, kThing}), static_cast<double>(m_coin->id)},
        {CallText("instance_position", {100, 100, -3}), static_cast<double>(m_wall->id)},
        {CallText("position_empty", {300, 300}), 1},
        {CallText("point_in_circle", {3, 4, 0, 0, 5}), 1},
        {CallText("rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}), 2},
        {CallText("distance_to_object", {kWall}), static_cast<double>(std::sqrt(52.0f * 52.0f * 2.0f))},
    };
    for (const Case& c : cases) {
        Assembler assembler;
        ASSERT_TRUE(assembler.Assemble(c.text)) << assembler.Error();
        CCode* code = assembler.MakeCode("collision_script", 0, 0);
        RValue result = RValue_MakeUndefined();
        // The mover runs the code as both self and other, so target -1 in the scripts means the
        // mover.
        ASSERT_TRUE(Code_Execute(m_mover, m_mover, code, &result, 0)) << c.text;
        // References and numbers are brought to one double, so the table can hold both kinds of
        // result.
        const double got = result.Kind() == KIND_REF ? IdOf(result) : RValue_AsReal(&result);
        EXPECT_EQ(got, c.expected) << c.text;
        RValue_Free(&result);
        // Each case assembles its own code object, and the test deletes it once the result has
        // been read.
        delete code;
    }
}

}  // namespace
