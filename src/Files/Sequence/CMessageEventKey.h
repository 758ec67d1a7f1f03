// CMessageEventKey: the broadcast messages one message-event keyframe sends on a channel.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CMessageEventKey : public CTrackKeyBase {
public:
    CMessageEventKey();
    // Frees the texts.
    ~CMessageEventKey() override;

    // Replaces the texts by count copies of the given ones (a null text stays an entry without
    // text); false, with no texts kept, when the room cannot be had.
    bool SetEvents(const char* const* texts, int32_t count);
    // Takes over an array of count heap texts made with the memory manager.
    void AdoptEvents(char** texts, int32_t count);

    int32_t eventCount = 0;
    char** events = nullptr;

private:
    void FreeEvents();
};
