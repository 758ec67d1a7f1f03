// The legacy joystick events: presence probing, positions against fixed bounds and buttons, as mouse events.
#include "Files/IO/GamepadJoystick.h"

#include "Files/IO/InputPasses.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunEvents.h"
#include "Files/Runner/CommandLine.h"

namespace {

// Performs mouse-subtype events from the state of two joysticks. Joystick_Update drives the flow:
// its first run finds out whether any object has such an event, the next stage probes which
// joysticks answer, and each present one is then read and its events performed. The answers are
// cached in g_Joystick, so Joystick_SetCalls has to come before the first update; without calls
// the probe marks both joysticks absent until Joystick_Probe runs again.
constexpr uint32_t kProbePending = 0x10000;
constexpr int32_t kJoysticks = 2;
constexpr int32_t kButtons = 8;
// Positions run 0..65535; a stick counts as pushed beyond these bounds (exclusive).
constexpr DWORD kLowBound = 20000;
constexpr DWORD kHighBound = 44000;
// First subtypes of each joystick: left, right, up, down, then buttons 1-8 from first + 5.
constexpr int32_t kFirstSubtype[kJoysticks] = {16, 31};
constexpr int32_t kDirections = 4;
// Button k (0-7) is subtype first + kFirstButton + k.
constexpr int32_t kFirstButton = 5;
// The JOYINFOEX size field and JOY_RETURNALL.
constexpr DWORD kInfoExSize = 52;
constexpr DWORD kReturnAll = 255;

struct JoystickState {
    JoystickCalls calls = {};
    bool wantedComputed = false;
    bool wanted = false;
    // Bits 0 and 1 hold the result of the last probe for each joystick; the pending flag is bit
    // 16, clear of both.
    uint32_t presence = kProbePending;
};

JoystickState g_Joystick;

bool AnyObjectWantsEvents()
{
    for (int32_t j = 0; j < kJoysticks; ++j) {
        for (int32_t k = 0; k < kDirections + kButtons; ++k) {
            // For the second joystick, k = 3 gives 34 and k = 4 gives 31 + 5 + 0 = 36: subtype
            // first + 4 belongs to no event and is stepped over.
            const int32_t subtype = kFirstSubtype[j] + (k < kDirections ? k : kFirstButton + k - kDirections);
            if (ObjectLists_GetCount(EVENT_MOUSE, subtype) > 0) return true;
        }
    }
    return false;
}

void ProbeBoth()
{
    for (UINT id = 0; id < kJoysticks; ++id) {
        JOYINFO info = {};
        const bool present = g_Joystick.calls.getPos != nullptr && g_Joystick.calls.getPos(id, &info) == JOYERR_NOERROR;
        g_Joystick.presence = present ? g_Joystick.presence | (1u << id) : g_Joystick.presence & ~(1u << id);
    }
}

void PerformFor(UINT id)
{
    JOYINFOEX info = {};
    info.dwSize = kInfoExSize;
    info.dwFlags = kReturnAll;
    // A failed read skips this step but keeps the presence bit, so the joystick is read again next
    // step.
    if (g_Joystick.calls.getPosEx == nullptr || g_Joystick.calls.getPosEx(id, &info) != JOYERR_NOERROR) return;
    const int32_t first = kFirstSubtype[id];
    // The axes are tested separately, so a diagonal push performs two events, and they repeat on
    // each step while the stick is held.
    if (info.dwXpos < kLowBound) IO_PerformMouseEventAll(first);
    if (info.dwXpos > kHighBound) IO_PerformMouseEventAll(first + 1);
    if (info.dwYpos < kLowBound) IO_PerformMouseEventAll(first + 2);
    if (info.dwYpos > kHighBound) IO_PerformMouseEventAll(first + 3);
    for (int32_t k = 0; k < kButtons; ++k) {
        if ((info.dwButtons & (1u << k)) != 0) IO_PerformMouseEventAll(first + kFirstButton + k);
    }
}

}  // namespace

void Joystick_SetCalls(const JoystickCalls& calls)
{
    g_Joystick.calls = calls;
}

const JoystickCalls& Joystick_SystemCalls()
{
    static const JoystickCalls kSystem = {&joyGetPos, &joyGetPosEx};
    return kSystem;
}

void Joystick_Update()
{
    if (CommandLine_Get().noDirectInput) return;
    if (!g_Joystick.wantedComputed) {
        g_Joystick.wantedComputed = true;
        g_Joystick.wanted = AnyObjectWantsEvents();
    }
    if (!g_Joystick.wanted) return;
    if ((g_Joystick.presence & kProbePending) != 0) {
        g_Joystick.presence &= ~kProbePending;
        ProbeBoth();
    }
    for (UINT id = 0; id < kJoysticks; ++id) {
        if ((g_Joystick.presence & (1u << id)) != 0) PerformFor(id);
    }
}

void Joystick_Probe()
{
    // Before the first update this does nothing, as the pending probe will run anyway.
    if (g_Joystick.wanted) ProbeBoth();
}

void Joystick_Reset()
{
    // The fresh state has null calls, so the installed ones are carried over.
    const JoystickCalls calls = g_Joystick.calls;
    g_Joystick = JoystickState();
    g_Joystick.calls = calls;
}
