// Shared set-up of the call, control-flow and with tests: value and observation built-ins and a fixture.
#pragma once

#include "Harness/TestRoom.h"
#include "VM/VMTestSupport.h"

#include <string>
#include <vector>

class CInstance;
class CObject;
class CRoom;
class CScriptRef;

// What one observing built-in call saw.
struct CallObservation {
    KVObjectBase* self = nullptr;
    KVObjectBase* other = nullptr;
    int32_t argumentCount = 0;
    std::vector<RValue> arguments;  // copies without references (kinds and numbers only)
    std::string builtinName;
    std::string traceHead;  // name of the innermost stack-trace frame
    int32_t traceLine = 0;
    int32_t traceCount = 0;
    int32_t nestedCalls = 0;
    const void* nativeStack = nullptr;  // an address on the native stack of the call
};

// Values the code under test pushes with "vm_call_value(k)" (copied with references).
extern std::vector<RValue> g_callValues;
// One entry per call of "vm_call_observe"; it returns its first argument (or undefined).
extern std::vector<CallObservation> g_observations;

class CallFixture : public InterpreterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Index k of g_callValues, where code reads it with "push.i.i k / conv.i.v / call.i vm_call_value 1".
    int32_t AddValue(const RValue& value);
    int32_t AddObject(KVObjectBase* object);

    // Runs the block through the chosen loop with self and other; the result starts as kResultMarker.
    RValue RunAs(CCode* code, Loop loop, KVObjectBase* self, KVObjectBase* other, int32_t argumentCount = 0,
                 const RValue* arguments = nullptr);

    // A new plain struct.
    static KVObjectBase* NewStruct();
    // The method value of a built-in name or a function id (made by the method built-in).
    static RValue MethodOf(const char* builtinName);
    static RValue MethodOfIndex(int32_t index);
};

// A fixture with a current room and objects, for with-blocks and instance targets.
class RoomFixture : public CallFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    CObject* AddObjectDefinition(int32_t index, const char* name, CObject* parent = nullptr);
    // A new instance whose creation has begun, on its object's lists and in the room.
    CInstance* MakeInstance(int32_t objectIndex);

    TestRoom m_testRoom;
    CRoom* m_room = nullptr;  // the test room's room while a test runs
    int32_t m_nextId = 100001;
};

// The text that pushes g_callValues[k] as a value.
std::string PushValue(int32_t k);
