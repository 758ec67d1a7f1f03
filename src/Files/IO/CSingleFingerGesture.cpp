// The one-finger gesture base: tracking a device's contact and the 20-key event map of a position.
#include "Files/IO/CSingleFingerGesture.h"

#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/GestureSettings.h"
#include "Files/IO/Gestures.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/PointHelpers.h"

CSingleFingerGesture::CSingleFingerGesture(int32_t gestureKind, int32_t device, int64_t now, int32_t x, int32_t y,
                                           int32_t startX, int32_t startY)
    : CGesture(gestureKind, now), m_device(device), m_x(x), m_y(y), m_previousX(x), m_previousY(y), m_startX(startX),
      m_startY(startY)
{
}

bool CSingleFingerGesture::ButtonDown() const
{
    return Gesture_DeviceDown(m_device);
}

void CSingleFingerGesture::TrackTouch(int64_t now)
{
    // After release the position, movement and speeds stay as last tracked. The drag gesture
    // depends on this: it reads the pixel speeds in the release frame to decide on a flick.
    if (!ButtonDown()) {
        return;
    }
    m_previousX = m_x;
    m_previousY = m_y;
    m_x = IO_GetRawMouseX(m_device);
    m_y = IO_GetRawMouseY(m_device);
    m_dx = m_x - m_previousX;
    m_dy = m_y - m_previousY;
    // Without elapsed time the speeds keep their former values, which also avoids dividing by
    // zero.
    if (now > lastTime) {
        const double seconds = static_cast<double>(now - lastTime) / GESTURE_MICROSECONDS_PER_SECOND;
        m_flickSpeedNow = static_cast<float>(Gesture_InchLength(static_cast<float>(m_dx), static_cast<float>(m_dy)) / seconds);
        // The cast drops the fraction: 5 pixels in 16 ms is 312.5 and is stored as 312.
        m_pixelSpeedX = static_cast<int32_t>(m_dx / seconds);
        m_pixelSpeedY = static_cast<int32_t>(m_dy / seconds);
    }
    // The view is looked up only until one is found, then kept, so all later room positions of the
    // gesture are worked out in the same view even if the finger leaves it.
    if (m_view == -1) {
        m_view = Window_FindViewAt(m_x, m_y);
    }
}

// Both limits must hold. The movement tested is that of the last tracked frame, not the distance
// from the start; InchDistanceFromStart gives that one.
bool CSingleFingerGesture::HeldStill(int64_t now) const
{
    const GestureSettings& settings = Gesture_Settings();
    return now - startTime <= settings.dragTime &&
           Gesture_InchLength(static_cast<float>(m_dx), static_cast<float>(m_dy)) <= settings.dragDistance;
}

float CSingleFingerGesture::InchDistanceFromStart() const
{
    return Gesture_InchLength(static_cast<float>(m_x - m_startX), static_cast<float>(m_y - m_startY));
}

// Only builds the map and returns its id; Queue attaches it to an event.
int32_t CSingleFingerGesture::FireEvent(int32_t x, int32_t y, int32_t previousX, int32_t previousY, int64_t)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fpx = static_cast<float>(previousX);
    const auto fpy = static_cast<float>(previousY);
    const auto fsx = static_cast<float>(m_startX);
    const auto fsy = static_cast<float>(m_startY);
    float roomX = 0.0f, roomY = 0.0f, roomPX = 0.0f, roomPY = 0.0f, roomSX = 0.0f, roomSY = 0.0f;
    // All three points go through the same view, so the differences below are taken between
    // converted points: diffX is in room units, while rawdiffX stays in window pixels.
    Gesture_WindowToRoom(m_view, fx, fy, &roomX, &roomY);
    Gesture_WindowToRoom(m_view, fpx, fpy, &roomPX, &roomPY);
    Gesture_WindowToRoom(m_view, fsx, fsy, &roomSX, &roomSY);
    float guiX = 0.0f, guiY = 0.0f, guiPX = 0.0f, guiPY = 0.0f, guiSX = 0.0f, guiSY = 0.0f;
    GUI_WindowToGUI(fx, fy, &guiX, &guiY);
    GUI_WindowToGUI(fpx, fpy, &guiPX, &guiPY);
    GUI_WindowToGUI(fsx, fsy, &guiSX, &guiSY);
    return Gesture_MakeMap({
        {"gesture", id},
        {"touch", m_device},
        {"posX", roomX},
        {"posY", roomY},
        {"rawposX", x},
        {"rawposY", y},
        {"guiposX", guiX},
        {"guiposY", guiY},
        {"diffX", roomX - roomPX},
        {"diffY", roomY - roomPY},
        {"rawdiffX", x - previousX},
        {"rawdiffY", y - previousY},
        {"guidiffX", guiX - guiPX},
        {"guidiffY", guiY - guiPY},
        {"rawstartposX", m_startX},
        {"rawstartposY", m_startY},
        {"guistartposX", guiSX},
        {"guistartposY", guiSY},
        {"viewstartposX", roomSX},
        {"viewstartposY", roomSY},
    });
}

// A caller that passes instances decides who receives the event: a drag passes those collected at
// its start, so they keep getting events after the finger has moved off them. With null, the
// instances are collected afresh at x, y. The map id is returned so that callers can add their own
// keys, such as "tapcount" or "isflick".
int32_t CSingleFingerGesture::Queue(int32_t eventKind, int32_t x, int32_t y, int32_t previousX, int32_t previousY,
                                    int64_t now, const std::vector<int32_t>* instances)
{
    const int32_t map = FireEvent(x, y, previousX, previousY, now);
    if (instances != nullptr) {
        Gesture_QueueEvent(eventKind, map, *instances);
    } else {
        std::vector<int32_t> under;
        Gesture_CollectInstances(eventKind, x, y, &under, false);
        Gesture_QueueEvent(eventKind, map, under);
    }
    return map;
}
