// The gesture base: a new gesture takes the next id and starts its times now.
#include "Files/IO/CGesture.h"

#include "Files/IO/Gestures.h"

CGesture::CGesture(int32_t gestureKind, int64_t now)
    : id(Gesture_NextId()), kind(gestureKind), startTime(now), lastTime(now)
{
}
