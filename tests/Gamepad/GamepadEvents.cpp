// Reading the gamepad system events posted to the asynchronous request list.
#include "GamepadEvents.h"

#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"

// Turns the posted requests into short texts and leaves the list empty. The first pass runs each
// request's process callback, which gives an event number and may fill in a map index, and makes
// one text from them. The second pass deletes the requests, so next stays readable while the first
// one walks.
std::vector<std::string> TakeGamepadEvents()
{
    std::vector<std::string> events;
    for (HTTP_REQ_CONTEXT* posted = AsyncList_Head(); posted != nullptr; posted = posted->next) {
        int32_t map = -1;
        const int32_t number = posted->process(posted, posted->userData, &map);
        CDS_Map* values = DS_GetMap(map);
        if (number != GAMEPAD_SYSTEM_EVENT || values == nullptr) {
            events.push_back("event " + std::to_string(number));
        } else {
            const RValue* type = values->FindText("event_type");
            const RValue* index = values->FindText("pad_index");
            events.push_back(std::string(type->str->text) + " " + std::to_string(static_cast<int>(index->real)));
        }
        // An index still at -1 means the callback handed over no map to free.
        if (map >= 0) DS_DestroyMapIndex(map, false);
    }
    while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
    return events;
}
