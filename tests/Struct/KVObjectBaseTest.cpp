// Collected objects: creation, variables, prototype lookups, setters, struct set-up, properties and marking.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/GCArrayThing.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/Property.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/Nursery.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// The struct starts without a variable map or prototype. Tests that need class set-up assign a
// prototype or call Struct_SetupObject or InitWithPrototype themselves.
KVObjectBase* NewStruct()
{
    return KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
}

// Finding or adding means that a name gives the same id on repeated calls, but only until
// Code_Variable_Init empties the name registry. An id must not be kept across such a reset.
int32_t Id(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

TEST(KVObjectBase, CreationRegistersTheObject)
{
    KVObjectBase* object = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
    // The slot is the object's index in g_GCRegistry.objects, so object and registry must point at
    // each other. An object outside the registry has slot -1.
    EXPECT_GE(object->registrySlot, 0);
    EXPECT_EQ(g_GCRegistry.objects[object->registrySlot], object);
    EXPECT_TRUE(GCRegistry_IsOccupied(&g_GCRegistry, object->registrySlot));
    EXPECT_EQ(object->kind, OBJECT_KIND_SHARED_PROTOTYPE);
    // This flag is the only one set at creation. Clearing it is what makes the setters refuse new
    // variables.
    EXPECT_EQ(object->flags, KVOBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(object->slotCount, 4);
    EXPECT_EQ(object->largestSlotCount, 4);
    EXPECT_EQ(object->creationStamp, GC_GetState().collectionCounter);
    // Asking for four slots makes no variable map. The map appears with the first variable, so
    // readers of a new object must expect null here.
    EXPECT_EQ(object->variables, nullptr);
}

TEST(KVObjectBase, FirstVariableMakesAnEightSlotMapThatGrowsAtTheSixth)
{
    KVObjectBase* object = NewStruct();
    RValue* first = object->GetOrCreateVarById(Id("first"));
    ASSERT_NE(first, nullptr);
    // A new variable is not left blank: it takes the default kind given at creation, KIND_UNSET in
    // this case.
    EXPECT_EQ(first->kind, KIND_UNSET);
    ASSERT_NE(object->variables, nullptr);
    EXPECT_EQ(object->variables->GetCapacity(), 8);
    // Four more names bring the count to five, which still fits the eight-slot map without growth.
    for (const char* name : {"v2", "v3", "v4", "v5"}) {
        object->GetOrCreateVarById(Id(name));
    }
    EXPECT_EQ(object->variables->GetCapacity(), 8);
    // The sixth variable doubles the map from 8 to 16 slots, before the old map is full.
    object->GetOrCreateVarById(Id("v6"));
    EXPECT_EQ(object->variables->GetCapacity(), 16);
    // Growing rearranges the map but not the RValues it refers to, so a pointer obtained before
    // the growth still names the same variable afterwards.
    EXPECT_EQ(object->GetOrCreateVarById(Id("first")), first);
    EXPECT_EQ(object->FindVar(Id("first")), first);
    EXPECT_EQ(object->VariableCount(), 6);
}

TEST(KVObjectBase, DefaultVariableKindIsGivenToNewVariables)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    // The second creation argument decides this kind: undefined here, where NewStruct would give
    // unset.
    EXPECT_EQ(object->GetOrCreateVarById(Id("fresh"))->kind, KIND_UNDEFINED);
}

TEST(KVObjectBase, VarRefFindsThePrototypesVariableWithoutCopyingIt)
{
    KVObjectBase* prototype = NewStruct();
    KVObjectBase* object = NewStruct();
    object->prototype = prototype;
    RValue* inherited = prototype->AddReal("inherited", 3.0);
    // The lookup goes on to the prototype and returns the prototype's own RValue. Writing through
    // this pointer would therefore change the value for each object that shares the prototype.
    EXPECT_EQ(object->GetVarRef(Id("inherited")), inherited);
    EXPECT_EQ(object->FindVar(Id("inherited")), nullptr);

    // A name found neither on the object nor on its prototype is created on the object itself, so
    // a mere lookup can add a variable.
    RValue* own = object->GetVarRef(Id("nowhere"));
    EXPECT_EQ(object->FindVar(Id("nowhere")), own);
    EXPECT_EQ(prototype->FindVar(Id("nowhere")), nullptr);
}

TEST(KVObjectBase, SettersStoreKindsAndFlags)
{
    KVObjectBase* object = NewStruct();
    KVObjectBase* other = NewStruct();
    // AddInt stores its number as a real, so 7 is read back as 7.0 from the real field. The last
    // argument becomes the variable's flags.
    EXPECT_EQ(object->AddInt("i", 7, 3)->real, 7.0);
    EXPECT_EQ(object->FindVarByName("i")->flags, 3u);
    EXPECT_EQ(object->AddReal("r", 0.5)->kind, KIND_NUMBER);
    // An int64 is kept in its own field instead of being turned into a real.
    EXPECT_EQ(object->AddInt64("l", 1LL << 40)->i64, 1LL << 40);
    EXPECT_EQ(object->AddBool("b", true)->kind, KIND_BOOL);
    // A reference packs its tag into the upper 32 bits and its index into the lower 32: 0x02000001
    // and 4 become 0x0200000100000004.
    EXPECT_EQ(object->AddRef("ref", 0x02000001, 4)->i64, (int64_t{0x02000001} << 32) | 4);
    EXPECT_EQ(object->AddObject("o", other)->obj, other);
    EXPECT_EQ(object->AddPtr("p", object)->ptr, object);
    EXPECT_STREQ(RValue_StringText(object->AddString("s", "text")), "text");
    EXPECT_TRUE(object->HasVar("s"));
    EXPECT_FALSE(object->HasVar("never set"));

    // Overwriting releases the previous content.
    RValue* s = object->FindVarByName("s");
    RefString* record = s->str;
    // The test takes a second reference so that the record outlives the overwrite. The count goes
    // from 2 to 1 when AddReal releases the variable's share, and without the extra reference the
    // count could not be read afterwards.
    record->IncRef();
    object->AddReal("s", 1.0);
    EXPECT_EQ(record->RefCount(), 1);
    // Gives back the reference taken above, the last one to this record.
    RefString::DecRef(record);
}

TEST(KVObjectBase, AddValueTakesReferences)
{
    KVObjectBase* object = NewStruct();
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "shared");
    RValue* stored = object->AddValue("copy", &text, 7);
    // The text is shared and not duplicated: one reference belongs to the local value and one to
    // the stored variable.
    EXPECT_EQ(text.str->RefCount(), 2);
    EXPECT_EQ(stored->flags, 7u);
    // Releases the local reference alone. The variable goes on holding its own.
    RValue_Free(&text);
}

TEST(KVObjectBase, NonExtensibleObjectsRefuseTheSetters)
{
    KVObjectBase* object = NewStruct();
    object->flags &= ~KVOBJECT_FLAG_EXTENSIBLE;
    RValue value = RValue_MakeReal(1.0);
    // A refused setter returns null instead of a variable, so code that chains a field access onto
    // the result must know that the object is extensible.
    EXPECT_EQ(object->AddReal("x1", 1.0), nullptr);
    EXPECT_EQ(object->AddValue("x2", &value), nullptr);
    EXPECT_EQ(object->AddString("x3", "t"), nullptr);
    // The refusal comes before anything is created, so not even an empty map is left behind.
    EXPECT_EQ(object->variables, nullptr);
}

TEST(KVObjectBase, CopyVarsFromClonesEveryVariable)
{
    KVObjectBase* source = NewStruct();
    source->AddReal("a", 1.0);
    source->AddString("b", "bee");
    KVObjectBase* destination = NewStruct();
    destination->AddReal("old", 2.0);
    // With false the destination's own variables go first, which is why "old" cannot be found
    // afterwards.
    destination->CopyVarsFrom(source, false);
    EXPECT_EQ(destination->FindVarByName("old"), nullptr);
    EXPECT_EQ(destination->FindVarByName("a")->real, 1.0);
    RValue* b = destination->FindVarByName("b");
    // Each copy is a separate RValue, so assigning to one object leaves the other alone. The
    // string record behind the two is the same, with one reference for each.
    EXPECT_NE(b, source->FindVarByName("b"));
    EXPECT_EQ(b->str, source->FindVarByName("b")->str);
    EXPECT_EQ(b->str->RefCount(), 2);

    KVObjectBase* keeper = NewStruct();
    keeper->AddReal("kept", 3.0);
    keeper->AddReal("a", 9.0);
    // With true existing variables stay and equal names are overwritten: "a" turns from 9 to 1,
    // "b" is added and "kept" survives, which makes three.
    keeper->CopyVarsFrom(source, true);
    EXPECT_EQ(keeper->FindVarByName("kept")->real, 3.0);
    EXPECT_EQ(keeper->FindVarByName("a")->real, 1.0);
    EXPECT_EQ(keeper->VariableCount(), 3);
}

TEST(StructSetup, PlainStructsShareTheEngineStructPrototype)
{
    KVObjectBase* first = NewStruct();
    KVObjectBase* second = NewStruct();
    Struct_SetupObject(first);
    Struct_SetupObject(second);
    EXPECT_STREQ(first->className, "Object");
    ASSERT_NE(first->prototype, nullptr);
    // Both structs point at one prototype object, so a change made to it is seen through each of
    // them.
    EXPECT_EQ(first->prototype, second->prototype);
    EXPECT_STREQ(first->prototype->className, "___struct___");
    EXPECT_EQ(first->prototype->kind, OBJECT_KIND_SHARED_PROTOTYPE);
    EXPECT_TRUE(GC_GetRootContainer()->Contains(first->prototype));
    RValue* toString = first->prototype->FindVarByName("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_EQ(toString->Kind(), KIND_OBJECT);
    // The value's kind is still KIND_OBJECT. The name "method" comes from the object it holds, so
    // testing the kind alone does not tell a method from a struct.
    EXPECT_STREQ(RValue_KindName(toString), "method");
}

TEST(StructSetup, StaticStructsHangOffTheFunctionPrototype)
{
    KVObjectBase* holder = Struct_CreatePrototype();
    EXPECT_STREQ(holder->className, "[[Method]]");
    EXPECT_EQ(holder->prototype, Struct_GetFunctionPrototype());
    EXPECT_TRUE(GC_GetRootContainer()->Contains(holder));
    // A second call gives another holder, so callers keep the pointer if they want to reach the
    // same one again.
    EXPECT_NE(Struct_CreatePrototype(), holder);
    // Method objects take the function prototype too.
    auto* method = new CScriptRef();
    EXPECT_EQ(method->prototype, Struct_GetFunctionPrototype());
    EXPECT_EQ(method->kind, OBJECT_KIND_METHOD);
}

// Getter that returns twice "base", counting a missing variable as 0. It adds 1000 when the index
// argument is anything but ARRAY_NO_INDEX, so a wrongly passed index shows up in the number: a
// base of 5 gives 10, or 1010 with an index.
void ReadTwice(KVObjectBase* self, KVObjectBase* /*other*/, RValue* result, int argc, RValue** args)
{
    EXPECT_EQ(argc, 1);
    RValue* base = self->FindVarByName("base");
    RValue_SetReal(result, (base != nullptr ? base->real : 0.0) * 2 + static_cast<double>(args[0]->i64 == ARRAY_NO_INDEX ? 0 : 1000));
}

// Setter that undoes ReadTwice: storing 42 puts 21 into "base", which then reads as 42 again. Its
// first argument is the value being stored.
void WriteHalf(KVObjectBase* self, KVObjectBase* /*other*/, RValue* /*result*/, int /*argc*/, RValue** args)
{
    self->AddReal("base", args[0]->real / 2);
}

TEST(Property, ReadsAndStoresGoThroughTheAccessors)
{
    KVObjectBase* object = NewStruct();
    object->AddReal("base", 5.0);
    // The property is bound to the object here, so its accessors run with that object as self.
    object->AddObject("doubled", Property_Create(object, &ReadTwice, &WriteHalf));

    // GetVarRef runs the getter and hands back its result, hence a number. FindVarByName does not
    // run it and returns the stored property object.
    RValue* read = object->GetVarRef(Id("doubled"));
    EXPECT_EQ(read->Kind(), KIND_NUMBER);
    EXPECT_EQ(read->real, 10.0);

    RValue value = RValue_MakeReal(42.0);
    // Storing without an index into a variable that holds a property calls the setter with 42 and
    // does not replace the property.
    RValue_SetIndexed(object->FindVarByName("doubled"), &value, object, ARRAY_NO_INDEX);
    EXPECT_EQ(object->FindVarByName("base")->real, 21.0);
    EXPECT_EQ(object->FindVarByName("doubled")->Kind(), KIND_OBJECT);
    // The nursery is reset last, once the value returned by GetVarRef is no longer used.
    Nursery_Reset();
}

TEST(Property, UnboundPropertiesUseSelfAndNeedOne)
{
    ScriptErrorCapture errors;
    // Without an owner the property depends on the self passed with each read or store.
    KVObjectBase* property = Property_Create(nullptr, &ReadTwice, nullptr);
    EXPECT_STREQ(property->className, "Property");
    EXPECT_EQ(property->prototype, nullptr);
    RValue holder = RValue_MakeUndefined();
    RValue_SetObject(&holder, property);

    KVObjectBase* self = NewStruct();
    self->AddReal("base", 1.5);
    RValue out = RValue_MakeUnset();
    // The getter runs on the self given here, whose base of 1.5 gives 3.
    RValue_GetWithProperty(&out, &holder, self, ARRAY_NO_INDEX);
    EXPECT_EQ(out.real, 3.0);

    // With neither an owner nor a self there is no object to run the getter on, so an error is
    // raised.
    RValue_GetWithProperty(&out, &holder, nullptr, ARRAY_NO_INDEX);
    EXPECT_EQ(errors.LastError(), "Dynamically bound property called with NULL self");

    RValue value = RValue_MakeReal(1.0);
    // The property has no setter. The store raises an error and leaves the holder as it was,
    // instead of overwriting the property with the number.
    RValue_SetWithProperty(&holder, &value, self, ARRAY_NO_INDEX);
    EXPECT_EQ(errors.LastError(), "Unable to set property");
    EXPECT_EQ(holder.obj, property);
}

TEST(Property, MissingGetterIsAnError)
{
    ScriptErrorCapture errors;
    RValue holder = RValue_MakeUndefined();
    RValue_SetObject(&holder, Property_Create(NewStruct(), nullptr, nullptr));
    RValue out = RValue_MakeUnset();
    RValue_GetWithProperty(&out, &holder, nullptr, ARRAY_NO_INDEX);
    EXPECT_EQ(errors.LastError(), "Unable to get property");
}

// A table entry with this null as its setter describes a property without one.
PropertyAccessor g_NoAccessor = nullptr;

TEST(InitWithPrototype, BuildsTheClassPrototypeOnce)
{
    // The cache must outlive both calls: the first stores the prototype it builds here and the
    // second finds it. It starts as null, meaning not built yet.
    static KVObjectBase* cache = nullptr;
    const KVObjectBase::PropertyEntry table[] = {
        {"doubled", &ReadTwice, &WriteHalf},
        {"readonly", &ReadTwice, g_NoAccessor},
    };
    KVObjectBase* first = NewStruct();
    KVObjectBase* second = NewStruct();
    first->InitWithPrototype(&cache, "Thing", "ThingPrototype", table, 2);
    second->InitWithPrototype(&cache, "Thing", "ThingPrototype", table, 2);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(first->prototype, cache);
    EXPECT_EQ(second->prototype, cache);
    EXPECT_STREQ(first->className, "Thing");
    EXPECT_STREQ(cache->className, "ThingPrototype");
    EXPECT_EQ(cache->kind, OBJECT_KIND_SHARED_PROTOTYPE);
    // The class prototype hangs off the root prototype, so a lookup goes from the object to the
    // class and then to the root.
    EXPECT_EQ(cache->prototype, Struct_GetRootPrototype());
    EXPECT_TRUE(GC_GetRootContainer()->Contains(cache));
    RValue* property = cache->FindVarByName("doubled");
    ASSERT_NE(property, nullptr);
    EXPECT_TRUE(RValue_IsProperty(property));

    first->AddReal("base", 4.0);
    // The property is found on the class prototype but runs with the object as self: its base of 4
    // gives 8. The prototype has no "base" and would give 0.
    EXPECT_EQ(first->GetVarRef(Id("doubled"))->real, 8.0);
    Nursery_Reset();
}

TEST(InitWithPrototype, IsBuiltAgainOnceTheNameRegistryWasEmptied)
{
    static KVObjectBase* cache = nullptr;
    const KVObjectBase::PropertyEntry table[] = {{"doubled_again", &ReadTwice, &WriteHalf}};
    KVObjectBase* before = NewStruct();
    before->InitWithPrototype(&cache, "Reloaded", "ReloadedPrototype", table, 1);
    KVObjectBase* first = cache;
    const int32_t firstId = Id("doubled_again");
    // A game loaded again: the registry starts over and the name takes another id.
    Code_Variable_Init(0, 0);
    // Taking an id for another name first shifts the numbering, so that "doubled_again" cannot get
    // its former id back.
    Id("a_name_registered_first");
    // The test depends on this difference. With an unchanged id the old prototype would still
    // answer lookups and nothing would be proved.
    ASSERT_NE(Id("doubled_again"), firstId);

    KVObjectBase* after = NewStruct();
    // The cache still points at a prototype whose variables are keyed by the former ids. Lookups
    // with the present ids would miss them, so the call has to build another one.
    after->InitWithPrototype(&cache, "Reloaded", "ReloadedPrototype", table, 1);
    EXPECT_NE(cache, first) << "the class has a prototype keyed by the ids of now";
    EXPECT_EQ(after->prototype, cache);
    // The replaced prototype leaves the root container as the new one enters, so reloading does
    // not pile up old prototypes there.
    EXPECT_FALSE(GC_GetRootContainer()->Contains(first));
    EXPECT_TRUE(GC_GetRootContainer()->Contains(cache));
    after->AddReal("base", 5.0);
    EXPECT_EQ(after->GetVarRef(Id("doubled_again"))->real, 10.0);
    KVObjectBase* again = NewStruct();
    again->InitWithPrototype(&cache, "Reloaded", "ReloadedPrototype", table, 1);
    EXPECT_EQ(again->prototype, after->prototype) << "and keeps it until the next reset";
    Nursery_Reset();
}

class MarkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A mark counts for one value of this counter. Raising it means that no object marked by
        // an earlier test passes for marked in this one.
        ++GC_GetState().collectionCounter;
        // The value lies above the generations of the objects used here, so none is passed over
        // for its age unless a test lowers it.
        GC_GetState().collectedGeneration = 4;
        GC_ClearMarkQueue();
    }
    void TearDown() override
    {
        // The queue and the generation setting are process-wide, so they are put back for the
        // tests that follow.
        GC_ClearMarkQueue();
        GC_GetState().collectedGeneration = 0;
    }
};

TEST_F(MarkTest, MarkingReachesPrototypesVariablesAndArrayElements)
{
    KVObjectBase* root = NewStruct();
    KVObjectBase* prototype = NewStruct();
    KVObjectBase* child = NewStruct();
    KVObjectBase* inArray = NewStruct();
    KVObjectBase* unreachable = NewStruct();
    root->prototype = prototype;
    root->AddObject("child", child);
    RValue* list = root->GetOrCreateVarById(Id("list"));
    RValue_SetNewArray(list, root);
    RValue element = RValue_MakeUndefined();
    RValue_SetObject(&element, inArray);
    RValue_SetIndexed(list, &element, root, 0);

    // One bit per registry slot, rounded up to whole 32-bit words: a capacity of 100 needs (100 +
    // 31) / 32 = 4 words.
    int32_t words = (g_GCRegistry.capacity + 31) / 32;
    std::vector<uint32_t> bits(static_cast<size_t>(words), 0);
    // Root alone is queued. The other objects can only be marked by following its prototype,
    // variables and array.
    GC_QueueMark(root);
    GC_ProcessMarkQueue(bits.data(), g_GCRegistry.capacity);

    // An object counts as marked when its stamp and its registry bit both say so. Slot 70, for
    // example, is bit 6 of word 2.
    auto marked = [&](KVObjectBase* object) {
        return object->markStamp == GC_GetState().collectionCounter &&
               (bits[static_cast<size_t>(object->registrySlot / 32)] & (1u << (object->registrySlot % 32))) != 0;
    };
    EXPECT_TRUE(marked(root));
    EXPECT_TRUE(marked(prototype));
    EXPECT_TRUE(marked(child));
    // An array takes part in marking through its holder object, which has a registry slot of its
    // own.
    EXPECT_TRUE(marked(RefArray_HolderObject(list->arr)));
    EXPECT_TRUE(marked(inArray));
    EXPECT_FALSE(marked(unreachable));
}

TEST_F(MarkTest, OlderGenerationsAreSkippedUnlessAFullMarkIsForced)
{
    KVObjectBase* old = NewStruct();
    old->generation = 2;
    GC_GetState().collectedGeneration = 1;
    // Generation 2 lies above the collected generation 1, so the object is passed over.
    EXPECT_FALSE(old->Mark(nullptr, 0));
    GC_GetState().forceFullMark = true;
    // The flag overrides the generation test for one call and is cleared by that call, so it has
    // to be set again for each forced mark.
    EXPECT_TRUE(old->Mark(nullptr, 0));
    EXPECT_FALSE(GC_GetState().forceFullMark);
    EXPECT_FALSE(old->Mark(nullptr, 0));
    // The object stays registered after the test, so its generation is set back to that of a young
    // object.
    old->generation = 0;
}

}  // namespace
