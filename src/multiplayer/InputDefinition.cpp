// The rollback input definition: field kinds and widths, reading definitions from structs, the default keys.
#include "multiplayer/InputDefinition.h"

#include "Files/Builtins/VariableBuiltins.h"
#include "Files/Code/Script.h"
#include "Platform/Console.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>

namespace {

// The widths of the scaled fields: the bit counts of their ranges.
constexpr int32_t kAnalogueBits = std::bit_width(static_cast<uint32_t>(ROLLBACK_INPUT_ANALOGUE_RANGE));
// An axis value runs to 500, which lies between 256 and 511 and so takes 9 bits.
constexpr int32_t kAxisBits = std::bit_width(static_cast<uint32_t>(ROLLBACK_INPUT_AXIS_RANGE));
// 16000 lies between 8192 and 16383, hence 14 bits.
constexpr int32_t kWindowBits = std::bit_width(static_cast<uint32_t>(ROLLBACK_INPUT_WINDOW_RANGE));
// Room positions are signed and unscaled, so they keep the full width of an int32.
constexpr int32_t kRoomBits = 32;
// Pins the widths, since changing a range in the header could otherwise silently change the size
// of the input record.
static_assert(kAnalogueBits == 8 && kAxisBits == 9 && kWindowBits == 14, "the fields' widths");

// The keys of a game that defines no input: one bit each.
const InputDefinitionEntry kDefaultDefinition[] = {
    {"w", 87},   {"a", 65},  {"s", 83},      {"d", 68},    {"z", 90},    {"x", 88},
    {"c", 67},   {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39},
};

// Shared by both refusals in DefinitionReader::Read; the single placeholder takes the variable's
// name.
constexpr const char* kLabelError = "Input definition with label %s is not a real value or array of reals.";

// Everything the getters report. The size covers the entries alone, and mock lists never count
// towards it.
struct DefinitionState {
    std::vector<InputDefinitionEntry> entries;
    int32_t inputSize = 0;
    std::map<int32_t, std::vector<InputDefinitionEntry>> mocks;
};

DefinitionState g_Definition;

// Installs entries as the definition, sorted by code, with the record size their widths give.
void Install(std::vector<InputDefinitionEntry> entries)
{
    // Sorting by code makes the field order independent of the order in which the struct lists its
    // variables.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const InputDefinitionEntry& a, const InputDefinitionEntry& b) { return a.code < b.code; });
    int32_t bits = 0;
    for (const InputDefinitionEntry& entry : entries) {
        bits += RollbackInput_FieldWidth(entry.code);
    }
    g_Definition.entries = std::move(entries);
    // Rounds up to whole bytes: the twelve default keys need 12 bits, and (12 + 7) / 8 gives 2
    // bytes.
    g_Definition.inputSize = (bits + 7) / 8;
}

bool IsNumber(const RValue& value)
{
    return value.KindIn(KIND_MASK_NUMERIC);
}

// The struct's variables as scripts see them, in the struct's own order.
std::vector<std::pair<std::string, const RValue*>> VariablesOf(KVObjectBase* object)
{
    // The value pointers lead into the struct itself, so the list is good only while the struct's
    // variables stay unchanged.
    std::vector<std::pair<std::string, const RValue*>> variables;
    if (object == nullptr || object->variables == nullptr) {
        return variables;
    }
    for (auto& entry : *object->variables) {
        // The statics marker and unset variables are left out, so a struct holding nothing else
        // counts as empty, just as a null one does.
        if (entry.key != VARIABLE_STATICS_MARKER_ID && entry.value->Kind() != KIND_UNSET) {
            variables.emplace_back(Code_Variable_GetName(object, entry.key), entry.value);
        }
    }
    return variables;
}

// A definition being read: refused as a whole on a duplicate code or when it grows too large.
class DefinitionReader {
public:
    bool Push(const std::string& name, int32_t code)
    {
        // The set spans the whole definition, so a code is refused whether it repeats inside one
        // array or under two different names.
        if (!m_codes.insert(code).second) {
            VM_Error("Input definition contains constant %d twice which is not allowed.", code);
            return false;
        }
        m_bits += RollbackInput_FieldWidth(code);
        // Checked after adding the new field: reaching exactly 240 bits is accepted, and one more
        // key, making 241, refuses the definition.
        if (m_bits > ROLLBACK_INPUT_MAX_BITS) {
            VM_Error("Input definition needs %d bits or more, but an input record holds %d bits.", m_bits,
                     ROLLBACK_INPUT_MAX_BITS);
            return false;
        }
        ErrorConsole->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", name.c_str(), code,
                             m_bits);
        m_entries.push_back({name, code});
        return true;
    }

    // One variable: false when the whole definition is refused.
    bool Read(const std::string& name, const RValue& value)
    {
        if (IsNumber(value)) {
            return Push(name, RValue_ToInt32(&value));
        }
        if (value.Kind() != KIND_ARRAY || value.arr == nullptr) {
            VM_Error(kLabelError, name.c_str());
            // True here means "carry on": the unusable variable adds no entry, but the rest of the
            // struct is still read.
            return true;
        }
        for (int32_t i = 0; i < RefArray_Length(value.arr); ++i) {
            const RValue& element = *RefArray_ElementAt(value.arr, i);
            if (!IsNumber(element)) {
                VM_Error(kLabelError, name.c_str());
                continue;
            }
            // Every number of the array becomes an entry of its own under the same name, which is
            // how one input gets several codes.
            if (!Push(name, RValue_ToInt32(&element))) {
                return false;
            }
        }
        return true;
    }

    // The reader touches the installed definition only here, so abandoning it earlier leaves the
    // old one in force. The entries are moved out, so commit once.
    void Commit() { Install(std::move(m_entries)); }

private:
    std::vector<InputDefinitionEntry> m_entries;
    std::set<int32_t> m_codes;
    int32_t m_bits = 0;
};

}  // namespace

// Codes outside the listed ranges, negative ones included, end up as keys.
InputFieldKind RollbackInput_FieldKind(int32_t code)
{
    if (code >= ROLLBACK_INPUT_MOUSE_FIRST && code <= ROLLBACK_INPUT_MOUSE_LAST) {
        return InputFieldKind::MouseButton;
    }
    // Must come before the pad range: the triggers, 32775 and 32776, lie inside 32769 to 32784 and
    // would otherwise be taken for one-bit buttons.
    if (code == ROLLBACK_INPUT_TRIGGER_LEFT || code == ROLLBACK_INPUT_TRIGGER_RIGHT) {
        return InputFieldKind::PadAnalogue;
    }
    if (code >= ROLLBACK_INPUT_PAD_FIRST && code <= ROLLBACK_INPUT_PAD_LAST_BUTTON) {
        return InputFieldKind::PadButton;
    }
    if (code >= ROLLBACK_INPUT_AXIS_FIRST && code <= ROLLBACK_INPUT_AXIS_LAST) {
        return InputFieldKind::PadAxis;
    }
    if (code == ROLLBACK_INPUT_ROOM_X || code == ROLLBACK_INPUT_ROOM_Y) {
        return InputFieldKind::RoomMouse;
    }
    if (code == ROLLBACK_INPUT_WINDOW_X || code == ROLLBACK_INPUT_WINDOW_Y) {
        return InputFieldKind::WindowMouse;
    }
    if (code == ROLLBACK_INPUT_WHEEL_UP || code == ROLLBACK_INPUT_WHEEL_DOWN) {
        return InputFieldKind::Wheel;
    }
    return InputFieldKind::Key;
}

int32_t RollbackInput_FieldWidth(int32_t code)
{
    switch (RollbackInput_FieldKind(code)) {
        case InputFieldKind::PadAnalogue:
            return kAnalogueBits;
        case InputFieldKind::PadAxis:
            return kAxisBits;
        case InputFieldKind::RoomMouse:
            return kRoomBits;
        case InputFieldKind::WindowMouse:
            return kWindowBits;
        // Mouse buttons, pad buttons, the wheel and keys are plain on/off states.
        default:
            return 1;
    }
}

void RollbackInput_Define(KVObjectBase* definition)
{
    const auto variables = VariablesOf(definition);
    if (variables.empty()) {
        VM_Error("Empty input definition.");
        return;
    }
    DefinitionReader reader;
    for (const auto& [name, value] : variables) {
        if (!reader.Read(name, *value)) {
            // Leaving before Commit keeps the previous definition and its record size whole.
            return;
        }
    }
    reader.Commit();
}

void RollbackInput_DefineMock(int32_t playerId, KVObjectBase* definition)
{
    const auto variables = VariablesOf(definition);
    if (variables.empty()) {
        VM_Error("Empty mock input definition for player_id %d.", playerId);
        return;
    }
    std::vector<InputDefinitionEntry> entries;
    for (const auto& [name, value] : variables) {
        if (!IsNumber(*value)) {
            VM_Error("Mock definition contains non-real value.");
        }
        const int32_t code = RValue_ToInt32(value);
        ErrorConsole->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", name.c_str(),
                             code, playerId);
        entries.push_back({name, code});
    }
    // Replaces the player's earlier list entirely. Unlike the main definition, mock entries are
    // neither sorted nor checked for duplicates or total width.
    g_Definition.mocks[playerId] = std::move(entries);
}

void RollbackInput_UseDefaultDefinition()
{
    // A definition the game has already installed wins, so calling this again or after
    // RollbackInput_Define changes nothing.
    if (!g_Definition.entries.empty()) {
        return;
    }
    Install(std::vector<InputDefinitionEntry>(std::begin(kDefaultDefinition), std::end(kDefaultDefinition)));
}

// The reference stays valid, but a later install swaps the contents, so don't hold on to iterators
// or entries across one.
const std::vector<InputDefinitionEntry>& RollbackInput_GetDefinition()
{
    return g_Definition.entries;
}

int32_t RollbackInput_GetInputSize()
{
    return g_Definition.inputSize;
}

// The pointer stays usable until the mocks are cleared or reset; redefining the same player
// changes the list it points to.
const std::vector<InputDefinitionEntry>* RollbackInput_GetMockDefinition(int32_t playerId)
{
    const auto found = g_Definition.mocks.find(playerId);
    return found != g_Definition.mocks.end() ? &found->second : nullptr;
}

void RollbackInput_ClearMockDefinitions()
{
    g_Definition.mocks.clear();
}

void RollbackInput_ResetDefinitionsForTests()
{
    g_Definition = DefinitionState{};
}
