// SkeletonEvents: the program's own event records for the skeletal-animation runtime (made as animations are read).
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cstring>

extern "C" {

spEvent* spEvent_create(float time, spEventData* data)
{
    spEvent* event = static_cast<spEvent*>(_spMalloc(sizeof(spEvent), __FILE__, __LINE__));
    std::memset(event, 0, sizeof *event);
    event->data = data;
    event->time = time;
    return event;
}

void spEvent_dispose(spEvent* self)
{
    if (self == nullptr)
        return;
    _spFree(const_cast<char*>(self->stringValue));
    _spFree(self);
}

} // extern "C"
