// The drag gesture: its instances are collected once at the start position for all four of its events.
#include "Files/IO/CGestureDrag.h"

#include "Files/IO/GestureEvents.h"
#include "Files/IO/GestureSettings.h"
#include "Files/IO/Gestures.h"

CGestureDrag::CGestureDrag(int32_t device, int64_t now, int32_t startX, int32_t startY)
    : CSingleFingerGesture(GESTURE_KIND_DRAG, device, now, startX, startY, startX, startY)
{
}

void CGestureDrag::Update(int64_t now)
{
    TrackTouch(now);
    if (state == GESTURE_STATE_STARTED) {
        bool append = false;
        for (const int32_t eventKind :
             {GESTURE_EVENT_DRAG_START, GESTURE_EVENT_DRAGGING, GESTURE_EVENT_DRAG_END, GESTURE_EVENT_FLICK}) {
            Gesture_CollectInstances(eventKind, m_startX, m_startY, &instanceIds, append);
            append = true;
        }
        Queue(GESTURE_EVENT_DRAG_START, m_startX, m_startY, m_startX, m_startY, now, &instanceIds);
        state = GESTURE_STATE_RUNNING;
        return;
    }
    if (ButtonDown()) {
        if (m_x != m_previousX || m_y != m_previousY) {
            Queue(GESTURE_EVENT_DRAGGING, m_x, m_y, m_previousX, m_previousY, now, &instanceIds);
        }
        return;
    }
    // The release speed: the last tracked frame's movement in whole pixels per second, in inches.
    const float speed = Gesture_InchLength(static_cast<float>(m_pixelSpeedX), static_cast<float>(m_pixelSpeedY));
    const bool flick = speed > Gesture_Settings().flickSpeed;
    const int32_t map = Queue(GESTURE_EVENT_DRAG_END, m_x, m_y, m_previousX, m_previousY, now, &instanceIds);
    Gesture_AddToMap(map, "isflick", flick ? 1 : 0);
    if (flick) {
        Queue(GESTURE_EVENT_FLICK, m_x, m_y, m_previousX, m_previousY, now, &instanceIds);
    }
    state = GESTURE_STATE_FINISHED;
}
