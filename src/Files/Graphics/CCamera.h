// CCamera: a view rectangle in the room with its view and projection matrices and their inverses.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"

#include <cstdint>

class Camera_GCProxy;

// Depth range of the orthographic camera: the eye sits this far in front of the room plane.
constexpr float CAMERA_EYE_DISTANCE = 16000.0f;
constexpr float CAMERA_FAR_PLANE = 32000.0f;
// The perspective camera's near plane: one room unit in front of the eye.
constexpr float CAMERA_PERSPECTIVE_NEAR = 1.0f;
// A hook value that runs nothing.
constexpr double CAMERA_NO_HOOK = -1.0;
// Targets from this number up are instance ids, below it object indices; script hooks below it are
// script indices that become ids by adding it.
constexpr int32_t CAMERA_INSTANCE_TARGET_BASE = 100000;

class CCamera {
public:
    CCamera();
    // Cuts the proxy link and releases the hooks.
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Each setter keeps the products and inverses in step, then decides whether the pair is plain 2D.
    void SetViewMat(const Matrix4& m);
    void SetProjMat(const Matrix4& m);
    // Orthographic matrices centred on (cx, cy) for the view rectangle and angle.
    void BuildOrthoMatrices(float cx, float cy);
    // Perspective matrices looking at (cx, cy) from one view width away; a zero width keeps the old ones.
    void BuildPerspectiveMatrices(float cx, float cy);
    // The matrices from the view rectangle again, of the kind the projection already is.
    void RebuildMatrices();
    // The six matrices and the rectangle with its angle, from another camera.
    void CopyTransforms(const CCamera& from);

    bool NeedsMatrixRebuild() const { return needsRebuild; }
    void MarkForRebuild() { needsRebuild = true; }
    bool Is2D() const { return is2D; }
    void GetViewProjMat(Matrix4* out) const { *out = viewProjMat; }
    void GetInvViewProjMat(Matrix4* out) const { *out = invViewProjMat; }
    void GetInvViewMat(Matrix4* out) const { *out = invViewMat; }
    const Matrix4& GetViewMat() const { return viewMat; }
    const Matrix4& GetProjMat() const { return projMat; }
    // The projection as drawing uses it: y flipped.
    Matrix4 GetFlippedProjMat() const;
    // Its view and projection (y flipped) become the current matrices and the view area follows them.
    void Apply();

    // Once per frame: the update hook, else following the target; then any pending rebuild.
    void Update();
    // Runs a hook with the camera's id as the event object; false when it holds no script.
    bool RunScript(const RValue& hook);
    bool RunBeginScript() { return RunScript(beginScript); }
    bool RunEndScript() { return RunScript(endScript); }
    // Script hooks: a script index, -1 or a method; anything else raises "<name> :: invalid script
    // reference".
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);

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

    // The proxy goes with the camera: it stops marking the hooks and leaves the roots.
    void CutProxyLink();

private:
    friend class CCameraManager;
    friend class Camera_GCProxy;
    void UpdateProducts();
    void UpdateIs2D();
    void SetHook(RValue* hook, const RValue& value, const char* name);
    // The target instance to follow, or null.
    CInstance* FindTarget() const;
    void Follow(CInstance* instance);

    Camera_GCProxy* proxy = nullptr;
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
    bool is2D = true;
    // The room area the matrices show, worked out on the first Apply after they change.
    float viewArea[5] = {};
    bool viewAreaValid = false;

public:
    // Following: the largest step per update (negative: unlimited), the distance kept from the edges,
    // and the target (-1 none, below 100000 an object index, from 100000 an instance id).
    float speedX = 0.0f;
    float speedY = 0.0f;
    float borderX = 0.0f;
    float borderY = 0.0f;
    int32_t target = -1;
    // Hooks: a script index or a method; the number -1 means none. Set them through the setters.
    RValue beginScript;
    RValue endScript;
    RValue updateScript;
    bool roomCopy = false;      // copied from a room view's camera for the running room
    bool keepWithRoom = false;  // kept when its persistent room ends
};
