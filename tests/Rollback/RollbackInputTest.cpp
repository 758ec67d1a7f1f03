// The fixture of the rollback input tests.
#include "RollbackInputTest.h"

#include "GamepadEvents.h"
#include "GamepadFakes.h"

#include "Files/IO/GamepadXInput.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputDevices.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/PlayerInput.h"

#include <cmath>
#include <cstring>
#include <limits>

// Runs the rollback input code against fake XInput and DirectInput devices, from clean
// definitions, records and IO state. A test makes definition structs, calls StartPads if it needs
// gamepads, and moves on with NextFrame. BuildAndApply then feeds the local input back as the
// synchronized input, and PlayerInput and Field read the result. Structs and inputs handed out are
// held in m_held until TearDown frees them.
void RollbackInputTest::SetUp()
{
    RollbackInput_ResetDefinitionsForTests();
    RollbackInput_ResetRecordsForTests();
    IO_ResetForTest();
    IO_Init();
    IO_Update();
    FakeXInput_Reset();
    FakeDInput_Reset();
    Gamepad_SetXInputLoader(&FakeXInput_Loader);
    DInput_SetCreator(&FakeDInput_Create);
}

void RollbackInputTest::TearDown()
{
    // Shut down while the fake loaders are still installed, and only if StartPads ran; events
    // still queued are then thrown away.
    if (m_padsStarted) {
        Gamepad_Shutdown();
        m_padsStarted = false;
    }
    TakeGamepadEvents();
    Gamepad_SetXInputLoader(nullptr);
    DInput_SetCreator(nullptr);
    for (RValue& value : m_held) {
        RValue_Free(&value);
    }
    m_held.clear();
    RollbackInput_ResetRecordsForTests();
    RollbackInput_ResetDefinitionsForTests();
    IO_ResetForTest();
}

KVObjectBase* RollbackInputTest::Struct(const std::vector<DefinitionField>& fields)
{
    m_held.push_back(RValue_MakeUndefined());
    KVObjectBase* object = Struct_Create(&m_held.back());
    for (const DefinitionField& field : fields) {
        // A single code such as {65} becomes a plain number unless asArray is set. Several codes,
        // or none, become an array.
        if (!field.asArray && field.codes.size() == 1) {
            object->AddReal(field.name.c_str(), field.codes[0]);
            continue;
        }
        RValue array = RValue_MakeUndefined();
        Script_ReturnNewArray(array, static_cast<int32_t>(field.codes.size()));
        for (double code : field.codes) {
            const RValue element = RValue_MakeReal(code);
            Script_ArrayPush(array, element);
        }
        object->AddValue(field.name.c_str(), &array);
        RValue_Free(&array);
    }
    return object;
}

// Takes over the value: it is released here once added, so the caller must not free it again.
KVObjectBase* RollbackInputTest::StructWith(const char* name, RValue value)
{
    m_held.push_back(RValue_MakeUndefined());
    KVObjectBase* object = Struct_Create(&m_held.back());
    object->AddValue(name, &value);
    RValue_Free(&value);
    return object;
}

void RollbackInputTest::StartPads(bool padPlugged)
{
    // The fake pad's state must be set before Gamepad_Init and the first update look for devices.
    // The events of that update are dropped, so a test sees only later ones.
    g_FakeXInput[0].plugged = padPlugged;
    Gamepad_CreateDeviceSlots();
    Gamepad_Init();
    m_padsStarted = true;
    Gamepad_Update();
    TakeGamepadEvents();
}

void RollbackInputTest::NextFrame()
{
    // The input update polls the gamepads too.
    IO_Update();
}

std::vector<uint8_t> RollbackInputTest::BuildAndApply()
{
    const InputBuffer& local = RollbackInput_BuildLocalInput();
    // Copied out before the input is applied, so the caller gets the bytes exactly as built.
    std::vector<uint8_t> bytes(local.data, local.data + local.size);
    InputBuffer& block = RollbackInput_GetSyncBuffer();
    // The input is copied to the start of the block only if it fits and is not empty; the apply
    // step runs either way.
    if (block.size >= local.size && local.size > 0) {
        std::memcpy(block.data, local.data, local.size);
    }
    RollbackInput_ApplySynchronized();
    return bytes;
}

KVObjectBase* RollbackInputTest::PlayerInput(int32_t player, bool withMocks)
{
    m_held.push_back(RValue_MakeUndefined());
    RollbackInput_GetPlayerInput(m_held.back(), player, withMocks);
    // Null when the call gave no struct, which Field accepts and turns into NaN.
    return m_held.back().Kind() == KIND_OBJECT ? m_held.back().obj : nullptr;
}

double RollbackInputTest::Field(KVObjectBase* input, const char* name)
{
    const RValue* value = input != nullptr ? input->FindVarByName(name) : nullptr;
    if (value == nullptr || value->Kind() == KIND_UNSET) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return RValue_AsReal(value);
}
