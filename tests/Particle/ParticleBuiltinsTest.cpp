// The particle family through the built-in registry: its 80 rows in order, handles and their reference errors, systems on layers, particles and bursts, and byte code calling the rows.
#include "ParticleTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Particle/Builtins/ParticleFamily.h"
#include "Files/Run/RunInstances.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/InstanceTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the particle functions as a script would, by name with an argument list, then looks at
// the systems, emitters and particles they leave behind. Arguments are built with Ref and Num,
// calls go through Call, and Real and Handle reduce the result to a plain number. An id returned
// by one call is wrapped with Ref again for the next, so fixed ids such as 0 and 1 hold only while
// each test starts without leftover particle objects. The function registry is shared state: the
// row table test empties and refills it, and the byte code test installs it before running.
constexpr uint32_t kListTag = 0x02000001;

RValue Ref(uint32_t tag, int32_t id)
{
    return RValue_MakeRef(tag, id);
}

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

// The id of a handle result of the tag; -999 for any other value.
int32_t IdOf(const RValue& value, uint32_t tag)
{
    // A reference keeps its tag in the upper 32 bits and its id in the lower 32: tag 0x02000001
    // with id 5 is 0x0200000100000005, and the shift leaves the tag to compare. The kind is tested
    // first because the bits of another kind, such as a real, could match by chance.
    return value.Kind() == KIND_REF && static_cast<uint64_t>(value.i64) >> 32 == tag ? value.i32 : -999;
}

// Adds calls by row name to the room fixture, whose m_room holds the layers the tests create and
// look up.
class ParticleBuiltinsTest : public ParticleRoomTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the room is there before the family is registered.
        ParticleRoomTest::SetUp();
        ParticleTest_RegisterFamily();
    }

    static RValue Call(const char* name, std::vector<RValue> args) { return Builtin_CallRow(name, std::move(args)); }
    static double Real(const char* name, std::vector<RValue> args)
    {
        RValue result = Call(name, std::move(args));
        // A row that returns something other than a number gives -999, so it can't pass for the
        // 0.0 that many checks expect.
        return result.Kind() == KIND_NUMBER ? result.real : -999.0;
    }
    static int32_t Handle(const char* name, std::vector<RValue> args, uint32_t tag)
    {
        return IdOf(Call(name, std::move(args)), tag);
    }
};

TEST_F(ParticleBuiltinsTest, TheFamilyRegistersItsEightyRowsInOrderWithTheirCounts)
{
    // Drops what SetUp registered, so the ids below come from the full InitTDLFunctions pass and
    // not from the family registered alone.
    Function_FreeAll();
    InitTDLFunctions();
    struct Row {
        const char* name;
        // -1 stands for a variable number of arguments. The two rows that have it,
        // part_system_create and part_system_create_layer, report a wrong count themselves, as the
        // error cases further down show.
        int32_t count;
        const char* sharesWith;  // the row whose function a "color" spelling shares
    };
    // The order here is part of what is checked, since a row's index in this table is its distance
    // from part_type_create in the registry. A row added to the family needs its entry at the same
    // place here, and the count of 80 changed with it.
    const Row rows[] = {
        {"part_type_create", 0, nullptr}, {"part_type_destroy", 1, nullptr}, {"part_type_exists", 1, nullptr},
        {"part_type_clear", 1, nullptr}, {"part_type_shape", 2, nullptr}, {"part_type_sprite", 5, nullptr},
        {"part_type_subimage", 2, nullptr}, {"part_type_size", 5, nullptr}, {"part_type_size_x", 5, nullptr},
        {"part_type_size_y", 5, nullptr}, {"part_type_scale", 3, nullptr}, {"part_type_life", 3, nullptr},
        {"part_type_step", 3, nullptr}, {"part_type_death", 3, nullptr}, {"part_type_speed", 5, nullptr},
        {"part_type_direction", 5, nullptr}, {"part_type_orientation", 6, nullptr},
        {"part_type_gravity", 3, nullptr}, {"part_type_color_mix", 3, "part_type_colour_mix"},
        {"part_type_color_rgb", 7, "part_type_colour_rgb"}, {"part_type_color_hsv", 7, "part_type_colour_hsv"},
        {"part_type_color1", 2, "part_type_colour1"}, {"part_type_color2", 3, "part_type_colour2"},
        {"part_type_color3", 4, "part_type_colour3"}, {"part_type_colour_mix", 3, nullptr},
        {"part_type_colour_rgb", 7, nullptr}, {"part_type_colour_hsv", 7, nullptr},
        {"part_type_colour1", 2, nullptr}, {"part_type_colour2", 3, nullptr}, {"part_type_colour3", 4, nullptr},
        {"part_type_alpha1", 2, nullptr}, {"part_type_alpha2", 3, nullptr}, {"part_type_alpha3", 4, nullptr},
        {"part_type_blend", 2, nullptr}, {"particle_add", 1, nullptr}, {"particle_delete", 1, nullptr},
        {"particle_exists", 1, nullptr}, {"particle_get_info", 1, nullptr}, {"part_system_create", -1, nullptr},
        {"part_system_destroy", 1, nullptr}, {"part_system_exists", 1, nullptr}, {"part_system_clear", 1, nullptr},
        {"part_system_draw_order", 2, nullptr}, {"part_system_depth", 2, nullptr},
        {"part_system_color", 3, "part_system_colour"}, {"part_system_colour", 3, nullptr},
        {"part_system_position", 3, nullptr}, {"part_system_angle", 2, nullptr},
        {"part_system_automatic_update", 2, nullptr}, {"part_system_automatic_draw", 2, nullptr},
        {"part_system_update", 1, nullptr}, {"part_system_drawit", 1, nullptr},
        {"part_system_create_layer", -1, nullptr}, {"part_system_get_layer", 1, nullptr},
        {"part_system_layer", 2, nullptr}, {"part_system_global_space", 2, nullptr},
        {"part_system_get_info", 1, nullptr}, {"part_particles_create", 5, nullptr},
        {"part_particles_create_color", 6, "part_particles_create_colour"},
        {"part_particles_create_colour", 6, nullptr}, {"part_particles_burst", 4, nullptr},
        {"part_particles_clear", 1, nullptr}, {"part_particles_count", 1, nullptr},
        {"part_emitter_create", 1, nullptr}, {"part_emitter_destroy", 2, nullptr},
        {"part_emitter_destroy_all", 1, nullptr}, {"part_emitter_enable", 3, nullptr},
        {"part_emitter_exists", 2, nullptr}, {"part_emitter_clear", 2, nullptr}, {"part_emitter_region", 8, nullptr},
        {"part_emitter_burst", 4, nullptr}, {"part_emitter_stream", 4, nullptr}, {"part_emitter_delay", 5, nullptr},
        {"part_emitter_interval", 5, nullptr}, {"part_emitter_relative", 3, nullptr},
        {"effect_create_below", 5, nullptr}, {"effect_create_above", 5, nullptr},
        {"effect_create_layer", 6, nullptr}, {"effect_create_depth", 6, nullptr}, {"effect_clear", 0, nullptr},
    };
    ASSERT_EQ(std::size(rows), 80u);
    int32_t first = -1;
    ASSERT_TRUE(Function_Find(rows[0].name, &first));
    for (size_t k = 0; k < std::size(rows); ++k) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(rows[k].name, &id)) << rows[k].name;
        // Ids must run on without a gap: part_type_create has the id first, and effect_clear, at
        // index 79, must have first + 79.
        EXPECT_EQ(id, first + static_cast<int32_t>(k)) << rows[k].name << " in its place";
        const FunctionRecord* record = Function_GetRecord(id);
        EXPECT_EQ(record->argumentCount, rows[k].count) << rows[k].name;
        if (rows[k].sharesWith != nullptr) {
            int32_t twin = -1;
            ASSERT_TRUE(Function_Find(rows[k].sharesWith, &twin));
            // Comparing function pointers proves that both spellings run the same code, not just
            // that both exist. Only the "color" row names its twin, as equality needs checking
            // from one side only.
            EXPECT_EQ(record->function, Function_GetRecord(twin)->function) << rows[k].name;
        }
    }
    // This test emptied and refilled the registry, so it hands back to the harness's own
    // installation at the end.
    DispatchTest_Install();
}

TEST_F(ParticleBuiltinsTest, HandlesAreReferencesOfTheirKind)
{
    const RValue system = Call("part_system_create", {});
    EXPECT_EQ(system.Kind(), KIND_REF);
    EXPECT_EQ(IdOf(system, kSystemTag), 0) << "the lowest free run-time id";
    EXPECT_EQ(Handle("part_system_create", {}, kSystemTag), 1);
    EXPECT_EQ(Handle("part_type_create", {}, kTypeTag), 0);
    // Emitter ids count within their system, so the first emitter of system 1 is 0, even though
    // system 0 was made earlier.
    EXPECT_EQ(Handle("part_emitter_create", {Ref(kSystemTag, 1)}, kEmitterTag), 0);
    EXPECT_EQ(Handle("part_emitter_create", {Ref(kSystemTag, 1)}, kEmitterTag), 1);
    // A system made without a layer sits on a layer at depth 0 of the running room.
    const double layer = Real("part_system_get_layer", {Ref(kSystemTag, 0)});
    // The layer comes back as a plain number and not as a reference, or Real would have given -999
    // and the lookup would find no such layer.
    const CLayer* holder = Layer_FindByID(m_room, static_cast<int32_t>(layer));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->depth, 0);
    EXPECT_EQ(Real("part_system_exists", {Ref(kSystemTag, 1)}), 1.0);
    Call("part_system_destroy", {Ref(kSystemTag, 1)});
    // The exists rows accept a handle whose object is gone and answer 0, where other rows raise a
    // reference error for it.
    EXPECT_EQ(Real("part_system_exists", {Ref(kSystemTag, 1)}), 0.0);
    EXPECT_EQ(Real("part_type_exists", {Ref(kTypeTag, 0)}), 1.0);
    Call("part_type_destroy", {Ref(kTypeTag, 0)});
    EXPECT_EQ(Real("part_type_exists", {Ref(kTypeTag, 0)}), 0.0);
}

TEST_F(ParticleBuiltinsTest, ABadHandleRaisesItsReferenceErrorNamingTheArgument)
{
    const int32_t system = Handle("part_system_create", {}, kSystemTag);
    Handle("part_emitter_create", {Ref(kSystemTag, system)}, kEmitterTag);
    const int32_t type = Handle("part_type_create", {}, kTypeTag);
    // A second type stays alive beside the destroyed one. The "max" in the messages is the number
    // of slots and not the highest live id: with type 0 destroyed and type 1 live, the error reads
    // "requested 0 max is 2".
    const int32_t live = Handle("part_type_create", {}, kTypeTag);
    Call("part_type_destroy", {Ref(kTypeTag, type)});
    // The layer has to exist for the case with resource 2: its name resolves, so the call gets as
    // far as the missing resource.
    CLayer* effects = Layer_Create(m_room, 20, "Effects", LAYER_KIND_ROOM);
    ASSERT_NE(effects, nullptr);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    // Each entry has one thing wrong and its other arguments valid where the row would check them
    // earlier, so the message must name the right position. The emitter cases pass a live system
    // for that reason, and get "argument 2". System and resource errors carry no "max", unlike
    // those for types, emitters and sprites. part_system_create is given two arguments to exceed
    // its limit, part_system_create_layer none to fall short.
    const Case cases[] = {
        {"part_type_clear", {Ref(kTypeTag, type)}, "part_type_clear argument 1 invalid reference to (particle_type) - requested 0 max is 2"},
        {"part_system_position", {Ref(kSystemTag, 5), Num(1), Num(2)},
         "part_system_position argument 1 invalid reference to (particle_system_instance) - requested 5"},
        {"part_emitter_enable", {Ref(kSystemTag, system), Ref(kEmitterTag, 3), Num(1)},
         "part_emitter_enable argument 2 invalid reference to (particle_emitter) - requested 3 max is 1"},
        {"part_type_sprite", {Ref(kTypeTag, live), Ref(kSpriteTag, 5), Num(0), Num(0), Num(0)},
         "part_type_sprite argument 2 invalid reference to (sprite) - requested 5 max is 0"},
        {"part_emitter_delay", {Ref(kSystemTag, system), Ref(kEmitterTag, 0), Num(1), Num(2), Num(2)},
         "part_emitter_delay invalid argument 5 expecting a time source unit"},
        {"part_emitter_interval", {Ref(kSystemTag, system), Ref(kEmitterTag, 0), Num(1), Num(2), Num(-1)},
         "part_emitter_interval invalid argument 5 expecting a time source unit"},
        {"particle_delete", {Ref(kAssetTag, 7)},
         "particle_delete argument 1 invalid reference to (particle_system_resource) - requested 7"},
        {"part_particles_burst", {Ref(kSystemTag, system), Num(0), Num(0), Ref(kAssetTag, 0)},
         "part_particles_burst argument 4 invalid reference to (particle_system_resource) - requested 0"},
        {"particle_get_info", {Ref(kSystemTag, 4)},
         "particle_get_info argument 1 invalid reference to (particle_system_instance) - requested 4"},
        {"part_system_create", {Ref(kAssetTag, 9)}, "part_system_create particle system resource 9 does not exist"},
        {"part_system_create", {Num(0), Num(1)}, "part_system_create: Illegal argument count"},
        {"part_system_create_layer", {}, "part_system_create_layer: Illegal argument count"},
        {"part_system_create_layer", {RowArg_Text("nowhere")},
         "part_system_create_layer invalid argument 1 layer name (nowhere) does not exist"},
        {"part_system_create_layer", {Ref(kLayerTag, 999), Num(1)},
         "part_system_create_layer invalid argument 1 layer ID (999) does not exist"},
        {"part_system_create_layer", {RowArg_Text("Effects"), Num(0), Ref(kAssetTag, 2)},
         "part_system_create_layer particle system resource 2 does not exist"},
        {"part_system_layer", {Ref(kSystemTag, system), RowArg_Text("nowhere")},
         "part_system_layer invalid argument 2 layer name (nowhere) does not exist"},
        {"effect_create_layer", {RowArg_Text("nowhere"), Num(0), Num(0), Num(0), Num(0), Num(0)},
         "Specified layer does not exist"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case makes the comparison exact: one error with this text, so a
        // missing, repeated or follow-up error fails too.
        ScriptErrorCapture errors;
        Call(c.name, c.args);
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{c.error}) << c.name;
    }
    // Unchecked handles take any reference kind and an unknown one without a word.
    ScriptErrorCapture errors;
    EXPECT_EQ(Real("part_type_exists", {Ref(kSpriteTag, 0)}), 0.0);
    // The id is that of a live system and only the tag differs, so the answer 0 shows that the tag
    // is looked at as well as the id.
    EXPECT_EQ(Real("part_system_exists", {Ref(kListTag, system)}), 0.0) << "another kind reads as no system";
    EXPECT_EQ(Real("part_emitter_exists", {Ref(kSystemTag, system), Ref(kTypeTag, 0)}), 0.0);
    // Same system and same id 0 as the call before, but with the emitter tag: the kind alone turns
    // the answer from 0 to 1.
    EXPECT_EQ(Real("part_emitter_exists", {Ref(kSystemTag, system), Ref(kEmitterTag, 0)}), 1.0);
    Call("part_system_destroy", {Ref(kSystemTag, 77)});
    Call("part_emitter_destroy", {Ref(kSystemTag, 77), Ref(kEmitterTag, 9)});
    // The arguments are read independently: the layer reference turns into step type -1, while the
    // number 2 beside it is still stored.
    Call("part_type_step", {Ref(kTypeTag, live), Num(2), Ref(kLayerTag, 3)});
    EXPECT_EQ(ParticleType_Get(live)->stepType, -1) << "another kind reads as -1";
    EXPECT_EQ(ParticleType_Get(live)->stepNumber, 2);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
}

TEST_F(ParticleBuiltinsTest, SystemsGoOnTheLayerGivenByNameOrIdAndMoveBetweenLayers)
{
    CLayer* effects = Layer_Create(m_room, 20, "Effects", LAYER_KIND_ROOM);
    CLayer* front = Layer_Create(m_room, -10, "Front", LAYER_KIND_ROOM);
    // The layer was created as "Effects"; the lower-case spelling is deliberate.
    const int32_t byName = Handle("part_system_create_layer", {RowArg_Text("effects")}, kSystemTag);
    ASSERT_NE(byName, -999);
    EXPECT_EQ(ParticleSystem_GetLayer(byName), effects->id) << "names compare ignoring case";
    EXPECT_EQ(System(byName)->destroyAtRoomEnd, 1) << "not persistent by default";
    const int32_t byId = Handle("part_system_create_layer", {Ref(kLayerTag, front->id), Num(1)}, kSystemTag);
    EXPECT_EQ(ParticleSystem_GetLayer(byId), front->id);
    // destroyAtRoomEnd is the inverse of the persistent argument: 1 passed here gives 0, and
    // leaving it out above gave 1.
    EXPECT_EQ(System(byId)->destroyAtRoomEnd, 0);
    // The system takes over the depth of the layer it is put on.
    EXPECT_EQ(System(byId)->depth, -10.0f);
    Call("part_system_layer", {Ref(kSystemTag, byName), Ref(kLayerTag, front->id)});
    EXPECT_EQ(ParticleSystem_GetLayer(byName), front->id);
    EXPECT_EQ(Real("part_system_get_layer", {Ref(kSystemTag, byName)}), front->id);

    CParticleEmitter burst;
    burst.mode = PARTICLE_EMITTER_BURST;
    // The number shows up again as the particle count below: a system made from this asset holds 2
    // particles as soon as the creating call returns, with no update in between.
    burst.number = 2;
    burst.type = StillType();
    const int32_t asset = ParticleTest_AddSystemAsset({ParticleTest_AddEmitterAsset(burst)});
    // The asset is the third argument, so the persistent flag has to be passed as well, here as 0.
    const int32_t fromAsset =
        Handle("part_system_create_layer", {RowArg_Text("Effects"), Num(0), Ref(kAssetTag, asset)}, kSystemTag);
    EXPECT_EQ(ParticleSystem_GetLayer(fromAsset), effects->id);
    EXPECT_EQ(ParticleSystem_CountParticles(fromAsset), 2);
    const int32_t detached = Handle("part_system_create", {Ref(kAssetTag, asset)}, kSystemTag);
    EXPECT_EQ(System(detached)->assetIndex, asset);
    // Without a layer argument the default is the other way round: part_system_create makes a
    // system that outlives the room, while part_system_create_layer makes one that ends with it.
    EXPECT_EQ(System(detached)->destroyAtRoomEnd, 0);
}

TEST_F(ParticleBuiltinsTest, ParticlesGoIntoTheFirstEmitterInUseAndBurstsFollowTheAssetsDesign)
{
    const int32_t type = StillType();
    const int32_t system = Handle("part_system_create", {}, kSystemTag);
    Call("part_particles_create", {Ref(kSystemTag, system), Num(5), Num(6), Ref(kTypeTag, type), Num(3)});
    ASSERT_EQ(ParticleSystem_EmitterCount(system), 1) << "an emitter made for them";
    Call("part_emitter_create", {Ref(kSystemTag, system)});
    // Emitter 0 was made by the first call and already holds 3 particles. Disabling it leaves
    // those in place but makes emitter 1 the first one that can take new ones.
    Call("part_emitter_enable", {Ref(kSystemTag, system), Ref(kEmitterTag, 0), Num(0)});
    Call("part_particles_create_colour",
         {Ref(kSystemTag, system), Num(5), Num(6), Ref(kTypeTag, type), Num(0x00FF00), Num(2)});
    EXPECT_EQ(Particles(system, 0).size(), 3u) << "a disabled emitter is passed over";
    ASSERT_EQ(Particles(system, 1).size(), 2u);
    EXPECT_EQ(Particles(system, 1)[0]->colour, 0x00FF00u);
    // The count spans the whole system, disabled emitters included: 3 in emitter 0 and 2 in
    // emitter 1.
    EXPECT_EQ(Real("part_particles_count", {Ref(kSystemTag, system)}), 5.0);

    // part_emitter_burst truncates its number: 2.9 makes exactly 2.
    Call("part_emitter_burst", {Ref(kSystemTag, system), Ref(kEmitterTag, 1), Ref(kTypeTag, type), Num(2.9)});
    EXPECT_EQ(Particles(system, 1).size(), 4u);
    Call("part_particles_clear", {Ref(kSystemTag, system)});
    EXPECT_EQ(Real("part_particles_count", {Ref(kSystemTag, system)}), 0.0);

    // The asset lists emitters A, B and an index naming nothing: on a system without emitters the
    // burst makes three, B's particles go into the first, A's into the second, at the moved regions.
    CParticleEmitter a;
    a.number = 1;
    a.type = type;
    // Equal minimum and maximum shrink the region to a single point, which makes the spawn
    // positions exact enough to compare.
    a.xmin = a.xmax = 10;
    a.ymin = a.ymax = 20;
    CParticleEmitter b = a;
    b.number = 2;
    b.xmin = b.xmax = -5;
    CParticleEmitter off = a;
    // Copied from a, so it has a type and a number of 1; the cleared flag alone keeps it from
    // emitting.
    off.enabled = 0;
    // The burst walks this list from its end, so the system's emitters 0 to 3 stand for B, the
    // disabled one, 4321 and A. 4321 lies far outside the emitter asset list.
    const int32_t asset = ParticleTest_AddSystemAsset(
        {ParticleTest_AddEmitterAsset(a), 4321, ParticleTest_AddEmitterAsset(off), ParticleTest_AddEmitterAsset(b)});
    const int32_t empty = Handle("part_system_create", {}, kSystemTag);
    Call("part_particles_burst", {Ref(kSystemTag, empty), Num(100), Num(200), Ref(kAssetTag, asset)});
    // Entries that emit nothing still take up an emitter, which keeps the later ones in step with
    // the list.
    ASSERT_EQ(ParticleSystem_EmitterCount(empty), 4) << "one emitter per entry of the asset's list";
    ASSERT_EQ(Particles(empty, 0).size(), 2u) << "B, the list's last entry";
    // The call's position is added to the asset's region: B at x -5 and y 20, burst at 100 and
    // 200, lands on 95 and 220, and A at x 10 lands on 110.
    EXPECT_EQ(Particles(empty, 0)[0]->x, 95.0f);
    EXPECT_EQ(Particles(empty, 0)[0]->y, 220.0f);
    EXPECT_TRUE(Particles(empty, 1).empty()) << "a disabled emitter asset emits nothing";
    EXPECT_TRUE(Particles(empty, 2).empty()) << "an index outside the list is passed over";
    ASSERT_EQ(Particles(empty, 3).size(), 1u);
    EXPECT_EQ(Particles(empty, 3)[0]->x, 110.0f);
    // A destroyed emitter is neither in use nor reused by the next burst.
    Call("part_emitter_destroy", {Ref(kSystemTag, empty), Ref(kEmitterTag, 0)});
    Call("part_particles_burst", {Ref(kSystemTag, empty), Num(0), Num(0), Ref(kAssetTag, asset)});
    // Destroying the emitter did not remove its 2 particles. Had the burst reused it, B would have
    // raised this to 4.
    EXPECT_EQ(Particles(empty, 0).size(), 2u) << "the draining emitter got nothing more";
    // Emitter 1 was empty after the first burst, so these 2 particles all come from the second.
    EXPECT_EQ(Particles(empty, 1).size(), 2u) << "B now bursts into the first emitter in use";
}

TEST_F(ParticleBuiltinsTest, ByteCodeCallsTheRowsThroughTheRegistry)
{
    DispatchTest_Install();
    // SetUp has registered the family once already; it goes in again after the install, so the
    // rows are present whatever the install did to the registry.
    ParticleTest_RegisterFamily();
    // part_particles_create(part_system_create(), 10, 20, part_type_create(), 3), then
    // part_particles_count(0): arguments go on the stack last first.
    std::unique_ptr<CCode> code(DispatchTest_MakeCode("push.i 3\nconv.i.v\n"
                                                      "call.i part_type_create 0\n"
                                                      "push.d 20\nconv.d.v\npush.d 10\nconv.d.v\n"
                                                      "call.i part_system_create 0\n"
                                                      "call.i part_particles_create 5\npopz.v\n"
                                                      "push.i 0\nconv.i.v\ncall.i part_particles_count 1\nret.v\n"));
    // In the code above the system is pushed last and so becomes the first argument, giving
    // system, 10, 20, type, 3. popz.v then drops the result of part_particles_create, leaving the
    // stack clear for the second call. That call passes a bare 0 and not a reference, so it also
    // shows that a plain number is accepted as a system handle.
    RValue result = RValue_MakeUndefined();
    VM_Execute(code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    EXPECT_EQ(RValue_AsReal(&result), 3.0);
    // System 0 and emitter 0 are the first ids handed out: the byte code makes the system, and
    // part_particles_create makes the emitter it lacks.
    ASSERT_EQ(Particles(0, 0).size(), 3u);
    // Different values for x and y would show up swapped if the arguments were taken from the
    // stack in the wrong order.
    EXPECT_EQ(Particles(0, 0)[0]->x, 10.0f);
    EXPECT_EQ(Particles(0, 0)[0]->y, 20.0f);
    RValue_Free(&result);
}

}  // namespace
