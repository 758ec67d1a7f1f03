// RoomServices: the camera, sequence and display services rooms call in higher subsystems, through hooks those install.
#pragma once

#include <cstdint>

class CRoom;
struct DataWords;

// Installed by the shell once cameras, sequences and the display exist; a null hook does what the
// absent service means (no camera, no sequences, nothing to reset).
struct RoomServiceHooks {
    // A new camera from a 14-word view entry of a ROOM record; its id.
    int32_t (*createCameraFromViewEntry)(const uint32_t* entry) = nullptr;
    // A new camera copying the one with the id; its id, or -1 when there is none.
    int32_t (*cloneCamera)(int32_t cameraId) = nullptr;
    // After the ROOM chunk: the camera manager's room-camera mark takes its camera counter.
    void (*markRoomCameras)() = nullptr;
    // The room's sequence elements from the sequence list of its ROOM record (checked: its entries are
    // image offsets inside the image).
    void (*loadRoomSequences)(CRoom* room, const DataWords& sequenceList) = nullptr;
    // Room_Init: the GUI scaling state of the display returns to its defaults.
    void (*resetGuiScaling)() = nullptr;
    // True, with the lock's reason, while rollback forbids creating managed instances.
    bool (*managedObjectLocked)(const char** reason) = nullptr;
    // The room rectangle a view shows {left, top, right, bottom}; false when the room's views are
    // off or the view is not visible (a view without a camera shows the empty rectangle).
    bool (*viewRectangle)(CRoom* room, int32_t view, float* bounds) = nullptr;
    // The current room's sequence instances receive an event (the asynchronous "other" events).
    void (*sequenceEvent)(int32_t type, int32_t subtype) = nullptr;
};

void Room_SetServiceHooks(const RoomServiceHooks& hooks);
const RoomServiceHooks& Room_GetServiceHooks();

int32_t Room_CreateViewCamera(const uint32_t* entry);
int32_t Room_CloneViewCamera(int32_t cameraId);
void Room_MarkRoomCameras();
void Room_LoadSequences(CRoom* room, const DataWords& sequenceList);
void Room_ResetGuiScaling();
bool Room_ManagedObjectLocked(const char** reason);
