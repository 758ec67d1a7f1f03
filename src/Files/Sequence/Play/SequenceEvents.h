// SequenceEvents: the sequences' events in the frame: queueing passed keys, broadcasting messages, running moments and event methods, and the hooks that carry them.
#pragma once

#include <cstdint>

class CInstance;

// Broadcast-message events of objects, and the asynchronous system event, as "other" subtypes.
constexpr int32_t EVENT_OTHER_SYSTEM_EVENT = 75;
constexpr int32_t EVENT_OTHER_BROADCAST_MESSAGE = 76;

// Each queued sprite message to the room's running sequence instances, then to the instances, as a
// "sprite event" map in event_data.
void Sprite_BroadcastMessageEvents();
// Empties the sprite message queue.
void Sprite_ClearMessageEventQueue();
// The frame's broadcast pass: the queued messages delivered, then the queue emptied.
void Sprite_DeliverMessageEvents();
// The message events of the instance's sprite's own sequence that its image animation passed (step:
// the image speed times the head's direction, as the loop mode left it), queued for the element id
// of the instance's layer element.
void Sprite_QueueInstanceMessageEvents(CInstance* instance, float gameSpeed, float playbackSpeed, float step,
                                       float previousHead, float head);

// Fills the sequence instances' event entries (queueing, emptying and delivering the queues, graphic
// tracks' sprite events) and their event runner.
void SequenceEvents_InstallHooks();
