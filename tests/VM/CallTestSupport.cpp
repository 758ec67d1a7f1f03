// Shared set-up of the call, control-flow and with tests.
#include "VM/CallTestSupport.h"

#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

#include <algorithm>

// Gives byte-code tests a way to feed values in and to see what a call saw. AddValue stores a copy
// in g_callValues, and the text from PushValue makes the code under test call ValueBuiltin, which
// hands that copy back. ObserveBuiltin appends a record of its caller, arguments and trace to
// g_observations. Both vectors are globals shared by the tests, so CallFixture empties them before
// and after each test. RoomFixture adds an open room on top.
std::vector<RValue> g_callValues;
std::vector<CallObservation> g_observations;

namespace {

// Without an argument k becomes the size of the list, so the range test fails and the result stays
// as it came in.
void ValueBuiltin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const auto k = argc > 0 ? static_cast<size_t>(args[0].real) : g_callValues.size();
    if (k < g_callValues.size()) {
        RValue_Set(&result, &g_callValues[k]);
    }
}

void ObserveBuiltin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallObservation seen;
    seen.self = Instance_AsObject(self);
    seen.other = Instance_AsObject(other);
    seen.argumentCount = argc;
    seen.arguments.assign(args, args + argc);
    seen.builtinName = RFunction_GetName();
    if (const StackTraceFrame* head = StackTrace_GetHead()) {
        seen.traceHead = head->name != nullptr ? head->name : "";
        seen.traceLine = head->line;
    }
    seen.traceCount = StackTrace_Count();
    // -1 marks a call seen with no current frame, which a real count of 0 could not show.
    seen.nestedCalls = g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->nestedCalls : -1;
    // Only the address of this local matters: it can be compared between calls, but not read
    // through once the call has returned.
    int marker = 0;
    seen.nativeStack = &marker;
    g_observations.push_back(seen);
    if (argc > 0) {
        RValue_Set(&result, &args[0]);
    }
}

void Register()
{
    Math_RegisterFunctions();
    Function_Add("vm_call_value", &ValueBuiltin, 1);
    Function_Add("vm_call_observe", &ObserveBuiltin, FUNCTION_ANY_ARGUMENTS);
}

}  // namespace

std::string PushValue(int32_t k)
{
    return "push.i.i " + std::to_string(k) + "\nconv.i.v\ncall.i vm_call_value 1\n";
}

void CallFixture::SetUp()
{
    InterpreterTest::SetUp();
    // The function-local static makes registration run at the first set-up in the process and be
    // skipped at later ones.
    static const bool registered = (Register(), true);
    (void)registered;
    g_callValues.clear();
    g_observations.clear();
    g_VMMethodOtherIsCallerSelf = true;
    g_VMConstructionsInProgress = 0;
}

void CallFixture::TearDown()
{
    // The copies made by AddValue are released one by one before the list is emptied.
    for (RValue& value : g_callValues) {
        RValue_Free(&value);
    }
    g_callValues.clear();
    g_observations.clear();
    InterpreterTest::TearDown();
}

int32_t CallFixture::AddValue(const RValue& value)
{
    RValue copy = RValue_MakeUndefined();
    RValue_CopyInit(&copy, &value);
    g_callValues.push_back(copy);
    return static_cast<int32_t>(g_callValues.size() - 1);
}

int32_t CallFixture::AddObject(KVObjectBase* object)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, object);
    return AddValue(value);
}

RValue CallFixture::RunAs(CCode* code, Loop loop, KVObjectBase* self, KVObjectBase* other, int32_t argumentCount,
                          const RValue* arguments)
{
    // The debugger link picks the loop: connected means Decode. It is cleared after the run so
    // that later code is not affected.
    Debug_SetConnected(loop == Loop::Decode);
    RValue result = RValue_MakeReal(kResultMarker);
    VM_Execute(code, self, other, &result, nullptr, argumentCount, arguments);
    Debug_SetConnected(false);
    return result;
}

KVObjectBase* CallFixture::NewStruct()
{
    return KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
}

RValue CallFixture::MethodOf(const char* builtinName)
{
    int32_t index = -1;
    // A failed lookup is recorded but does not stop here, because the fatal gtest checks need a
    // function returning void.
    EXPECT_TRUE(Function_Find(builtinName, &index)) << builtinName;
    return MethodOfIndex(index);
}

RValue CallFixture::MethodOfIndex(int32_t index)
{
    RValue method = RValue_MakeUndefined();
    EXPECT_TRUE(Method_MakeForFunctionIndex(&method, index, nullptr, nullptr)) << index;
    return method;
}

void RoomFixture::SetUp()
{
    CallFixture::SetUp();
    m_room = m_testRoom.Open();
}

void RoomFixture::TearDown()
{
    m_testRoom.Close();
    m_room = nullptr;
    CallFixture::TearDown();
}

CObject* RoomFixture::AddObjectDefinition(int32_t index, const char* name, CObject* parent)
{
    auto* object = new CObject(index);
    object->SetName(name);
    if (parent != nullptr) {
        object->parentIndex = parent->objectIndex;
        object->parent = parent;
    }
    Object_AddDefinition(object);
    return object;
}

CInstance* RoomFixture::MakeInstance(int32_t objectIndex)
{
    // Ids count up from 100001, and gtest builds a new fixture per test, so each test starts there
    // again.
    auto* instance = new CInstance(0, 0, m_nextId++, objectIndex, true);
    instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    m_room->AddInstance(instance);
    m_testRoom.Own(instance);
    return instance;
}
