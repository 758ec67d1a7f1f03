// The world of the stack instruction tests: objects, instances, globals, built-in variables and game strings.
#include "VM/StackTestSupport.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/GameData.h"
#include "Harness/Assembler.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

// Runs small assembled programs against a game world that is built before each run and torn down
// after it. RunCases goes through RunBoth, which calls RunInWorld once per interpreter loop and
// compares the outcomes as text made by Describe. Much of the world is process-wide state, such as
// the global object, the game strings and the score, so what BuildWorld sets up DestroyWorld has
// to clear before the next run. SetUp must have registered the built-in variables first, because
// ExpandNames turns names in a program into ids through StackWorld::Id.
const char* const kStackTestNames[] = {"hp", "arr", "obj", "gscore", "gflag", "loc", "tmp", "tmp2", "total",
                                       "fresh", "nothere", nullptr};

double g_StackTestScore = 0.0;

namespace {

constexpr int32_t kInstanceA = 100001;
constexpr int32_t kInstanceB = 100002;
constexpr int32_t kInstanceC = 100003;
constexpr int kArgumentBuiltins = 16;

// The running world, for DeleteHook, whose signature has no room for it. BuildWorld sets it and
// DestroyWorld clears it, so it is null between runs.
StackWorld* g_world = nullptr;

bool GetX(CInstance* self, int32_t, RValue* out)
{
    RValue_SetReal(out, self != nullptr ? self->x : 0.0);
    return true;
}

// The value passes through float, so 0.1 written here reads back as 0.10000000149011612. Returning
// false with no self tells the caller that nothing was stored.
bool SetX(CInstance* self, int32_t, RValue* value)
{
    if (self != nullptr) {
        self->x = static_cast<float>(value->real);
    }
    return self != nullptr;
}

bool GetId(CInstance* self, int32_t, RValue* out)
{
    RValue_SetReal(out, self != nullptr ? self->id : 0);
    return true;
}

bool GetAlarm(CInstance* self, int32_t index, RValue* out)
{
    // A bad index or a missing self reads as -1 and still counts as a successful read, whereas
    // SetAlarm returns false in the same cases.
    const bool inRange = self != nullptr && index >= 0 && index < INSTANCE_ALARM_COUNT;
    RValue_SetReal(out, inRange ? self->alarm[index] : -1);
    return true;
}

bool SetAlarm(CInstance* self, int32_t index, RValue* value)
{
    if (self == nullptr || index < 0 || index >= INSTANCE_ALARM_COUNT) {
        return false;
    }
    // The cast drops the fraction, so 4.9 is stored as 4.
    self->alarm[index] = static_cast<int32_t>(value->real);
    return true;
}

bool GetScore(CInstance*, int32_t, RValue* out)
{
    RValue_SetReal(out, g_StackTestScore);
    return true;
}

bool SetScore(CInstance*, int32_t, RValue* value)
{
    g_StackTestScore = value->real;
    return true;
}

bool GetRoom(CInstance*, int32_t, RValue* out)
{
    RValue_SetReal(out, 3.0);
    return true;
}

// The callback signature carries no argument number, so each argumentK gets its own instantiation.
// An argument the entry was not given reads as undefined: with two arguments, argument1 has a
// value and argument2 does not.
template <int K>
bool GetArgument(CInstance*, int32_t, RValue* out)
{
    if (K < VM_CurrentArgumentCount()) {
        RValue_Set(out, &VM_CurrentArguments()[K]);
    } else {
        RValue_SetUndefined(out);
    }
    return true;
}

template <int... K>
void AddArgumentBuiltins(std::integer_sequence<int, K...>)
{
    (Variable_BuiltIn_Add(("argument" + std::to_string(K)).c_str(), &GetArgument<K>, nullptr), ...);
}

// The place of the boundary call matters: x, id and alarm, whose callbacks work on self, come
// before it, and the names whose callbacks ignore self come after it. A null setter leaves a name
// without a write callback, as for id and room.
void RegisterBuiltinVariables()
{
    Variable_BuiltIn_Add("x", &GetX, &SetX);
    Variable_BuiltIn_Add("id", &GetId, nullptr);
    Variable_BuiltIn_Add("alarm", &GetAlarm, &SetAlarm);
    Variable_BuiltIn_MarkInstanceBoundary();
    Variable_BuiltIn_Add("score", &GetScore, &SetScore);
    Variable_BuiltIn_Add("room", &GetRoom, nullptr);
    Variable_BuiltIn_Add("argument_relative", nullptr, nullptr);
    Variable_BuiltIn_Add("argument", nullptr, nullptr);
    AddArgumentBuiltins(std::make_integer_sequence<int, kArgumentBuiltins>());
    Variable_BuiltIn_Add("argument_count", nullptr, nullptr);
}

// Gives programs a way to get an unset value onto the stack. The old content of the result is
// released before the kind is overwritten.
void ReturnUnset(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Free(&result);
    RValue_SetUnset(&result);
}

// A "ptr" that points at nothing the interpreter made: it must never be dereferenced.
void ReturnForeignPointer(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    constexpr uintptr_t kForeignAddress = 0x10;
    RValue_Free(&result);
    result = RValue_MakePtr(reinterpret_cast<void*>(kForeignAddress));
}

// Only records the requested name and reports success; the property itself stays on the struct.
// Tests read the names from deletedNames in their check step.
bool DeleteHook(KVObjectBase*, RValue* result, const char* name, bool)
{
    if (g_world != nullptr) {
        g_world->deletedNames.emplace_back(name);
    }
    *result = RValue_MakeBool(true);
    return true;
}

// The game strings: each a u32 length, the text and a zero, at offsets the string list gives.
struct GameStrings {
    std::vector<uint8_t> image;
    // Each offset points at the length field of a string, not at its first character.
    std::vector<uint32_t> offsets;

    // The stored length leaves out the terminating zero, though the zero is copied too. "hello" at
    // offset 0 takes 4 + 5 + 1 = 10 bytes, so the empty string starts at 10, takes 5, and "hp"
    // starts at 15.
    void Add(const char* text)
    {
        offsets.push_back(static_cast<uint32_t>(image.size()));
        const auto length = static_cast<uint32_t>(std::strlen(text));
        const auto* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
        image.insert(image.end(), lengthBytes, lengthBytes + sizeof length);
        image.insert(image.end(), text, text + length + 1);
    }
};

// Built once and kept for the whole process. BuildWorld hands out raw pointers into both vectors,
// so nothing may be added while a world is up.
GameStrings& Strings()
{
    static GameStrings strings = [] {
        GameStrings made;
        made.Add("hello");
        made.Add("");
        made.Add("hp");
        return made;
    }();
    return strings;
}

const char* const kWatchStrings[] = {"watch", ""};

CInstance* AddInstance(CRoom* room, float x, int32_t id, int32_t objectIndex)
{
    auto* instance = new CInstance(x, 0, id, objectIndex, true);
    room->AddInstance(instance);
    return instance;
}

// The parent has to be defined first, because its index and its pointer are both copied into the
// child.
void AddObject(int32_t index, const char* name, CObject* parent)
{
    auto* object = new CObject(index);
    object->SetName(name);
    if (parent != nullptr) {
        object->parentIndex = parent->objectIndex;
        object->parent = parent;
    }
    Object_AddDefinition(object);
}

void SetNumber(KVObjectBase* object, const char* name, double value)
{
    RValue number = RValue_MakeReal(value);
    RValue_SetIndexed(object->GetOrCreateVarById(StackWorld::Id(name)), &number, object, ARRAY_NO_INDEX);
}

// The root and the id table entry go first, so that neither is left pointing at freed memory.
void DeleteInstance(CInstance* instance)
{
    GC_RemoveRoot(instance);
    InstanceIdTable_Remove(instance->id);
    delete instance;
}

}  // namespace

// User names win over built-in names. The expectation does not stop the test, so after a failed
// lookup the caller carries on with a negative id.
int32_t StackWorld::Id(const char* name)
{
    int32_t id = Code_Variable_Find(name);
    if (id < 0) {
        id = Variable_BuiltIn_Find(name);
    }
    EXPECT_GE(id, 0) << "no variable named " << name;
    return id;
}

RValue* StackWorld::Var(KVObjectBase* object, const char* name)
{
    return object->FindVar(Id(name));
}

RValue* StackWorld::Global(const char* name)
{
    return g_pGlobalObject->FindVar(Id(name));
}

KVObjectBase* StackWorld::NewStruct()
{
    KVObjectBase* object = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    objects.push_back(object);
    return object;
}

// The kind is part of the text, so an int32 5 and an int64 5 never compare equal. Seventeen digits
// are enough to tell any two different doubles apart, which is why 0.1 prints as
// 0.10000000000000001. A null array pointer shows as length -1.
std::string Describe(const RValue& value)
{
    char text[64];
    switch (value.Kind()) {
    case KIND_NUMBER:
        std::snprintf(text, sizeof text, "number %.17g", value.real);
        return text;
    case KIND_STRING: {
        const char* chars = value.str != nullptr ? value.str->text : nullptr;
        return chars != nullptr ? std::string("string '") + chars + "'" : "string <null>";
    }
    case KIND_ARRAY:
        return "array[" + std::to_string(value.arr != nullptr ? value.arr->length : -1) + "]";
    case KIND_INT32:
        return "int32 " + std::to_string(value.i32);
    case KIND_INT64:
        return "int64 " + std::to_string(value.i64);
    case KIND_BOOL:
        return value.real != 0.0 ? "bool 1" : "bool 0";
    case KIND_UNDEFINED:
        return "undefined";
    case KIND_UNSET:
        return "unset";
    case KIND_OBJECT:
        return "object";
    case KIND_PTR:
        return "ptr";
    case KIND_NULL:
        return "null";
    default:
        return "kind " + std::to_string(value.Kind());
    }
}

// Copies the text up to each brace, then the id in place of the braces and the name. With hp as
// the first user name, id 100000, {hp} becomes 100000 and {hex:hp} becomes 0x186a0. Text without
// braces comes back unchanged.
std::string ExpandNames(const std::string& text)
{
    std::string out;
    size_t position = 0;
    while (position < text.size()) {
        const size_t open = text.find('{', position);
        if (open == std::string::npos) {
            break;
        }
        const size_t close = text.find('}', open);
        out.append(text, position, open - position);
        std::string name = text.substr(open + 1, close - open - 1);
        const bool hex = name.rfind("hex:", 0) == 0;
        const int32_t id = StackWorld::Id(hex ? name.c_str() + 4 : name.c_str());
        char number[32];
        std::snprintf(number, sizeof number, hex ? "0x%x" : "%d", id);
        out += number;
        position = close + 1;
    }
    out.append(text, position, std::string::npos);
    return out;
}

void StackInstructionTest::SetUp()
{
    InterpreterTest::SetUp();
    // The comma expression in a static initializer makes the registrations happen once per
    // process, although SetUp runs for every test.
    static const bool registered = (RegisterBuiltinVariables(), Function_Add("vm_test_unset", &ReturnUnset, 0),
                                    Function_Add("vm_test_foreign_ptr", &ReturnForeignPointer, 0), true);
    (void)registered;
    // The test handlers stand in for the other families; this family runs for real.
    VM_RegisterStackInstructions();
}

void StackInstructionTest::TearDown()
{
    InterpreterTest::TearDown();
}

// The variable names are registered first, since every later StackWorld::Id call depends on them.
// Objects follow before their instances, and S before A.obj refers to it.
void StackInstructionTest::BuildWorld()
{
    world = new StackWorld();
    g_world = world;
    Code_Variable_Init(0, 0);
    for (int i = 0; kStackTestNames[i] != nullptr; ++i) {
        Code_Variable_FindOrAdd(nullptr, kStackTestNames[i]);
    }
    Variable_Global_Init();
    Variable_SetGlobalFlag(StackWorld::Id("gflag"), true);

    world->room = world->testRoom.Open();
    AddObject(0, "obj_base", nullptr);
    AddObject(1, "obj_kid", Object_Find(0));
    AddObject(2, "obj_alone", nullptr);
    world->a = AddInstance(world->room, 1, kInstanceA, 0);
    world->b = AddInstance(world->room, 2, kInstanceB, 1);
    world->c = AddInstance(world->room, 3, kInstanceC, 1);
    SetNumber(world->a, "hp", 10);
    SetNumber(world->b, "hp", 20);
    SetNumber(world->c, "hp", 30);
    RValue* array = world->a->GetOrCreateVarById(StackWorld::Id("arr"));
    for (int32_t i = 0; i < 3; ++i) {
        // Element i holds 10 * (i + 1), so indexes 0, 1 and 2 give 10, 20 and 30.
        RValue element = RValue_MakeReal(10.0 * (i + 1));
        RValue_SetIndexed(array, &element, world->a, i);
    }
    world->s = world->NewStruct();
    world->s->className = "Thing";
    world->s->deleteProperty = &DeleteHook;
    SetNumber(world->s, "hp", 99);
    RValue_SetObject(world->a->GetOrCreateVarById(StackWorld::Id("obj")), world->s);

    g_pGlobalObject = KVObjectBase_Create(16, KIND_UNSET, OBJECT_KIND_STRUCT);
    // Rooted so that a collection during the run cannot take the global object; DestroyWorld
    // removes the root before freeing it.
    GC_AddRoot(g_pGlobalObject);
    RValue number = RValue_MakeReal(5);
    Variable_SetGlobal(StackWorld::Id("gscore"), ARRAY_NO_INDEX, &number);
    number = RValue_MakeReal(7);
    Variable_SetGlobal(StackWorld::Id("gflag"), ARRAY_NO_INDEX, &number);

    GameStrings& strings = Strings();
    GameData_SetImage(strings.image.data(), static_cast<uint32_t>(strings.image.size()));
    GameData_SetStrings(strings.offsets.data(), static_cast<uint32_t>(strings.offsets.size()));
    VM_SetWatchStrings(kWatchStrings, 2);
    g_StackTestScore = 8;
    // These process-wide values could still hold what an earlier test left, so each run starts
    // from known ones.
    g_VMIgnoreBadReferences = false;
    g_VariableRefusedWrites = 0;
    g_VariableRefusalReason = "No error";
}

void StackInstructionTest::DestroyWorld()
{
    for (CInstance* instance : {world->a, world->b, world->c}) {
        DeleteInstance(instance);
    }
    world->testRoom.Close();
    world->room = nullptr;
    GC_RemoveRoot(g_pGlobalObject);
    GC_FreeObject(g_pGlobalObject, false);
    g_pGlobalObject = nullptr;
    // Includes S, which NewStruct put in this list, so tests must not free structs they got from
    // there.
    for (KVObjectBase* object : world->objects) {
        GC_FreeObject(object, false);
    }
    Variable_Global_Release();
    GameData_SetStrings(nullptr, 0);
    GameData_SetImage(nullptr, 0);
    VM_SetWatchStrings(nullptr, 0);
    g_VMIgnoreBadReferences = false;
    g_VariableRefusedWrites = 0;
    g_VariableRefusalReason = "No error";
    // The current self may still be A or S, both gone by now.
    VM_SetCurrentSelf(nullptr);
    g_world = nullptr;
    delete world;
    world = nullptr;
}

RunOutcome StackInstructionTest::RunInWorld(const std::string& program, Loop loop, const RunOptions& options,
                                            const std::function<void(StackWorld&)>& before,
                                            const std::function<void(StackWorld&)>& check)
{
    BuildWorld();
    RunOutcome outcome;
    {
        // The inner scope destroys the code and the error capture while the world they worked on
        // still exists.
        Assembler assembler;
        const bool assembled = assembler.Assemble(ExpandNames(program));
        EXPECT_TRUE(assembled) << assembler.Error();
        std::unique_ptr<CCode> code(assembler.MakeCode("stack_test", options.locals));
        if (before) {
            // Runs before the capture starts, so its errors are not part of the outcome, and
            // before the execute call reads world->locals.
            before(*world);
        }
        ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
        // The debugger flag picks the loop: connected gives the decoding loop, not connected the
        // threaded one. It is switched off again right after the run.
        Debug_SetConnected(loop == Loop::Decode);
        // A program that leaves nothing on the stack keeps this marker, which Describe prints as
        // kUntouched.
        RValue result = RValue_MakeReal(kResultMarker);
        KVObjectBase* self = options.selfIsStruct ? world->s : world->a;
        VM_Execute(code.get(), self, world->b, &result, world->locals, static_cast<int32_t>(options.arguments.size()),
                   options.arguments.empty() ? nullptr : options.arguments.data());
        Debug_SetConnected(false);
        // Described before it is freed, since the text is read out of the value itself.
        outcome.result = Describe(result);
        RValue_Free(&result);
        for (const std::string& error : capture.Errors()) {
            outcome.errors += (outcome.errors.empty() ? "" : " | ") + error;
        }
        if (check) {
            // The world is still whole here, but the result has already been released.
            check(*world);
        }
    }
    DestroyWorld();
    return outcome;
}

RunOutcome StackInstructionTest::RunBoth(const std::string& program, const RunOptions& options,
                                         const std::function<void(StackWorld&)>& before,
                                         const std::function<void(StackWorld&)>& check)
{
    // Both callbacks run twice, each time on a new world, so anything a lambda captures by
    // reference sees both runs.
    const RunOutcome threaded = RunInWorld(program, Loop::Threaded, options, before, check);
    const RunOutcome decode = RunInWorld(program, Loop::Decode, options, before, check);
    EXPECT_EQ(threaded.result, decode.result) << program;
    EXPECT_EQ(threaded.errors, decode.errors) << program;
    return threaded;
}

void StackInstructionTest::RunCases(const StackCase* cases, size_t count, const RunOptions& options)
{
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        const RunOutcome outcome = RunBoth(cases[i].program, options);
        EXPECT_EQ(outcome.result, cases[i].result);
        // Expanded after RunBoth because the names are registered during the run. DestroyWorld
        // leaves the name tables alone, so the ids can still be looked up.
        EXPECT_EQ(outcome.errors, ExpandNames(cases[i].errors));
    }
}
