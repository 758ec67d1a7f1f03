// A player's rollback input struct: the record's fields decoded, then the mock fields from the devices.
#include "multiplayer/PlayerInput.h"

#include "Files/Code/Script.h"
#include "Files/IO/CGamepad.h"
#include "Files/IO/IO_Main.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/InputSources.h"

#include <set>
#include <string>

namespace {

// The same device number as the record's sampling uses, so mock and recorded fields look at one
// mouse.
constexpr int kMockMouseDevice = 0;

// Writes the player's fields; a name keeps the first nonzero value it received.
class FieldWriter {
public:
    // The struct is borrowed, not owned, and one writer must serve the whole definition, because
    // the names already settled live in it.
    explicit FieldWriter(KVObjectBase* target) : m_target(target) {}

    // A zero is still written, so the member exists even when no code is active, but it does not
    // settle the name. Two keys named "left" reading 0 then 1 give 1, and so do 1 then 0.
    // "_pressed" and "_released" are names of their own and settle separately.
    void Set(const std::string& name, float value)
    {
        if (m_nonzero.count(name) != 0) {
            return;
        }
        m_target->AddReal(name.c_str(), value);
        if (value != 0.0f) {
            m_nonzero.insert(name);
        }
    }

private:
    KVObjectBase* m_target;
    std::set<std::string> m_nonzero;
};

// One field of the record, decoded in single precision.
void Decode(FieldWriter& writer, const InputDefinitionEntry& entry, const InputBuffer& current,
            const InputBuffer& previous, int32_t offset, int32_t width)
{
    const uint32_t value = InputRecord_ReadField(current, offset, width);
    switch (RollbackInput_FieldKind(entry.code)) {
        case InputFieldKind::RoomMouse:
            // The cast through int32_t brings back the sign of a position left of or above the
            // room's origin; converting the unsigned value directly would give a huge number.
            writer.Set(entry.name, static_cast<float>(static_cast<int32_t>(value)));
            return;
        case InputFieldKind::WindowMouse:
            writer.Set(entry.name, static_cast<float>(value));
            return;
        case InputFieldKind::PadAnalogue:
            writer.Set(entry.name, static_cast<float>(value) / 250.0f);
            return;
        case InputFieldKind::PadAxis:
            // Undoes the shift made when sampling: 0 gives -1, 250 gives 0 and 500 gives 1. A
            // centred axis is therefore exactly 0 and leaves its name open to a later code.
            writer.Set(entry.name, static_cast<float>(value) / 500.0f * 2.0f - 1.0f);
            return;
        default:
            break;
    }
    const bool down = value != 0;
    // Edges are worked out from the two records and not from the devices, so the same pair of
    // records gives the same answer each time. Before 0 and now 1 is a press, before 1 and now 0 a
    // release, and equal values are neither.
    const bool before = InputRecord_ReadField(previous, offset, width) != 0;
    writer.Set(entry.name, down ? 1.0f : 0.0f);
    writer.Set(entry.name + "_pressed", down && !before ? 1.0f : 0.0f);
    writer.Set(entry.name + "_released", !down && before ? 1.0f : 0.0f);
}

// Writes straight to the struct without the first-nonzero rule of FieldWriter, so a mock's 0 also
// replaces a recorded 1.
void SetHeld(KVObjectBase* target, const std::string& name, bool down, bool pressed, bool released)
{
    target->AddReal(name.c_str(), down ? 1.0 : 0.0);
    target->AddReal((name + "_pressed").c_str(), pressed ? 1.0 : 0.0);
    target->AddReal((name + "_released").c_str(), released ? 1.0 : 0.0);
}

// One mock entry straight from the devices, replacing what the record gave. Gamepad entries give
// nothing without a gamepad.
void ReadMock(KVObjectBase* target, const InputDefinitionEntry& entry)
{
    const CGamepad* pad = RollbackInput_Pad();
    const int32_t code = entry.code;
    switch (RollbackInput_FieldKind(code)) {
        case InputFieldKind::MouseButton:
            SetHeld(target, entry.name, IO_MouseButtonDown(code, kMockMouseDevice),
                    IO_MouseButtonPressed(code, kMockMouseDevice), IO_MouseButtonReleased(code, kMockMouseDevice));
            return;
        case InputFieldKind::PadButton:
            // Without a pad the value decoded from the record stays in the struct.
            if (pad != nullptr) {
                const int32_t button = RollbackInput_PadButton(code);
                SetHeld(target, entry.name, pad->ButtonDown(button), pad->ButtonPressed(button),
                        pad->ButtonReleased(button));
            }
            return;
        case InputFieldKind::PadAnalogue:
            if (pad != nullptr) {
                // The device value is used as it is, without the steps of 1/250 that a recorded
                // field has.
                target->AddReal(entry.name.c_str(), pad->GetButtonValue(RollbackInput_PadButton(code)));
            }
            return;
        case InputFieldKind::PadAxis:
            if (pad != nullptr) {
                target->AddReal(entry.name.c_str(), pad->GetAxisValue(RollbackInput_PadAxis(code)));
            }
            return;
        case InputFieldKind::RoomMouse:
            target->AddReal(entry.name.c_str(),
                            code == ROLLBACK_INPUT_ROOM_X ? RollbackInput_RoomMouseX() : RollbackInput_RoomMouseY());
            return;
        case InputFieldKind::WindowMouse:
            target->AddReal(entry.name.c_str(), code == ROLLBACK_INPUT_WINDOW_X ? RollbackInput_WindowMouseX()
                                                                                : RollbackInput_WindowMouseY());
            return;
        case InputFieldKind::Wheel:
        case InputFieldKind::Key:
            break;
    }
    SetHeld(target, entry.name, IO_KeyDown(code), IO_KeyPressed(code), IO_KeyReleased(code));
}

}  // namespace

void RollbackInput_GetPlayerInput(RValue& result, int32_t playerId, bool withMocks)
{
    // The struct is made before the player is checked, so a script that passes a bad number still
    // gets a struct back, with no members.
    KVObjectBase* target = Script_ReturnNewStruct(result);
    const InputBuffer* current = RollbackInput_GetPlayerRecord(playerId, false);
    const InputBuffer* previous = RollbackInput_GetPlayerRecord(playerId, true);
    if (current == nullptr || previous == nullptr) {
        VM_Error("Input player_id %d is out of range.", playerId);
        return;
    }
    if (target == nullptr) {
        return;
    }
    FieldWriter writer(target);
    int32_t offset = 0;
    // The offset is the sum of the widths before an entry, as in RollbackInput_BuildLocalInput.
    // Nothing in the record itself marks where a field begins.
    for (const InputDefinitionEntry& entry : RollbackInput_GetDefinition()) {
        const int32_t width = RollbackInput_FieldWidth(entry.code);
        Decode(writer, entry, *current, *previous, offset, width);
        offset += width;
    }
    const auto* mocks = withMocks ? RollbackInput_GetMockDefinition(playerId) : nullptr;
    if (mocks != nullptr) {
        // Mocks come after the decoding because they are meant to override it; run earlier, they
        // would be overwritten by the record's fields.
        for (const InputDefinitionEntry& entry : *mocks) {
            ReadMock(target, entry);
        }
    }
}
