// Particle-system assets from script structs: particle_add's checks in their order with every message and nothing left behind, deletion and existence, and assets and running systems read back as structs.
#include "ParticleTestSupport.h"

#include "Harness/BuiltinRowCall.h"
#include "Harness/ScriptErrorCapture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A struct value built key by key (the values are taken in).
class StructValue {
public:
    // m_value has its initialiser run before this body, so the new struct goes into a valid
    // undefined value. m_object points at the struct m_value holds and is of use only as long as
    // that struct lives.
    StructValue() { m_object = RValue_SetNewStruct(&m_value); }
    // The value is freed once it has been added, so the struct holds what remains of it. A string,
    // array or struct passed in belongs to this struct afterwards and must not be freed or added
    // elsewhere by the caller.
    StructValue& Set(const char* key, RValue value)
    {
        m_object->AddValue(key, &value);
        RValue_Free(&value);
        return *this;
    }
    StructValue& Set(const char* key, double value) { return Set(key, RValue_MakeReal(value)); }
    // Needed for whole numbers: without it a literal 0 would fit both the double and the const
    // char* overload, and the call would be ambiguous. The member still becomes a real, as scripts
    // have it.
    StructValue& Set(const char* key, int value) { return Set(key, RValue_MakeReal(value)); }
    StructValue& Set(const char* key, const char* text) { return Set(key, RowArg_Text(text)); }
    // Hands the inner struct over, so the inner builder must not be used again after this.
    StructValue& Set(const char* key, const StructValue& inner) { return Set(key, inner.Value()); }
    RValue Value() const { return m_value; }

private:
    RValue m_value = RValue_MakeUndefined();
    KVObjectBase* m_object = nullptr;
};

RValue ArrayOf(const std::vector<RValue>& elements)
{
    RValue array = RValue_MakeUndefined();
    // The size given here only makes room; the pushes below set the length. Two elements give an
    // array of two, not of four.
    Script_ReturnNewArray(array, static_cast<int32_t>(elements.size()));
    // Takes each value over as Set does: it is pushed and then freed, so the caller's vector must
    // not be read afterwards.
    for (RValue element : elements) {
        Script_ArrayPush(array, element);
        RValue_Free(&element);
    }
    return array;
}

RValue WithEmitters(const std::vector<RValue>& emitters)
{
    return StructValue().Set("emitters", ArrayOf(emitters)).Value();
}

// A struct's member by name (undefined when it has none).
RValue Member(const RValue& object, const char* key)
{
    // The kind is checked first because obj means something only for an object. The result is the
    // struct's own value, not an extra hold on it, so callers read it and do not free it.
    const RValue* found = object.Kind() == KIND_OBJECT ? object.obj->FindVarByName(key) : nullptr;
    return found != nullptr ? *found : RValue_MakeUndefined();
}

double Number(const RValue& object, const char* key)
{
    // Bools count as numeric here, which is why oldtonew and enabled can be read through it. A
    // missing or non-numeric member gives -999, a number no test expects, so it fails the
    // comparison instead of passing as 0.
    const RValue value = Member(object, key);
    return value.KindIn(KIND_MASK_NUMERIC) ? RValue_AsReal(&value) : -999.0;
}

std::string Text(const RValue& object, const char* key)
{
    // The placeholder keeps a missing name apart from an empty one; the check on the system whose
    // asset was deleted needs that difference.
    RValue value = Member(object, key);
    return value.Kind() == KIND_STRING ? KVGetString(&value, 0) : "<not a string>";
}

RValue Element(const RValue& array, int32_t index)
{
    // An index past the end gives undefined and not a read outside the array. There is no check
    // below zero, so the index must not be negative.
    return array.Kind() == KIND_ARRAY && index < array.arr->length ? array.arr->elements[index] : RValue_MakeUndefined();
}

// Live assets, emitter assets and types: what a failed particle_add must leave as it was.
struct Counts {
    int32_t assets = 0, emitters = 0, types = 0;
    bool operator==(const Counts&) const = default;
};

// Counts what is alive, not how many slots there are: the asset and emitter tables keep emptied
// slots, so their sizes alone could not show that something was cleaned up.
Counts Live()
{
    Counts counts;
    for (int32_t k = 0; k < ParticleSystemAsset_Count(); ++k) {
        counts.assets += ParticleSystemAsset_Exists(k) ? 1 : 0;
    }
    for (int32_t k = 0; k < ParticleEmitterAsset_Count(); ++k) {
        counts.emitters += ParticleEmitterAsset_Get(k) != nullptr ? 1 : 0;
    }
    int32_t highest = 0;
    int32_t slots = 0;
    // Only the returned number of types is used; the highest index and the slot count are filled
    // in because the call asks for them.
    counts.types = ParticleType_CountSlots(&highest, &slots);
    return counts;
}

class ParticleAssetStructTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        ParticleTest_RegisterFamily();
    }
    static RValue Call(const char* name, std::vector<RValue> args) { return Builtin_CallRow(name, std::move(args)); }
    // particle_add's asset index, -1 for no asset reference.
    static int32_t Add(RValue s)
    {
        // A reference carries its tag in the upper 32 bits and its index in the lower 32, so both
        // the kind and the tag must match before i32 is taken as an asset index. A failed
        // particle_add ends up as -1.
        const RValue result = Call("particle_add", {s});
        return result.Kind() == KIND_REF && static_cast<uint64_t>(result.i64) >> 32 == kAssetTag ? result.i32 : -1;
    }
};

TEST_F(ParticleAssetStructTest, EveryBadValueRaisesItsMessageInOrderAndLeavesNothingBehind)
{
    // Made before the counts are taken, so it belongs to the state each failure must return to.
    // Cleaning up more than the failed asset's own types would remove it.
    const int32_t kept = ParticleType_Create();
    // The two helpers put one bad value into an otherwise empty emitter, or into the type struct
    // of one. Nothing else can then raise an error, and the index in the message is 0.
    const auto emitter = [](const char* key, RValue value) { return WithEmitters({StructValue().Set(key, value).Value()}); };
    const auto inType = [](const char* key, RValue value) {
        return WithEmitters({StructValue().Set("parttype", StructValue().Set(key, value)).Value()});
    };
    struct Case {
        // A function rather than a finished value, so each struct is built only when its own case
        // runs.
        std::function<RValue()> build;
        const char* error;
    };
    // The checks follow a fixed order and not the order of the keys: with emitters set first and
    // xorigin second, both bad, the message names xorigin. The bad constants lie just outside
    // their ranges, such as distribution 3 where the next test uses 2. A plain number is refused
    // where a type reference is wanted, and so is a reference with a sprite's tag.
    const Case cases[] = {
        {[&] { return StructValue().Set("xorigin", "a").Value(); },
         "particle_add xorigin invalid type (string) needs to be a number"},
        {[&] { return StructValue().Set("yorigin", RValue_MakeUndefined()).Value(); },
         "particle_add yorigin invalid type (undefined) needs to be a number"},
        {[&] { return StructValue().Set("oldtonew", "a").Value(); },
         "particle_add oldtonew invalid type (string) needs to be a bool"},
        {[&] { return StructValue().Set("global_space", ArrayOf({})).Value(); },
         "particle_add global_space invalid type (array) needs to be a bool"},
        {[&] { return StructValue().Set("emitters", 5).Value(); },
         "particle_add emitters invalid type (number) needs to be an array"},
        {[&] { return StructValue().Set("emitters", 5).Set("xorigin", "a").Value(); },
         "particle_add xorigin invalid type (string) needs to be a number"},
        {[&] { return WithEmitters({StructValue().Set("parttype", StructValue()).Value(), RValue_MakeReal(3)}); },
         "particle_add emitters[1] invalid type (number) needs to be a struct"},
        {[&] { return emitter("name", RValue_MakeReal(4)); },
         "particle_add emitters[0].name invalid type (number) needs to be a string"},
        {[&] { return emitter("mode", RowArg_Text("x")); },
         "particle_add emitters[0].mode invalid type (string) needs to be a number"},
        {[&] { return emitter("mode", RValue_MakeReal(2)); },
         "particle_add emitters[0].mode invalid value (2) needs to be a valid particle emitter mode constant"},
        {[&] { return emitter("number", RowArg_Text("x")); },
         "particle_add emitters[0].number invalid type (string) needs to be a number"},
        {[&] { return emitter("relative", RowArg_Text("x")); },
         "particle_add emitters[0].relative invalid type (string) needs to be a bool"},
        {[&] { return emitter("delay_min", RowArg_Text("x")); },
         "particle_add emitters[0].delay_min invalid type (string) needs to be a number"},
        {[&] { return emitter("interval_max", RValue_MakeUndefined()); },
         "particle_add emitters[0].interval_max invalid type (undefined) needs to be a number"},
        {[&] { return emitter("delay_unit", RValue_MakeReal(2)); },
         "particle_add emitters[0].delay_unit invalid value (2) needs to be a valid time source unit constant"},
        {[&] { return emitter("interval_unit", RowArg_Text("x")); },
         "particle_add emitters[0].interval_unit invalid type (string) needs to be a number"},
        {[&] { return emitter("ymax", RowArg_Text("x")); },
         "particle_add emitters[0].ymax invalid type (string) needs to be a number"},
        {[&] { return emitter("distribution", RValue_MakeReal(3)); },
         "particle_add emitters[0].distribution invalid value (3) needs to be a valid particle emitter distribution constant"},
        {[&] { return emitter("shape", RValue_MakeReal(-1)); },
         "particle_add emitters[0].shape invalid value (-1) needs to be a valid particle emitter shape constant"},
        {[&] { return emitter("enabled", RowArg_Text("x")); },
         "particle_add emitters[0].enabled invalid type (string) needs to be a bool"},
        {[&] { return emitter("parttype", RValue_MakeReal(3)); },
         "particle_add emitters[0].parttype invalid type (number) needs to be a particle type ref or a struct"},
        {[&] { return emitter("parttype", RValue_MakeRef(kSpriteTag, 0)); },
         "particle_add emitters[0].parttype invalid type (ref) needs to be a particle type ref"},
        {[&] { return inType("sprite", RValue_MakeReal(3)); },
         "particle_add emitters[0].parttype.sprite invalid type (number) needs to be a sprite ref"},
        {[&] { return inType("frame", RowArg_Text("x")); },
         "particle_add emitters[0].parttype.frame invalid type (string) needs to be a number"},
        {[&] { return inType("animate", RowArg_Text("x")); },
         "particle_add emitters[0].parttype.animate invalid type (string) needs to be a bool"},
        {[&] { return inType("shape", RValue_MakeReal(14)); },
         "particle_add emitters[0].parttype.shape invalid value (14) needs to be a valid particle shape constant"},
        {[&] { return inType("death_type", RValue_MakeReal(0)); },
         "particle_add emitters[0].parttype.death_type invalid type (number) needs to be a particle type ref"},
        {[&] { return inType("step_type", RValue_MakeRef(kSpriteTag, 0)); },
         "particle_add emitters[0].parttype.step_type invalid type (ref) needs to be a particle type ref"},
        {[&] { return inType("alpha3", RowArg_Text("x")); },
         "particle_add emitters[0].parttype.alpha3 invalid type (string) needs to be a number"},
        // The first emitter and its type were made before the second emitter's type failed.
        {[&] {
             // The message names emitters[1], so the first emitter had already passed every check
             // by then. This is the row in which the cleanup has to undo an emitter asset and a
             // type that were finished.
             return WithEmitters({StructValue().Set("parttype", StructValue()).Value(),
                                  StructValue().Set("parttype", StructValue().Set("additive", "x")).Value()});
         },
         "particle_add emitters[1].parttype.additive invalid type (string) needs to be a bool"},
    };
    const Counts before = Live();
    // The index the next asset would get. It moves on with every case because an index once given
    // is not given again, so each round looks at the slot its own failure would have used.
    int32_t next = ParticleSystemAsset_Count();
    for (const Case& c : cases) {
        ScriptErrorCapture errors;
        EXPECT_EQ(Add(c.build()), -1) << c.error;
        // The whole list is compared, so a second message after the first fails as surely as none:
        // particle_add has to stop at its first error.
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{c.error});
        EXPECT_TRUE(Live() == before) << c.error << ": the asset, its emitter assets and its types are gone";
        EXPECT_FALSE(ParticleSystemAsset_Exists(next)) << c.error;
        ++next;
    }
    EXPECT_TRUE(ParticleType_Exists(kept)) << "a type the asset did not make stays";
    // A capture of its own for the two calls that never reach the struct: no argument at all, and
    // a number in its place. Their messages must come in the order of the calls.
    ScriptErrorCapture errors;
    Call("particle_add", {});
    Call("particle_add", {RValue_MakeReal(5)});
    EXPECT_EQ(errors.Errors(), (std::vector<std::string>{"particle_add: Illegal argument count expected 1 got 0",
                                                         "particle_add argument 0 invalid type (number) needs to be a struct"}));
}

TEST_F(ParticleAssetStructTest, AnAssetFromAStructReadsBackAndADeletedIndexIsNeverGivenAgain)
{
    // A struct with no keys is enough for an asset, and the checks below show what each absent key
    // falls back to.
    const int32_t empty = Add(StructValue().Value());
    ASSERT_NE(empty, -1);
    const CParticleSystemAsset* plain = ParticleSystemAsset_Get(empty);
    EXPECT_TRUE(plain->emitters.empty());
    EXPECT_EQ(plain->xorigin, 0);
    EXPECT_EQ(plain->drawOrder, 0) << "oldest first";
    EXPECT_EQ(plain->globalSpace, 0);

    const int32_t existing = ParticleType_Create();
    // A life of 7 to 9 marks this type: the read-back of A must show it, while B's own type has 10
    // to 30.
    ParticleType_SetLife(existing, 7, 9);
    // A refers to a type that already exists, while B below describes one of its own. The asset
    // must make and later free a type only for B.
    const RValue a = StructValue()
                         .Set("name", "A")
                         .Set("mode", 1)
                         .Set("number", 4.5)
                         .Set("delay_unit", 0)
                         .Set("xmin", -3)
                         .Set("parttype", RValue_MakeRef(kTypeTag, existing))
                         .Value();
    // Fractions stand where whole numbers are kept: life_max 30.8 reads back as 30 and frame 2.9
    // as 2. Only the second colour and alpha are given, and the sprite is a reference to -1, which
    // is accepted and reads back unchanged.
    const RValue b = StructValue()
                         .Set("name", "B")
                         .Set("enabled", 0)
                         .Set("distribution", 2)
                         .Set("parttype", StructValue()
                                              .Set("life_min", 10)
                                              .Set("life_max", 30.8)
                                              .Set("frame", 2.9)
                                              .Set("shape", 4)
                                              .Set("color2", 0x00FF00)
                                              .Set("alpha2", 0.25)
                                              .Set("ang_relative", 1)
                                              .Set("sprite", RValue_MakeRef(kSpriteTag, -1))
                                              .Set("death_type", RValue_MakeRef(kTypeTag, existing)))
                         .Value();
    // The sense of oldtonew is turned round in the asset: false gives a draw order of 1, while the
    // asset without the key above has 0.
    const int32_t asset = Add(StructValue()
                                  .Set("name", "ps_struct")
                                  .Set("xorigin", 3.7)
                                  .Set("yorigin", -2)
                                  .Set("oldtonew", 0)
                                  .Set("global_space", 1)
                                  .Set("emitters", ArrayOf({a, b}))
                                  .Value());
    ASSERT_EQ(asset, empty + 1);
    // This refers to the asset itself, so it may be read only until particle_delete runs further
    // down.
    const CParticleSystemAsset& made = *ParticleSystemAsset_Get(asset);
    EXPECT_EQ(made.xorigin, 3) << "truncated";
    EXPECT_EQ(made.drawOrder, 1);
    ASSERT_EQ(made.emitters.size(), 2u);
    // The asset keeps its emitters in the order of the array, so index 0 is A, and A's emitter
    // holds the very type it was given.
    EXPECT_EQ(ParticleEmitterAsset_Get(made.emitters[0])->type, existing) << "a type reference makes no type";
    ASSERT_EQ(made.ownedTypes.size(), 1u);

    const RValue info = Call("particle_get_info", {RValue_MakeRef(kAssetTag, asset)});
    EXPECT_EQ(Text(info, "name"), "ps_struct");
    EXPECT_EQ(Number(info, "xorigin"), 3.0);
    EXPECT_EQ(Number(info, "yorigin"), -2.0);
    // An asset has no place of its own in a room, so its draw position reads 0; the running system
    // below has the real one.
    EXPECT_EQ(Number(info, "xdraw"), 0.0);
    EXPECT_EQ(Member(info, "oldtonew").Kind(), KIND_BOOL);
    EXPECT_EQ(Number(info, "oldtonew"), 0.0);
    EXPECT_EQ(Number(info, "global_space"), 1.0);
    const RValue emitters = Member(info, "emitters");
    ASSERT_EQ(emitters.Kind(), KIND_ARRAY);
    ASSERT_EQ(emitters.arr->length, 2);
    const RValue first = Element(emitters, 0);
    const RValue second = Element(emitters, 1);
    EXPECT_EQ(Text(first, "name"), "B") << "the list is read from its end";
    EXPECT_EQ(Text(second, "name"), "A");
    const RValue ind = Member(second, "ind");
    EXPECT_EQ(ind.Kind(), KIND_REF);
    // The tag fills the upper half and the index the lower. The index is 1, which is also A's
    // place in the returned list.
    EXPECT_EQ(static_cast<uint64_t>(ind.i64), (static_cast<uint64_t>(kEmitterTag) << 32) | 1u);
    EXPECT_EQ(Number(second, "mode"), 1.0);
    EXPECT_EQ(Number(second, "number"), 4.5);
    EXPECT_EQ(Number(second, "delay_unit"), 0.0);
    EXPECT_EQ(Number(second, "xmin"), -3.0);
    // The kind is checked as well as the number, because Number takes a real 0 just as readily as
    // a bool.
    EXPECT_EQ(Member(first, "enabled").Kind(), KIND_BOOL);
    EXPECT_EQ(Number(first, "enabled"), 0.0);
    EXPECT_EQ(Number(first, "distribution"), 2.0);
    const RValue type = Member(first, "parttype");
    EXPECT_EQ(Number(type, "life_min"), 10.0);
    EXPECT_EQ(Number(type, "life_max"), 30.0);
    EXPECT_EQ(Number(type, "frame"), 2.0);
    EXPECT_EQ(Number(type, "shape"), 4.0);
    EXPECT_EQ(Number(type, "color1"), 0xFFFFFF) << "the colours not given stay white";
    EXPECT_EQ(Number(type, "color2"), 0x00FF00);
    EXPECT_EQ(Number(type, "alpha2"), 0.25);
    EXPECT_EQ(Number(type, "ang_relative"), 1.0);
    EXPECT_EQ(Member(type, "sprite").i32, -1);
    EXPECT_EQ(Member(type, "death_type").i32, existing);
    // Giving color2 alone is enough for the three-colour mode; color1 was not given and still
    // reads white.
    EXPECT_EQ(ParticleType_Get(made.ownedTypes[0])->colourMode, PARTICLE_COLOUR_THREE);
    EXPECT_EQ(Number(Member(second, "parttype"), "life_max"), 9.0) << "A's type is the existing one";

    // A system made from it, read back running: emitters in array order, the asset's name.
    const RValue made_system = Call("part_system_create", {RValue_MakeRef(kAssetTag, asset)});
    // The built-in returns a reference, whose lower half is the system's index; the calls below
    // wrap it with the system tag again.
    const int32_t system = made_system.i32;
    // The position (12, -8) differs from the asset's origin (3, -2), so a read-back that mixed the
    // two up would show.
    Call("part_system_position", {RValue_MakeRef(kSystemTag, system), RValue_MakeReal(12), RValue_MakeReal(-8)});
    Call("part_system_angle", {RValue_MakeRef(kSystemTag, system), RValue_MakeReal(30)});
    Call("part_system_colour", {RValue_MakeRef(kSystemTag, system), RValue_MakeReal(0x123456), RValue_MakeReal(0.5)});
    // particle_get_info takes systems as well as assets and must then give what
    // part_system_get_info gives. The emitters come as B, then A, the same order as in the asset's
    // own read-back.
    for (const char* name : {"part_system_get_info", "particle_get_info"}) {
        const RValue running = Call(name, {RValue_MakeRef(kSystemTag, system)});
        EXPECT_EQ(Text(running, "name"), "ps_struct") << name;
        EXPECT_EQ(Number(running, "xdraw"), 12.0) << name;
        EXPECT_EQ(Number(running, "ydraw"), -8.0) << name;
        EXPECT_EQ(Number(running, "xorigin"), 3.0) << name;
        EXPECT_EQ(Number(running, "angle"), 30.0) << name;
        EXPECT_EQ(Number(running, "color"), 0x123456) << name;
        EXPECT_EQ(Text(Element(Member(running, "emitters"), 0), "name"), "B") << name;
        EXPECT_EQ(Text(Element(Member(running, "emitters"), 1), "name"), "A") << name;
    }

    // Deleting frees what the asset made and empties its slot for good.
    const int32_t madeType = made.ownedTypes[0];
    // The index of B's type was copied out just before this call, because the asset that made
    // refers to is gone after it.
    Call("particle_delete", {RValue_MakeRef(kAssetTag, asset)});
    const RValue exists = Call("particle_exists", {RValue_MakeRef(kAssetTag, asset)});
    EXPECT_EQ(exists.Kind(), KIND_BOOL);
    // A bool keeps its value in the real field, so false reads as 0.0 there.
    EXPECT_EQ(exists.real, 0.0);
    // The type given by reference outlives the asset, while the one built from B's struct goes
    // with it.
    EXPECT_TRUE(ParticleType_Exists(existing));
    EXPECT_FALSE(ParticleType_Exists(madeType));
    EXPECT_EQ(Add(StructValue().Value()), asset + 1) << "the freed index is not given again";
    const RValue orphan = Call("part_system_get_info", {RValue_MakeRef(kSystemTag, system)});
    EXPECT_EQ(Text(orphan, "name"), "") << "the asset it was made from is gone";
    // The running system holds emitters of its own, so they survive the asset; only the name,
    // which it looked up through the asset, comes back empty.
    EXPECT_EQ(Member(orphan, "emitters").arr->length, 2) << "the system keeps its emitters";
    // Element 0 is B, whose type was freed with the asset. The member is there but undefined, not
    // a reference to a type that no longer exists.
    EXPECT_EQ(Member(Element(Member(orphan, "emitters"), 0), "parttype").Kind(), KIND_UNDEFINED)
        << "a freed type reads as undefined";
    // The first, empty asset is still alive and is named here by its bare index, without a tag.
    EXPECT_EQ(Call("particle_exists", {RValue_MakeReal(empty)}).real, 1.0) << "a number names an asset too";
}

}  // namespace
