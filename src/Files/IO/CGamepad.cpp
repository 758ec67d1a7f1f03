// One gamepad slot's pad: value semantics (dead zone, threshold, half axes, edges) and its state changes.
#include "Files/IO/CGamepad.h"

#include "Files/IO/GamepadSlots.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The last revision given to any pad: revisions are unique across pads, so a pad made where a freed
// one was never shows a revision a back end kept for the old one.
uint64_t g_LastRevision = 0;

float SignOf(float v)
{
    return v >= 0.0f ? 1.0f : -1.0f;
}

// The half-axis rule: the positive half compares with -d, the negative half with -d too.
float HalfAxis(float v, float deadzone, bool negative)
{
    if (negative) {
        return v < -deadzone ? std::fabs(v) : 0.0f;
    }
    return v > -deadzone ? v : 0.0f;
}

// The old current values go into previous before the new ones overwrite them; the other order
// would make both arrays equal and lose every press or release edge. With null values the first
// copy still runs, so an edge seen after the last write ends. A non-null array must hold
// current.size() elements, as no length is passed.
template <typename T>
void CopyIn(std::vector<T>& current, std::vector<T>& previous, const T* values)
{
    SUPPORT_ASSERT(previous.size() == current.size());
    std::copy(current.begin(), current.end(), previous.begin());
    if (values != nullptr) {
        std::copy(values, values + current.size(), current.begin());
    }
}

// The longest prefix of text within limit bytes that ends on a UTF-8 character boundary.
size_t Utf8Prefix(const char* text, size_t limit)
{
    // When the text is too long, text[length] is the first byte left out. If it is a continuation
    // byte the cut falls inside a character, so the loop steps back to that character's lead byte.
    // With limit 4 and "abc" plus a two-byte character, the cut moves from 4 to 3 and the whole
    // character is dropped.
    size_t length = std::strlen(text);
    if (length <= limit) return length;
    length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

}  // namespace

CGamepad::CGamepad(int32_t buttonCount, int32_t axisCount)
    : buttonCount(buttonCount),
      axisCount(axisCount),
      prevButtons(static_cast<size_t>(buttonCount)),
      buttons(static_cast<size_t>(buttonCount)),
      axes(static_cast<size_t>(axisCount)),
      prevAxes(static_cast<size_t>(axisCount))
{
    SUPPORT_ASSERT(buttonCount >= 0 && axisCount >= 0);
}

CGamepad::~CGamepad()
{
    FreeOwnedMapping();
}

// Values inside the dead zone read 0 and the rest is stretched so that full deflection still gives
// 1. With a dead zone of 0.2, a raw -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5.
float CGamepad::GetAxisValue(int32_t index) const
{
    if (index < 0) return 0.0f;
    const float s = (index & GAMEPAD_AXIS_INVERTED) != 0 ? -1.0f : 1.0f;
    // The flag has to go before the range checks, or an inverted axis would look like an index
    // beyond axisCount.
    index &= ~GAMEPAD_AXIS_INVERTED;
    // With this bit set a button is read as an axis: 0x1003 gives the value of button 3.
    if ((index & GAMEPAD_INDEX_CROSS) != 0) {
        const int32_t button = index & ~GAMEPAD_INDEX_CROSS;
        return button < buttonCount ? buttons[static_cast<size_t>(button)] : 0.0f;
    }
    if (index >= axisCount) return 0.0f;
    const float v = axes[static_cast<size_t>(index)];
    const float d = axisDeadzone;
    if (d <= 0.0f) return s * v;
    if (std::fabs(v) < d) return 0.0f;
    // Besides giving full deflection, this keeps a dead zone of 1 from dividing by zero below.
    if (d >= 1.0f) return s * SignOf(v);
    return s * SignOf(v) * (std::fabs(v) - d) / (1.0f - d);
}

// The arrays are parameters so that the edge tests can apply the same index rules to the current
// and the previous values. Index 0x1001 reads axis 1 as a button, and 0x3001 reads its negative
// half, where -0.6 with a dead zone of 0.2 gives 0.6, not rescaled as GetAxisValue would do.
float CGamepad::ButtonValueFrom(const std::vector<float>& buttonValues, const std::vector<float>& axisValues,
                                int32_t index) const
{
    if (index < 0) return 0.0f;
    if ((index & GAMEPAD_INDEX_CROSS) != 0) {
        const int32_t axis = index & ~(GAMEPAD_INDEX_CROSS | GAMEPAD_HALF_NEGATIVE | GAMEPAD_HALF_SPARE);
        if (axis >= axisCount) return 0.0f;
        return HalfAxis(axisValues[static_cast<size_t>(axis)], axisDeadzone, (index & GAMEPAD_HALF_NEGATIVE) != 0);
    }
    return index < buttonCount ? buttonValues[static_cast<size_t>(index)] : 0.0f;
}

float CGamepad::GetButtonValue(int32_t index) const
{
    return ButtonValueFrom(buttons, axes, index);
}

bool CGamepad::ButtonDown(int32_t index) const
{
    return GetButtonValue(index) >= buttonThreshold;
}

// True only between the write that crosses the threshold and the next one: 0.3 then 0.7 with a
// threshold of 0.5 is a press, and a second 0.7 ends it. Both sides use the threshold as it is
// now, not as it was when the values were written.
bool CGamepad::ButtonPressed(int32_t index) const
{
    return GetButtonValue(index) >= buttonThreshold && ButtonValueFrom(prevButtons, prevAxes, index) < buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t index) const
{
    return GetButtonValue(index) < buttonThreshold && ButtonValueFrom(prevButtons, prevAxes, index) >= buttonThreshold;
}

int32_t CGamepad::GetHatValue(int32_t index) const
{
    return index >= 0 && index < hatCount ? hats[static_cast<size_t>(index)] : 0;
}

int32_t CGamepad::GetButtonCount() const
{
    // The stored count and the arrays keep their size while the pad is disconnected; only the
    // reported count drops to 0.
    return connected ? buttonCount : 0;
}

int32_t CGamepad::GetAxisCount() const
{
    return connected ? axisCount : 0;
}

int32_t CGamepad::GetHatCount() const
{
    return connected ? hatCount : 0;
}

const char* CGamepad::GetGUID() const
{
    return guidText.empty() ? nullptr : guidText.c_str();
}

bool CGamepad::GetMappingString(std::string* out) const
{
    // Without a mapping, out is left untouched.
    if (mapping == nullptr) return false;
    *out = GamepadMapping_ToString(mapping);
    return true;
}

void CGamepad::SetConnected(bool flag)
{
    if (flag != connected) {
        connected = flag;
        Touch();
        Gamepad_PostConnectionEvent(flag, Gamepad_SlotOf(this));
    }
    // This runs even when the flag did not change, so a repeated disconnect clears the values
    // again.
    if (!connected) {
        Zero();
    }
}

// The previous values are cleared along with the current ones, so with a threshold above 0 a
// button held at disconnect does not show up as released.
void CGamepad::Zero()
{
    Touch();
    for (std::vector<float>* values : {&prevButtons, &buttons, &axes, &prevAxes}) {
        std::fill(values->begin(), values->end(), 0.0f);
    }
    std::fill(hats.begin(), hats.end(), 0);
    std::fill(prevHats.begin(), prevHats.end(), 0);
}

void CGamepad::SetState(const float* buttonValues, const float* axisValues)
{
    Touch();
    CopyIn(buttons, prevButtons, buttonValues);
    CopyIn(axes, prevAxes, axisValues);
}

// Only this call moves the hats on; plain SetState leaves both hat arrays as they are.
void CGamepad::SetStateWithHats(const float* buttonValues, const float* axisValues, const int32_t* hatValues)
{
    SetState(buttonValues, axisValues);
    CopyIn(hats, prevHats, hatValues);
}

void CGamepad::Resize(int32_t newButtons, int32_t newAxes)
{
    ResizeWithHats(newButtons, newAxes, hatCount);
}

void CGamepad::ResizeWithHats(int32_t newButtons, int32_t newAxes, int32_t newHats)
{
    SUPPORT_ASSERT(newButtons >= 0 && newAxes >= 0 && newHats >= 0);
    // Equal sizes return before Touch, so a back end may call this repeatedly without raising the
    // revision.
    if (newButtons == buttonCount && newAxes == axisCount && newHats == hatCount) return;
    Touch();
    buttonCount = newButtons;
    axisCount = newAxes;
    hatCount = newHats;
    // Each current array and its previous one must keep equal sizes, which CopyIn asserts. Values
    // at surviving indices stay and added entries start at 0.
    buttons.resize(static_cast<size_t>(newButtons));
    prevButtons.resize(static_cast<size_t>(newButtons));
    axes.resize(static_cast<size_t>(newAxes));
    prevAxes.resize(static_cast<size_t>(newAxes));
    hats.resize(static_cast<size_t>(newHats));
    prevHats.resize(static_cast<size_t>(newHats));
}

void CGamepad::FreeOwnedMapping()
{
    Touch();
    // Only a mapping outside the database belongs to the pad. A database entry is merely pointed
    // to, and deleting it would leave the database with a dangling entry.
    if (mapping != nullptr && mapping->inDatabase == 0) {
        delete mapping;
    }
    mapping = nullptr;
}

void CGamepad::SetGUIDAndMapping(const uint8_t guid[GAMEPAD_GUID_BYTES])
{
    FreeOwnedMapping();
    guidText = GamepadMapping_GuidText(guid);
    mapping = GamepadMapping_Find(guid);
    if (mapping == nullptr) {
        ErrorConsole->Output("No gamepad mapping found for GUID %s\n", guidText.c_str());
    }
}

void CGamepad::SetMapping(const char* text)
{
    FreeOwnedMapping();
    mapping = GamepadMapping_ParseLine(text);
    Touch();
}

void CGamepad::Touch()
{
    // Incrementing first makes 1 the lowest revision handed out, so 0 marks a pad that has not
    // changed since it was made.
    revision = ++g_LastRevision;
}

// A new value needs two equal writes to become steady: the first leaves the old value in previous,
// the second brings previous level.
bool CGamepad::IsSteady() const
{
    return buttons == prevButtons && axes == prevAxes && hats == prevHats;
}

void CGamepad::RemoveMapping()
{
    FreeOwnedMapping();
}

void CGamepad::SetDescription(const char* text)
{
    if (text == nullptr || std::strcmp(text, description) == 0) return;
    // One byte of the field is kept back for the terminator, so at most 511 bytes of text are
    // stored.
    const size_t length = Utf8Prefix(text, GAMEPAD_DESCRIPTION_SIZE - 1);
    std::memcpy(description, text, length);
    description[length] = '\0';
}

void CGamepad::SetVibration(float left, float right)
{
    // NaN reads as 0: the motor speed conversion of NaN is undefined.
    vibrationLeft = std::isnan(left) ? 0.0f : std::clamp(left, 0.0f, 1.0f);
    vibrationRight = std::isnan(right) ? 0.0f : std::clamp(right, 0.0f, 1.0f);
}
