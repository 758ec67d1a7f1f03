// The two-finger gesture base: finding its records, keeping their positions and building its event maps.
#include "Files/IO/CTwoFingerGesture.h"

#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/CGestureTouch.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/Gestures.h"
#include "Files/IO/PointHelpers.h"

namespace {

// A window position with its room and GUI positions.
struct MapPoint {
    float x;
    float y;
    // The four converted fields start at 0, so they hold a defined value when the constructor
    // hands out their addresses.
    float roomX = 0.0f;
    float roomY = 0.0f;
    float guiX = 0.0f;
    float guiY = 0.0f;

    MapPoint(int32_t view, float windowX, float windowY) : x(windowX), y(windowY)
    {
        // The room position depends on the view, while the GUI conversion is given the window
        // position alone.
        Gesture_WindowToRoom(view, x, y, &roomX, &roomY);
        GUI_WindowToGUI(x, y, &guiX, &guiY);
    }
};

}  // namespace

CTwoFingerGesture::CTwoFingerGesture(int32_t gestureKind, int64_t now, int32_t id1, int32_t id2)
    : CGesture(gestureKind, now), touchId1(id1), touchId2(id2)
{
}

// The device is looked up through the touch records on each call, so a finger whose record is gone
// no longer counts, even while m_device1 or m_device2 still holds its number.
bool CTwoFingerGesture::OwnsTouch(int32_t device) const
{
    for (const int32_t touchId : {touchId1, touchId2}) {
        const CGestureTouch* touch = Gesture_FindTouch(touchId);
        if (touch != nullptr && touch->device == device) {
            return true;
        }
    }
    return false;
}

// Both out pointers are written even when the result is false, and either may then be null, so
// callers use them only after true. The sample counts are checked because TakePositions reads the
// newest sample of each record.
bool CTwoFingerGesture::Held(CGestureTouch** first, CGestureTouch** second) const
{
    *first = Gesture_FindTouch(touchId1);
    *second = Gesture_FindTouch(touchId2);
    return *first != nullptr && *second != nullptr && !(*first)->ended && !(*second)->ended &&
           (*first)->SampleCount() > 0 && (*second)->SampleCount() > 0;
}

void CTwoFingerGesture::TakePositions(const CGestureTouch& first, const CGestureTouch& second)
{
    m_device1 = first.device;
    m_device2 = second.device;
    m_x1 = first.Recent(0).x;
    m_y1 = first.Recent(0).y;
    m_x2 = second.Recent(0).x;
    m_y2 = second.Recent(0).y;
    // The sum is halved as a float, so x positions 101 and 200 give a centre of 150.5.
    centreX = static_cast<float>(m_x1 + m_x2) * 0.5f;
    centreY = static_cast<float>(m_y1 + m_y2) * 0.5f;
}

// Needs the centre from TakePositions first. The fraction is cut off for the lookups, so a centre
// of 150.5 is searched at 150.
void CTwoFingerGesture::CollectAtCentre(std::initializer_list<int32_t> kinds)
{
    bool append = false;
    for (const int32_t eventKind : kinds) {
        // Append is false for the first kind and true for the later ones, so the kinds end up in
        // one list.
        Gesture_CollectInstances(eventKind, static_cast<int32_t>(centreX), static_cast<int32_t>(centreY), &instanceIds,
                                 append);
        append = true;
    }
    view = Window_FindViewAt(static_cast<int>(centreX), static_cast<int>(centreY));
}

bool CTwoFingerGesture::FingerAngle(float* angle) const
{
    // The order of the ids matters: swapping the two fingers would turn the angle by half a
    // circle.
    return Gesture_VectorAngle(static_cast<float>(m_x2 - m_x1), static_cast<float>(m_y2 - m_y1), angle);
}

void CTwoFingerGesture::QueueEvent(int32_t eventKind, const TwoFingerCentreKeys& centre, const char* relativeKey,
                                   double relative, const char* absoluteKey, double absolute)
{
    // All three points are converted with the view found under the centre, even when a finger lies
    // over another view. The function reads only kept members, not the touch records.
    const MapPoint p1(view, static_cast<float>(m_x1), static_cast<float>(m_y1));
    const MapPoint p2(view, static_cast<float>(m_x2), static_cast<float>(m_y2));
    const MapPoint c(view, centreX, centreY);
    const int32_t map = Gesture_MakeMap({
        {"gesture", id},
        {"touch1", m_device1},
        {"touch2", m_device2},
        {"posX1", p1.roomX},
        {"posY1", p1.roomY},
        {"rawposX1", p1.x},
        {"rawposY1", p1.y},
        {"guiposX1", p1.guiX},
        {"guiposY1", p1.guiY},
        {"posX2", p2.roomX},
        {"posY2", p2.roomY},
        {"rawposX2", p2.x},
        {"rawposY2", p2.y},
        {"guiposX2", p2.guiX},
        {"guiposY2", p2.guiY},
        {centre.x, c.roomX},
        {centre.y, c.roomY},
        {centre.rawX, c.x},
        {centre.rawY, c.y},
        {centre.guiX, c.guiX},
        {centre.guiY, c.guiY},
        {relativeKey, relative},
        {absoluteKey, absolute},
    });
    Gesture_QueueEvent(eventKind, map, instanceIds);
}
