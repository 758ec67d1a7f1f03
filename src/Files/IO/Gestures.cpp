// Touch-gesture recognition: touch records from the devices' button 1, the gesture list updated in order, and the pinch and rotate detectors.
#include "Files/IO/Gestures.h"

#include "Files/IO/CGesture.h"
#include "Files/IO/CGesturePinch.h"
#include "Files/IO/CGestureRotate.h"
#include "Files/IO/CGestureTouch.h"
#include "Files/IO/CGestureUnknown.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/GestureSettings.h"
#include "Files/IO/IO_Main.h"
#include "Files/Platform/OSInfo.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A screen that reports no dots per inch is taken as the usual desktop density.
constexpr float kFallbackDpi = 96.0f;
// Movements shorter than this (inches) count as none in the pinch test.
constexpr float kStillMovement = 0.001f;
// The largest angle (degrees) between the two fingers' movements that still counts as opposite.
constexpr float kOppositeAngle = 45.0f;
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kRadiansPerDegree = kPi / 180.0f;

struct GestureModule {
    std::vector<std::unique_ptr<CGestureTouch>> touches;
    std::vector<std::unique_ptr<CGesture>> gestures;
    int32_t nextTouchId = 0;
    int32_t nextGestureId = 0;
    float dpiX = kFallbackDpi;
    float dpiY = kFallbackDpi;
};

GestureModule g_Gestures;

float DpiOrFallback(int dpi)
{
    return dpi > 0 ? static_cast<float>(dpi) : kFallbackDpi;
}

// The screen's density, read when a contact starts: asking the system every frame costs more than
// the whole recognition, and a density change in the middle of a touch would break its samples apart.
void ReadDpi()
{
    g_Gestures.dpiX = DpiOrFallback(Display_GetDPIX());
    g_Gestures.dpiY = DpiOrFallback(Display_GetDPIY());
}

void AddSample(CGestureTouch& touch, int64_t now)
{
    touch.AddSample(now, IO_GetRawMouseX(touch.device), IO_GetRawMouseY(touch.device), g_Gestures.dpiX,
                    g_Gestures.dpiY);
}

bool HasTouch(int32_t device)
{
    return std::any_of(g_Gestures.touches.begin(), g_Gestures.touches.end(),
                       [device](const auto& touch) { return touch->device == device; });
}

bool Owned(int32_t device)
{
    return std::any_of(g_Gestures.gestures.begin(), g_Gestures.gestures.end(),
                       [device](const auto& gesture) { return gesture->OwnsTouch(device); });
}

// A pair already taken: a gesture of this kind uses both, or a two-finger gesture uses exactly one.
bool PairTaken(const CGestureTouch& a, const CGestureTouch& b, int32_t kind)
{
    for (const auto& gesture : g_Gestures.gestures) {
        const bool usesA = gesture->UsesSecondTouch(a.touchId);
        const bool usesB = gesture->UsesSecondTouch(b.touchId);
        if (gesture->kind == kind && usesA && usesB) {
            return true;
        }
        if (gesture->GetFingerCount() == 2 && usesA != usesB) {
            return true;
        }
    }
    return false;
}

// Visits every pair of held records, A before B in the list.
template <class Visit>
void ForEachHeldPair(Visit visit)
{
    const size_t count = g_Gestures.touches.size();
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = i + 1; j < count; ++j) {
            CGestureTouch& a = *g_Gestures.touches[i];
            CGestureTouch& b = *g_Gestures.touches[j];
            if (!a.ended && !b.ended && a.SampleCount() > 0 && b.SampleCount() > 0) {
                visit(a, b);
            }
        }
    }
}

struct Vector2 {
    float x;
    float y;
    float Length() const { return std::sqrt(x * x + y * y); }
    // The unit vector, or zero for a zero vector.
    Vector2 Unit() const
    {
        const float length = Length();
        return length > 0.0f ? Vector2{x / length, y / length} : Vector2{0.0f, 0.0f};
    }
    float Dot(const Vector2& other) const { return x * other.x + y * other.y; }
};

// A finger's movement in inches from its first sample.
Vector2 Movement(const CGestureTouch& touch)
{
    const GestureSample& latest = touch.Recent(0);
    return Vector2{latest.fx - touch.first.fx, latest.fy - touch.first.fy};
}

bool IsPinch(const CGestureTouch& a, const CGestureTouch& b)
{
    const GestureSettings& settings = Gesture_Settings();
    const Vector2 mA = Movement(a);
    const Vector2 mB = Movement(b);
    const float lengthA = mA.Length();
    const float lengthB = mB.Length();
    if (!(lengthA > settings.pinchDistance || lengthB > settings.pinchDistance)) {
        return false;
    }
    const Vector2 d =
        Vector2{b.Recent(0).fx - a.Recent(0).fx, b.Recent(0).fy - a.Recent(0).fy}.Unit();
    const float tA = mA.Unit().Dot(d);
    const float tB = -mB.Unit().Dot(d);
    const float towards = std::cos(settings.pinchAngleTowards * kRadiansPerDegree);
    const float away = std::cos(settings.pinchAngleAway * kRadiansPerDegree);
    const auto alongLine = [towards, away](float t) { return t > towards || t < -away; };
    if (lengthA < kStillMovement) {
        return alongLine(lengthB < kStillMovement ? tA : tB);
    }
    if (lengthB < kStillMovement) {
        return alongLine(tA);
    }
    const bool opposite = mA.Unit().Dot(mB.Unit()) < -std::cos(kOppositeAngle * kRadiansPerDegree);
    return opposite && (alongLine(tA) || alongLine(tB));
}

// The turn of the pair over the look-back, walking both histories from their latest samples.
bool IsRotate(const CGestureTouch& a, const CGestureTouch& b, int64_t now)
{
    const GestureSettings& settings = Gesture_Settings();
    const int64_t horizon = now - settings.rotateTime;
    int32_t backA = 0;
    int32_t backB = 0;
    bool started = false;
    float previous = 0.0f;
    float total = 0.0f;
    int64_t olderOfLast = now;
    while (backA < a.SampleCount() && backB < b.SampleCount()) {
        const GestureSample& sa = a.Recent(backA);
        const GestureSample& sb = b.Recent(backB);
        float angle = 0.0f;
        // Coincident samples have no angle and are stepped over.
        if (Gesture_VectorAngle(static_cast<float>(sb.x - sa.x), static_cast<float>(sb.y - sa.y), &angle)) {
            if (started) {
                const float next = total + Gesture_WrapAngle(angle - previous);
                if ((total > 0.0f && next < 0.0f) || (total < 0.0f && next > 0.0f)) {
                    break;
                }
                total = next;
            }
            started = true;
            previous = angle;
        }
        olderOfLast = std::min(sa.time, sb.time);
        if (sa.time < horizon && sb.time < horizon) {
            break;
        }
        const bool stepA = sa.time >= sb.time;
        const bool stepB = sb.time >= sa.time;
        backA += stepA ? 1 : 0;
        backB += stepB ? 1 : 0;
    }
    return now - olderOfLast >= settings.rotateTime && std::fabs(total) > settings.rotateAngle * kRadiansPerDegree;
}

}  // namespace

void Gesture_Update()
{
    if (!Gesture_AnyObjectHasEvents()) {
        return;
    }
    const int64_t now = Time_GetMicroseconds();
    Gesture_ClearQueue();
    Gesture_UpdateTouches(now);
    // By index: gestures appended while updating are updated in this same pass.
    for (size_t i = 0; i < g_Gestures.gestures.size(); ++i) {
        CGesture* gesture = g_Gestures.gestures[i].get();
        gesture->Update(now);
        gesture->lastTime = now;
    }
    // Finished gestures go before the events run: the handlers never reach the gesture list, and an
    // error leaving a handler leaves no finished gesture to be updated again.
    std::erase_if(g_Gestures.gestures, [](const auto& gesture) { return gesture->Finished(); });
    Gesture_DispatchEvents();
    for (int32_t device = 0; device < GESTURE_DEVICES; ++device) {
        if (Gesture_DeviceDown(device) && !Owned(device)) {
            g_Gestures.gestures.push_back(
                std::make_unique<CGestureUnknown>(device, now, IO_GetRawMouseX(device), IO_GetRawMouseY(device)));
        }
    }
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

void Gesture_UpdateTouches(int64_t now)
{
    std::erase_if(g_Gestures.touches, [](const auto& touch) { return touch->ended; });
    for (const auto& touch : g_Gestures.touches) {
        if (!Gesture_DeviceDown(touch->device)) {
            touch->ended = true;
            touch->endTime = now;
        } else {
            AddSample(*touch, now);
        }
    }
    for (int32_t device = 0; device < GESTURE_DEVICES; ++device) {
        if (Gesture_DeviceDown(device) && !HasTouch(device)) {
            ReadDpi();
            auto touch = std::make_unique<CGestureTouch>(device, g_Gestures.nextTouchId++);
            AddSample(*touch, now);
            touch->first = touch->Recent(0);
            g_Gestures.touches.push_back(std::move(touch));
        }
    }
}

void Gesture_DetectPinch(int64_t now)
{
    ForEachHeldPair([now](CGestureTouch& a, CGestureTouch& b) {
        if (!PairTaken(a, b, GESTURE_KIND_PINCH) && IsPinch(a, b)) {
            g_Gestures.gestures.push_back(std::make_unique<CGesturePinch>(now, a.touchId, b.touchId));
        }
    });
}

void Gesture_DetectRotate(int64_t now)
{
    ForEachHeldPair([now](CGestureTouch& a, CGestureTouch& b) {
        if (!PairTaken(a, b, GESTURE_KIND_ROTATE) && IsRotate(a, b, now)) {
            g_Gestures.gestures.push_back(std::make_unique<CGestureRotate>(now, a.touchId, b.touchId));
        }
    });
}

void Gesture_ClearAll()
{
    Gesture_ClearQueue();
    g_Gestures.gestures.clear();
    g_Gestures.touches.clear();
}

bool Gesture_DeviceDown(int32_t device)
{
    return IO_MouseButtonDown(GESTURE_TOUCH_BUTTON, device);
}

int32_t Gesture_NextId()
{
    return g_Gestures.nextGestureId++;
}

void Gesture_Add(std::unique_ptr<CGesture> gesture)
{
    SUPPORT_ASSERT(gesture != nullptr);
    g_Gestures.gestures.push_back(std::move(gesture));
}

CGestureTouch* Gesture_FindTouch(int32_t touchId)
{
    for (const auto& touch : g_Gestures.touches) {
        if (touch->touchId == touchId) {
            return touch.get();
        }
    }
    return nullptr;
}

float Gesture_InchLength(float dxPixels, float dyPixels)
{
    const float x = dxPixels / g_Gestures.dpiX;
    const float y = dyPixels / g_Gestures.dpiY;
    return std::sqrt(x * x + y * y);
}

bool Gesture_VectorAngle(float dx, float dy, float* angle)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) {
        return false;
    }
    const float a = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
    *angle = dx < 0.0f ? kTwoPi - a : a;
    return true;
}

float Gesture_WrapAngle(float delta)
{
    if (delta > kPi) {
        return delta - kTwoPi;
    }
    if (delta <= -kPi) {
        return delta + kTwoPi;
    }
    return delta;
}

int32_t Gesture_GetTouchCount()
{
    return static_cast<int32_t>(g_Gestures.touches.size());
}

int32_t Gesture_GetGestureCount()
{
    return static_cast<int32_t>(g_Gestures.gestures.size());
}
