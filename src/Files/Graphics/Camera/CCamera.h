// CCamera: one camera of the camera table: its six matrices, view rectangle, follow settings and script hooks.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"

// The camera's matrices in their saved order.
enum CameraMatrix : int32_t {
    CAMERA_MATRIX_PROJECTION = 0,
    CAMERA_MATRIX_VIEW,
    CAMERA_MATRIX_VIEW_PROJECTION,
    CAMERA_MATRIX_INVERSE_PROJECTION,
    CAMERA_MATRIX_INVERSE_VIEW,
    CAMERA_MATRIX_INVERSE_VIEW_PROJECTION,
    CAMERA_MATRIX_COUNT
};

class CCamera {
public:
    // Identity matrices, an empty rectangle, no target, no id, no hooks, 2D.
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    Matrix4 matrices[CAMERA_MATRIX_COUNT];
    float viewX = 0.0f;
    float viewY = 0.0f;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    float speedX = 0.0f;
    float speedY = 0.0f;
    float borderX = 0.0f;
    float borderY = 0.0f;
    float angle = 0.0f;
    int32_t target = -1;  // below 100000 an object index, from 100000 an instance id
    int32_t id = -1;      // the camera's slot in the table
    RValue beginScript;   // a script index or a method; the number -1 means none
    RValue endScript;
    RValue updateScript;
    bool is2D = true;
    bool needsRebuild = false;
    bool roomCopy = false;
    bool keepWithRoom = false;
};
