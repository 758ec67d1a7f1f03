// CCamera: a view rectangle in the room with its view and projection matrices and their inverses.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"

#include <cstdint>

// Depth range of the orthographic camera: the eye sits this far in front of the room plane.
constexpr float CAMERA_EYE_DISTANCE = 16000.0f;
constexpr float CAMERA_FAR_PLANE = 32000.0f;
// A hook value that runs nothing.
constexpr double CAMERA_NO_HOOK = -1.0;

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Each setter keeps the products and inverses in step.
    void SetViewMat(const Matrix4& m);
    void SetProjMat(const Matrix4& m);
    // Orthographic matrices centred on (cx, cy) for the view rectangle and angle.
    void BuildOrthoMatrices(float cx, float cy);
    // The matrices from the view rectangle again (orthographic while the projection is).
    void RebuildMatrices();

    bool NeedsMatrixRebuild() const { return needsRebuild; }
    void MarkForRebuild() { needsRebuild = true; }
    void GetViewProjMat(Matrix4* out) const { *out = viewProjMat; }
    void GetInvViewProjMat(Matrix4* out) const { *out = invViewProjMat; }
    const Matrix4& GetViewMat() const { return viewMat; }
    const Matrix4& GetProjMat() const { return projMat; }
    // Its view and projection become the current matrices.
    void Apply();

    int32_t GetID() const { return id; }
    float GetViewX() const { return viewX; }
    float GetViewY() const { return viewY; }
    float GetViewWidth() const { return viewWidth; }
    float GetViewHeight() const { return viewHeight; }
    float GetViewAngle() const { return angle; }
    void SetViewX(float value) { viewX = value; }
    void SetViewY(float value) { viewY = value; }
    void SetViewWidth(float value) { viewWidth = value; }
    void SetViewHeight(float value) { viewHeight = value; }
    void SetViewAngle(float value) { angle = value; }

private:
    friend class CCameraManager;
    void UpdateProducts();

    Matrix4 projMat;
    Matrix4 viewMat;
    Matrix4 viewProjMat;
    Matrix4 invProjMat;
    Matrix4 invViewMat;
    Matrix4 invViewProjMat;
    float viewX = 0.0f;
    float viewY = 0.0f;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    float angle = 0.0f;
    int32_t id = -1;
    bool needsRebuild = false;

public:
    // Following: the largest step per update (negative: unlimited), the distance kept from the edges,
    // and the target (-1 none, below 100000 an object index, from 100000 an instance id).
    float speedX = 0.0f;
    float speedY = 0.0f;
    float borderX = 0.0f;
    float borderY = 0.0f;
    int32_t target = -1;
    // Hooks: a script index or a method; the number -1 means none.
    RValue beginScript;
    RValue endScript;
    RValue updateScript;
    bool is2D = true;
    bool roomCopy = false;      // copied from a room view's camera for the running room
    bool keepWithRoom = false;  // kept when its persistent room ends
};
