// RoomView: one of a room's eight view slots: view and port rectangles, borders, speeds, followed object, camera.
#pragma once

#include <cstdint>


// Defaults of a view slot (a fresh room's views cover 640 x 480).
constexpr float ROOM_VIEW_DEFAULT_WIDTH = 640.0f;
constexpr float ROOM_VIEW_DEFAULT_HEIGHT = 480.0f;
constexpr int32_t ROOM_VIEW_DEFAULT_BORDER = 32;

struct RoomView {
    // Zeroed, with no surface and no camera.
    RoomView() = default;

    // The defaults a room clear sets (the surface id is left as it is).
    void SetDefaults();
    // Every field from visible through followed object (not the camera or surface).
    void CopySettingsFrom(const RoomView& source);

    bool visible = false;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int32_t portX = 0;
    int32_t portY = 0;
    int32_t portWidth = 0;
    int32_t portHeight = 0;
    float angle = 0.0f;
    int32_t borderX = 0;
    int32_t borderY = 0;
    int32_t speedX = 0;
    int32_t speedY = 0;
    int32_t followedObject = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};
