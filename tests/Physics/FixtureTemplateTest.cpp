// Fixture templates: ids, outlines point by point, shapes the library cannot hold, and bindings that leave the template as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Harness/ScriptErrorCapture.h"
#include "Physics/PhysicsTestSupport.h"

namespace {

// Fills in fixture templates and checks them at two stages: the template itself, through its id,
// point count, capacity and accepted points, and then the Box2D fixtures made when it is bound to
// an instance. The tests up to the refused points need no world; those after them call MakeWorld
// and add a physics object before they bind. Templates sit in a table whose id counter outlives
// both a delete and a clear, so ids are compared with one read earlier in the same test rather
// than with fixed numbers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class FixtureTemplateTest : public PhysicsTest {};

// The vertices of the body's first fixture's polygon, in any order.
std::set<std::pair<float, float>> Vertices(const b2Fixture* fixture)
{
    // The cast is unchecked, so the fixture must hold a polygon; the calls below pass fixtures
    // bound from a triangle.
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    // A set makes the comparison independent of the order in which Box2D stores the polygon's
    // vertices.
    std::set<std::pair<float, float>> vertices;
    for (int32 i = 0; i < polygon->m_count; ++i) {
        // Rounding to a thousandth removes the float error a rotation leaves: 1.9999999 is stored
        // as 2 and equals the exact value a test lists.
        vertices.emplace(std::round(polygon->m_vertices[i].x * 1000.0f) / 1000.0f,
                         std::round(polygon->m_vertices[i].y * 1000.0f) / 1000.0f);
    }
    return vertices;
}

TEST_F(FixtureTemplateTest, IdsCountUpAndAreNeverReused)
{
    CPhysicsFixture* first = PhysicsFixture_Create();
    // The id is copied out because the checks after the delete need the number but must not read
    // the template again.
    const int32_t id = first->id;
    EXPECT_EQ(PhysicsFixture_Get(id), first);
    EXPECT_TRUE(PhysicsFixture_Delete(id));
    EXPECT_FALSE(PhysicsFixture_Delete(id));
    EXPECT_EQ(PhysicsFixture_Get(id), nullptr);
    CPhysicsFixture* second = PhysicsFixture_Create();
    // The counter does not step back for a deleted id: if the first template had 7, this one has
    // 8, and 7 stays unknown.
    EXPECT_EQ(second->id, id + 1);
    // The defaults a template starts with.
    EXPECT_EQ(second->definition.friction, 0.2f);
    EXPECT_EQ(second->definition.userData.categoryBits, 1u);
    EXPECT_EQ(second->definition.userData.maskBits, 0xFFFFu);
    EXPECT_TRUE(second->awake);
    EXPECT_EQ(second->GetShape(), nullptr);
    PhysicsFixture_Delete(second->id);
}

TEST_F(FixtureTemplateTest, ClearingTheTableForgetsTemplatesOrDeletesThem)
{
    CPhysicsFixture* kept = PhysicsFixture_Create();
    // This mode empties the table but leaves the template alive, which is why kept can still be
    // read below and has to be deleted by hand.
    PhysicsFixture_ClearTable(PhysicsFixtureClear::NodesOnly);
    EXPECT_EQ(PhysicsFixture_Get(kept->id), nullptr);
    EXPECT_EQ(kept->GetShape(), nullptr);  // still the caller's
    delete kept;
    CPhysicsFixture* owned = PhysicsFixture_Create();
    owned->SetChainShape(true);
    // Read before the clear, since the All mode deletes the template along with its table entry.
    const int32_t id = owned->id;
    PhysicsFixture_ClearTable(PhysicsFixtureClear::All);
    EXPECT_EQ(PhysicsFixture_Get(id), nullptr);
    // Clearing does not restart the numbering, so an id held from before the clear cannot come to
    // name a newer template.
    EXPECT_EQ(PhysicsFixture_Create()->id, id + 1);
    PhysicsFixture_Delete(id + 1);
}

TEST_F(FixtureTemplateTest, PolygonOutlinesAreTestedAfterEveryPoint)
{
    // The two lists run in parallel: accepted[i] is the result expected from adding points[i].
    struct Case {
        const char* name;
        std::vector<b2Vec2> points;
        std::vector<bool> accepted;
    };
    // With y pointing down, a clockwise outline turns with a positive cross product. (10, 0) then
    // (0, 10) gives 100 and passes; (0, 10) then (10, 0) gives -100 and is refused at the third
    // point. In the concave case the edges (-1, -9) and (-9, -1) meet at (9, 1) with 1 - 81 = -80.
    // Collinear edges give 0, which passes.
    const Case cases[] = {
        {"clockwise on screen", {{0, 0}, {10, 0}, {10, 10}}, {true, true, true}},
        {"anti-clockwise", {{0, 0}, {0, 10}, {10, 10}}, {true, true, false}},
        // Every prefix of three or more points must already be convex.
        {"concave fourth point", {{0, 0}, {10, 0}, {10, 10}, {9, 1}}, {true, true, true, false}},
        {"collinear points pass", {{0, 0}, {5, 0}, {10, 0}}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps an error of one outline from being read as the
        // result of the next.
        ScriptErrorCapture errors;
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetPolygonShape();
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(fixture->AddPoint(c.points[i].x, c.points[i].y), c.accepted[i]) << "point " << i;
        }
        // Looking at the last entry is enough because each refused case here is refused at its
        // final point; a case refused earlier and then accepted would need another test.
        const bool refused = !c.accepted.back();
        EXPECT_EQ(errors.LastError(), refused ? "ERROR: The polygon shape for fixture " + std::to_string(fixture->id) +
                                                    " is concave or ordered anti-clockwise"
                                              : std::string());
        PhysicsFixture_Delete(fixture->id);
    }
}

TEST_F(FixtureTemplateTest, PolygonsHoldThirtyTwoPointsAndChainsGrowByHalf)
{
    CPhysicsFixture* polygon = PhysicsFixture_Create();
    polygon->SetPolygonShape();
    // A circle walked clockwise on screen (y down): convex at every prefix.
    for (int i = 0; i < 32; ++i) {
        // Steps of 11.25 degrees; a growing angle runs clockwise when y points down, which is the
        // winding the outline test accepts.
        const float a = static_cast<float>(i) * 2.0f * b2_pi / 32.0f;
        ASSERT_TRUE(polygon->AddPoint(std::cos(a), std::sin(a))) << i;
    }
    EXPECT_FALSE(polygon->AddPoint(0.0f, 0.5f));
    // The refused thirty-third point leaves the count where it was.
    EXPECT_EQ(polygon->pointCount, 32);
    // A new polygon shape starts a fresh outline.
    polygon->SetPolygonShape();
    EXPECT_EQ(polygon->pointCount, 0);
    EXPECT_TRUE(polygon->AddPoint(1.0f, 1.0f));

    CPhysicsFixture* chain = PhysicsFixture_Create();
    chain->SetChainShape(false);
    EXPECT_EQ(chain->pointCapacity, 32);
    for (int i = 0; i < 33; ++i) {
        ASSERT_TRUE(chain->AddPoint(static_cast<float>(i), 0.0f));
    }
    // The thirty-third point does not fit in 32, so the capacity grows by half: 32 + 16 = 48.
    EXPECT_EQ(chain->pointCapacity, 48);
    // Index 32 is the point that caused the growth, so this shows that it was stored after the
    // array was enlarged.
    EXPECT_EQ(chain->points[32].x, 32.0f);
    PhysicsFixture_Delete(polygon->id);
    PhysicsFixture_Delete(chain->id);
}

TEST_F(FixtureTemplateTest, ShapesWithoutAnOutlineRefusePoints)
{
    ScriptErrorCapture errors;
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    EXPECT_FALSE(fixture->AddPoint(1.0f, 1.0f));
    EXPECT_EQ(errors.LastError(), "physics_fixture_add_point called without shape having been set");
    // Dropping the first message lets the check below prove that boxes and circles refuse points
    // without raising an error.
    errors.Clear();
    fixture->SetBoxShape(1.0f, 1.0f);
    EXPECT_FALSE(fixture->AddPoint(1.0f, 1.0f));
    fixture->SetCircleShape(1.0f);
    EXPECT_FALSE(fixture->AddPoint(1.0f, 1.0f));
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
    // An edge keeps its two points.
    fixture->SetEdgeShape(0.0f, 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(fixture->pointCount, 2);
    // The edge's array is exactly as large as its two points, unlike the 32 places a chain starts
    // with.
    EXPECT_EQ(fixture->pointCapacity, 2);
    PhysicsFixture_Delete(fixture->id);
}

// Shapes the library would refuse, assert on or silently replace by a 2-metre box make no binding.
TEST_F(FixtureTemplateTest, ShapesTheLibraryCannotHoldBindNothing)
{
    MakeWorld();
    CObject* object = AddPhysicsObject(0, "obj_shape");
    (void)object;
    // The messages are compared whole, so the line break that ends this one matters; the polygon
    // message has none.
    const std::string noShape = "No fixture shape data present for obj_shape\n";
    const std::string tooFew = "Too few vertices in polygon shape fixture for obj_shape";
    // The returned function holds its own copy of the list, because the parameter is gone by the
    // time the shape is filled in.
    auto points = [](std::vector<b2Vec2> list) {
        return [list](CPhysicsFixture* f) {
            for (const b2Vec2& p : list) {
                f->AddPoint(p.x, p.y);
            }
        };
    };
    struct Case {
        const char* name;
        std::function<void(CPhysicsFixture*)> shape;
        std::string error;
    };
    // Box2D's linear slop is 0.005 metres by default. The edge of 0.004 falls below it, and so
    // does the chain whose points span 0.004 in all. In the polygon of two distinct points, (1, 0)
    // and (1, 0.001) count as one. The loop's last point lies 0.001 from its first, which leaves
    // two corners where a loop needs three.
    const Case cases[] = {
        {"no shape", [](CPhysicsFixture*) {}, noShape},
        {"circle of radius 0", [](CPhysicsFixture* f) { f->SetCircleShape(0.0f); }, noShape},
        {"negative circle", [](CPhysicsFixture* f) { f->SetCircleShape(-1.0f); }, noShape},
        {"circle of radius NaN", [](CPhysicsFixture* f) { f->SetCircleShape(kNaN); }, noShape},
        {"flat box", [](CPhysicsFixture* f) { f->SetBoxShape(1.0f, 0.0f); }, noShape},
        {"endless box", [](CPhysicsFixture* f) { f->SetBoxShape(kInfinity, 1.0f); }, noShape},
        {"edge shorter than the slop", [](CPhysicsFixture* f) { f->SetEdgeShape(0.0f, 0.0f, 0.004f, 0.0f); }, noShape},
        {"polygon of two points", [&](CPhysicsFixture* f) { f->SetPolygonShape(); points({{0, 0}, {1, 0}})(f); }, tooFew},
        {"polygon without area", [&](CPhysicsFixture* f) { f->SetPolygonShape(); points({{0, 0}, {1, 0}, {2, 0}})(f); },
         tooFew},
        {"polygon of two distinct points",
         [&](CPhysicsFixture* f) { f->SetPolygonShape(); points({{0, 0}, {1, 0}, {1, 0.001f}})(f); }, tooFew},
        {"polygon through NaN",
         [&](CPhysicsFixture* f) { f->SetPolygonShape(); points({{0, 0}, {1, 0}, {kNaN, 1}})(f); }, noShape},
        {"chain of one point", [&](CPhysicsFixture* f) { f->SetChainShape(false); points({{0, 0}})(f); }, noShape},
        {"chain within the slop",
         [&](CPhysicsFixture* f) { f->SetChainShape(false); points({{0, 0}, {0.002f, 0}, {0.004f, 0}})(f); }, noShape},
        {"loop of two points", [&](CPhysicsFixture* f) { f->SetChainShape(true); points({{0, 0}, {1, 0}, {0, 0.001f}})(f); },
         noShape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* instance = MakeInstance(100, 100, 0);
        ScriptErrorCapture errors;
        // Bind answers -1 when nothing was bound; the checks after it make sure that no half-made
        // body stays behind on the instance or in the world.
        EXPECT_EQ(Bind(instance, c.shape), -1);
        EXPECT_EQ(errors.LastError(), c.error);
        EXPECT_EQ(instance->physicsObject, nullptr);
        EXPECT_EQ(m_world->GetWorld()->GetBodyCount(), 0);
        DestroyInstance(instance);
    }
}

TEST_F(FixtureTemplateTest, ChainsBindFromBothSidesAsOneBinding)
{
    MakeWorld();
    AddPhysicsObject(0, "obj_ground");
    CInstance* ground = MakeInstance(0, 0, 0);
    // Points merged when closer than the slop: the second point goes.
    const int32_t id = Bind(
        ground,
        [](CPhysicsFixture* f) {
            f->SetChainShape(false);
            // The point at 0.001 is within the slop of the first and is dropped, leaving (0, 0),
            // (4, 0) and (8, 1).
            for (const b2Vec2& p : {b2Vec2(0, 0), b2Vec2(0.001f, 0), b2Vec2(4, 0), b2Vec2(8, 1)}) {
                f->AddPoint(p.x, p.y);
            }
        },
        0.0f);
    ASSERT_EQ(id, 0);
    b2Body* body = ground->physicsObject->body;
    std::vector<const b2ChainShape*> chains;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        // This must be fatal: the cast on the next line is valid only for a chain.
        ASSERT_EQ(f->GetType(), b2Shape::e_chain);
        chains.push_back(static_cast<const b2ChainShape*>(f->GetShape()));
    }
    // Box2D chains collide on one side, so the binding makes a second fixture with the points
    // reversed to cover the other.
    ASSERT_EQ(chains.size(), 2u);
    // Opposite windings of the same three points, ghost vertices continuing the end segments.
    for (const b2ChainShape* chain : chains) {
        ASSERT_EQ(chain->m_count, 3);
    }
    // The forward chain is recognised by its first vertex at x = 0, so the test does not depend on
    // the order of the fixture list.
    const b2ChainShape* forward = chains[0]->m_vertices[0].x == 0.0f ? chains[0] : chains[1];
    const b2ChainShape* backward = forward == chains[0] ? chains[1] : chains[0];
    EXPECT_EQ(backward->m_vertices[0].x, 8.0f);
    EXPECT_EQ(backward->m_vertices[2].x, 0.0f);
    // Each ghost vertex mirrors the neighbouring point through the chain's end: 0 - (4 - 0) = -4
    // before the start, and 8 + (8 - 4) = 12 with 1 + (1 - 0) = 2 after the end.
    EXPECT_EQ(forward->m_prevVertex.x, -4.0f);
    EXPECT_EQ(forward->m_nextVertex.x, 12.0f);
    EXPECT_EQ(forward->m_nextVertex.y, 2.0f);

    // One binding: its properties and its removal reach both fixtures.
    ground->physicsObject->SetFriction(id, 0.7f);
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        EXPECT_EQ(f->GetFriction(), 0.7f);
    }
    EXPECT_EQ(ground->physicsObject->GetFriction(id), 0.7f);
    // The reversed fixture takes no id of its own, so the next id is unknown and reads as 0.
    EXPECT_EQ(ground->physicsObject->GetFriction(id + 1), 0.0f);
    EXPECT_TRUE(ground->physicsObject->RemoveFixture(id));
    // The body itself outlives its last fixture, so it can still be asked for its list.
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    EXPECT_FALSE(ground->physicsObject->RemoveFixture(id));
}

TEST_F(FixtureTemplateTest, AScriptBindingWithAnOffsetLeavesTheTemplateAsItWas)
{
    MakeWorld();
    AddPhysicsObject(0, "obj_piece");
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetPolygonShape();
    for (const b2Vec2& p : {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1)}) {
        fixture->AddPoint(p.x, p.y);
    }
    // The template's density is set before the first binding, and each of the three bindings below
    // uses this same template.
    fixture->definition.density = 1.0f;
    CInstance* plain = MakeInstance(100, 100, 0);
    CInstance* turned = MakeInstance(100, 100, 0);
    turned->SetImageAngle(-90.0f);  // the body angle is +90 degrees
    // 20 pixels along x: 2 metres, rotated by the body angle.
    ASSERT_EQ(m_world->BindFixture(fixture, plain, 20.0f, 0.0f, false), 0);
    ASSERT_EQ(m_world->BindFixture(fixture, turned, 20.0f, 0.0f, false), 0);
    // Binding again without an offset shows whether the earlier offsets were written into the
    // template: the outline would then start at (2, 0). The result is 1 because ids count per
    // instance, while the turned instance received its own 0.
    ASSERT_EQ(m_world->BindFixture(fixture, plain, 0.0f, 0.0f, false), 1);
    EXPECT_EQ(fixture->points[1].x, 1.0f);
    EXPECT_EQ(fixture->points[2].y, 1.0f);

    b2Fixture* second = plain->physicsObject->body->GetFixtureList();  // the newest fixture is first
    b2Fixture* shifted = second->GetNext();
    using Set = std::set<std::pair<float, float>>;
    // Each point moves by the 2 metres: (0, 0), (1, 0) and (1, 1) become (2, 0), (3, 0) and (3,
    // 1).
    EXPECT_EQ(Vertices(shifted), (Set{{2, 0}, {3, 0}, {3, 1}}));
    EXPECT_EQ(Vertices(second), (Set{{0, 0}, {1, 0}, {1, 1}}));
    // The offset (2, 0) turned by 90 degrees is (0, 2). Only the offset is turned in the body's
    // own coordinates, so (1, 1) becomes (1, 3).
    EXPECT_EQ(Vertices(turned->physicsObject->body->GetFixtureList()), (Set{{0, 2}, {1, 2}, {1, 3}}));
    // The body sits at the instance; the instance keeps no offset of its own.
    EXPECT_EQ(plain->physicsObject->body->GetPosition(), b2Vec2(10.0f, 10.0f));
    // The offset lives in the fixture's vertices here; a binding made from the object's shape data
    // stores it beside the body instead.
    EXPECT_EQ(plain->physicsObject->offsetX, 0.0f);
    PhysicsFixture_Delete(fixture->id);
}

}  // namespace
