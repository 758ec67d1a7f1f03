// Shared set-up of the built-in variable tests.
#include "Variable/VariableTestSupport.h"

#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/Run/Run_Command.h"

// Gives the variable tests a table, an object, an instance and an error recorder on top of the
// dispatch fixture, and lets them read and write variables by name. A read goes from the name to
// an id and through the table's get function, while a write calls the entry's setter directly and
// then frees the value.
RValue Variable_TestNumber(double value)
{
    return RValue_MakeReal(value);
}

RValue Variable_TestString(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text);
    return value;
}

// The base fixture comes first because the object and the instance are made in it.
void VariableTest::SetUp()
{
    DispatchTest::SetUp();
    Variable_BuiltIn_Init();
    m_object = AddObject(0, "obj_thing");
    m_self = MakeInstance(10, 20, 0);
    m_errors = new ScriptErrorCapture(ScriptErrorCapture::kRecord);
}

// Undoes SetUp in reverse: the recorder goes before the base fixture is taken down.
void VariableTest::TearDown()
{
    delete m_errors;
    m_errors = nullptr;
    DispatchTest::TearDown();
}

RValue VariableTest::Get(const char* name, CInstance* self, int32_t index, bool* ok)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    // Starts unset so that a getter that fails without writing leaves a defined value to return.
    RValue out = RValue_MakeUnset();
    const bool success = Variable_BuiltIn_Get(self, id, index, &out);
    if (ok != nullptr) {
        *ok = success;
    }
    return out;
}

// Does not ask whether the getter succeeded; the kind check alone guards the read of the real
// member.
double VariableTest::GetReal(const char* name, CInstance* self, int32_t index)
{
    RValue out = Get(name, self, index);
    EXPECT_EQ(out.Kind(), KIND_NUMBER) << name;
    return out.real;
}

bool VariableTest::Set(const char* name, CInstance* self, RValue value, int32_t index)
{
    const BuiltinVariable* entry = Variable_BuiltIn_Get(Variable_BuiltIn_Find(name));
    EXPECT_NE(entry, nullptr) << name;
    EXPECT_NE(entry != nullptr ? entry->setter : nullptr, nullptr) << name << " is read-only";
    // An unknown or read-only name fails the test and gives false instead of calling through a
    // null pointer.
    const bool result = entry != nullptr && entry->setter != nullptr && entry->setter(self, index, &value);
    // Runs on failure too. The value belongs to this call, so a caller must not use a string it
    // passed in afterwards.
    RValue_Free(&value);
    return result;
}

bool VariableTest::SetReal(const char* name, CInstance* self, double value, int32_t index)
{
    return Set(name, self, Variable_TestNumber(value), index);
}

// The globals are made once the table and the instance exist, and TearDown frees them before those
// go.
void VariableGlobalsTest::SetUp()
{
    VariableTest::SetUp();
    Run_InitGlobals();
}

void VariableGlobalsTest::TearDown()
{
    Run_FreeGlobals();
    VariableTest::TearDown();
}
