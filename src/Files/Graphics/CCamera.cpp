// CCamera: the camera's matrices kept in step with its view rectangle, its hooks and the following of a target.
#include "Files/Graphics/CCamera.h"

#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Camera_GCProxy.h"
#include "Files/Graphics/ScriptReference.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RunInstances.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptPerform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Instances that cannot be followed: destroyed, deactivated or excluded.
constexpr uint32_t kUnfollowableFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
// The column the y flip that drawing applies to every camera projection negates.
constexpr int kFlipColumn = 1;

// Accepts null, so the result of a lookup can be passed in unchecked.
bool Followable(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & kUnfollowableFlags) == 0;
}

// One axis of the follow: the view's new corner for a target at t, before the room clamp.
float FollowAxis(float corner, float size, float half, float t, float border)
{
    // Borders that meet or overlap leave no free zone between them, so the target is simply
    // centred.
    if (2.0f * border >= size) {
        return t - half;
    }
    // With corner 100, size 320 and border 32, a target at 110 moves the corner to 78 and one at
    // 400 moves it to 112. A target at 200 is inside both borders and leaves the view where it is.
    if (corner > t - border) {
        return t - border;
    }
    if (t + border > corner + size) {
        return t + border - size;
    }
    return corner;
}

// The room clamp: never left of 0, and a view reaching past the room's end is pulled back.
float ClampToRoom(float next, float size, bool haveRoom, float roomSize)
{
    next = std::max(0.0f, next);
    // With a view of 320 in a room of 640, a corner of 400 comes back to 320. Without a room there
    // is no far limit.
    if (haveRoom && size + next > roomSize) {
        next = roomSize - size;
    }
    return next;
}

// Moves from corner toward next by at most speed: from 100 to 130 at speed 8 gives 108. A negative
// speed means no limit, and 0 holds the axis still.
float LimitSpeed(float corner, float next, float speed)
{
    if (speed < 0.0f) {
        return next;
    }
    if (corner > next && corner - next > speed) {
        return corner - speed;
    }
    if (next > corner && next - corner > speed) {
        return corner + speed;
    }
    return next;
}

// The eye sits straight in front of (cx, cy) on the z axis, so eyeZ must not be 0 or there is no
// viewing direction. The angle is in degrees and turns the up vector: 0 gives (0, 1, 0), 90 gives
// (-1, 0, 0).
void LookAt(float cx, float cy, float eyeZ, float angle, Matrix4* out)
{
    const float radians = -angle * std::numbers::pi_v<float> / 180.0f;
    const float eye[3] = {cx, cy, eyeZ};
    const float target[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    *out = Matrix_BuildLookAt(eye, target, up);
}

}  // namespace

CCamera::CCamera()
    : projMat(Matrix_Identity()),
      viewMat(Matrix_Identity()),
      viewProjMat(Matrix_Identity()),
      invProjMat(Matrix_Identity()),
      invViewMat(Matrix_Identity()),
      invViewProjMat(Matrix_Identity())
{
    beginScript = RValue_MakeReal(CAMERA_NO_HOOK);
    endScript = RValue_MakeReal(CAMERA_NO_HOOK);
    updateScript = RValue_MakeReal(CAMERA_NO_HOOK);
}

CCamera::~CCamera()
{
    // The proxy points back at this camera, so the link is cut before the camera's parts go. The
    // proxy itself is not deleted here.
    CutProxyLink();
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&updateScript);
}

void CCamera::CutProxyLink()
{
    if (proxy != nullptr) {
        proxy->DetachCamera();
        proxy = nullptr;
    }
}

// Must follow any change of the view or projection matrix: it renews what depends on both, and
// marks the visible area stale so that Apply works it out again.
void CCamera::UpdateProducts()
{
    viewProjMat = Matrix_Multiply(viewMat, projMat);
    invViewProjMat = viewProjMat;
    Matrix_Inverse(&invViewProjMat);
    UpdateIs2D();
    viewAreaValid = false;
}

void CCamera::UpdateIs2D()
{
    const float* p = projMat.m;
    const float* v = viewMat.m;
    // These entries mix the axes or bring in perspective, so all must be exactly 0. The view's x
    // and y rotation entries are not tested, so a camera turned by its angle still counts as 2D.
    is2D = p[1] == 0.0f && p[2] == 0.0f && p[4] == 0.0f && p[6] == 0.0f && p[8] == 0.0f && p[9] == 0.0f &&
           p[11] == 0.0f && v[2] == 0.0f && v[6] == 0.0f;
}

Matrix4 CCamera::GetFlippedProjMat() const
{
    // projMat x diag(1, -1, 1, 1): the second column negated.
    Matrix4 flipped = projMat;
    // Works on a copy; projMat stays unflipped. Storing the result back would make the next draw
    // flip it twice.
    for (int row = 0; row < 4; ++row) {
        flipped.m[row * 4 + kFlipColumn] = -flipped.m[row * 4 + kFlipColumn];
    }
    return flipped;
}

void CCamera::Apply()
{
    // A pending rebuild has to run first, because it replaces the matrices and makes the visible
    // area below stale.
    if (needsRebuild) {
        RebuildMatrices();
    }
    // Culling and tiling read the visible room area from the matrices; it is kept until they change.
    if (!viewAreaValid) {
        GR_ViewAreaFromMatrices(viewMat, projMat, &invViewMat, &invViewProjMat, viewArea);
        viewAreaValid = true;
    }
    GR_StoreViewArea(viewArea);
    // The visible area comes from the unflipped projection; the flip applies just to what is
    // handed to drawing.
    const Matrix4 flipped = GetFlippedProjMat();
    GR_Matrix_SetViewProj(nullptr, &viewMat, &flipped);
}

void CCamera::SetViewMat(const Matrix4& m)
{
    viewMat = m;
    // Matrix_Inverse works in place, so the inverse starts as a copy. The view rectangle is not
    // worked back from the matrix.
    invViewMat = m;
    Matrix_Inverse(&invViewMat);
    UpdateProducts();
}

void CCamera::SetProjMat(const Matrix4& m)
{
    projMat = m;
    invProjMat = m;
    Matrix_Inverse(&invProjMat);
    UpdateProducts();
}

void CCamera::BuildOrthoMatrices(float cx, float cy)
{
    Matrix4 view;
    LookAt(cx, cy, -CAMERA_EYE_DISTANCE, angle, &view);
    SetViewMat(view);
    SetProjMat(Matrix_BuildOrtho(viewWidth, viewHeight, 0.0f, CAMERA_FAR_PLANE));
    needsRebuild = false;
}

void CCamera::BuildPerspectiveMatrices(float cx, float cy)
{
    // The eye distance and the aspect divide by the width: a zero width keeps what the camera had.
    if (viewWidth == 0.0f) {
        needsRebuild = false;
        return;
    }
    Matrix4 view;
    // The eye distance equals the view width: a 640 x 480 view puts the eye at z -640 and passes
    // the ratio -0.75.
    LookAt(cx, cy, -viewWidth, angle, &view);
    SetViewMat(view);
    SetProjMat(Matrix_BuildPerspective(1.0f, -viewHeight / viewWidth, CAMERA_PERSPECTIVE_NEAR, CAMERA_FAR_PLANE));
    needsRebuild = false;
}

void CCamera::RebuildMatrices()
{
    const float cx = viewX + viewWidth * 0.5f;
    const float cy = viewY + viewHeight * 0.5f;
    // Entry 11 is what makes a projection divide by depth. The kind is taken from the current
    // matrix, so a camera once given a perspective projection stays in perspective when rebuilt.
    if (projMat.m[11] == 0.0f) {
        BuildOrthoMatrices(cx, cy);
    } else {
        BuildPerspectiveMatrices(cx, cy);
    }
}

// Takes the matrices, the visible area with its valid flag, and the view rectangle. Target,
// borders, speeds, hooks and id remain this camera's own.
void CCamera::CopyTransforms(const CCamera& from)
{
    projMat = from.projMat;
    viewMat = from.viewMat;
    viewProjMat = from.viewProjMat;
    invProjMat = from.invProjMat;
    invViewMat = from.invViewMat;
    invViewProjMat = from.invViewProjMat;
    std::copy(std::begin(from.viewArea), std::end(from.viewArea), std::begin(viewArea));
    viewAreaValid = from.viewAreaValid;
    is2D = from.is2D;
    viewX = from.viewX;
    viewY = from.viewY;
    viewWidth = from.viewWidth;
    viewHeight = from.viewHeight;
    angle = from.angle;
}

CInstance* CCamera::FindTarget() const
{
    // The number's range selects its meaning: negative is no target, from
    // CAMERA_INSTANCE_TARGET_BASE up it is an instance id, and below that an object index, which
    // yields the first followable instance in that object's list.
    if (target < 0) {
        return nullptr;
    }
    if (target >= CAMERA_INSTANCE_TARGET_BASE) {
        CInstance* instance = Instance_Find(target);
        return Followable(instance) ? instance : nullptr;
    }
    const CObject* object = Object_Find(target);
    if (object == nullptr) {
        return nullptr;
    }
    for (const CObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next) {
        if (Followable(node->instance)) {
            return node->instance;
        }
    }
    return nullptr;
}

void CCamera::Follow(CInstance* instance)
{
    const float w = viewWidth;
    const float h = viewHeight;
    const float halfW = w * 0.5f;
    const float halfH = h * 0.5f;
    if ((instance->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) {
        instance->ComputeBoundingBox(true);
    }
    // Rounding down keeps fractional movement out of the view: x 100.7 is followed as 100.
    const float tx = std::floor(instance->x);
    const float ty = std::floor(instance->y);
    const CRoom* room = Run_CurrentRoom;
    // The order matters: borders choose the goal, the room limits it, and the speed then limits
    // the step toward it. With view 0 to 320, border 32, target 600, room 640 and speed 8, the
    // goal is 312 and the view moves to 8.
    float nx = FollowAxis(viewX, w, halfW, tx, borderX);
    float ny = FollowAxis(viewY, h, halfH, ty, borderY);
    nx = ClampToRoom(nx, w, room != nullptr, room != nullptr ? static_cast<float>(room->width) : 0.0f);
    ny = ClampToRoom(ny, h, room != nullptr, room != nullptr ? static_cast<float>(room->height) : 0.0f);
    nx = LimitSpeed(viewX, nx, speedX);
    ny = LimitSpeed(viewY, ny, speedY);
    viewX = nx;
    viewY = ny;
    // The matrices are rebuilt at once from the new corner, which is why Update returns after
    // Follow without looking at needsRebuild.
    if (projMat.m[11] == 0.0f) {
        BuildOrthoMatrices(nx + halfW, ny + halfH);
    } else {
        BuildPerspectiveMatrices(nx + halfW, ny + halfH);
    }
}

void CCamera::Update()
{
    // An update hook replaces following altogether. Without one, a camera that has no followable
    // target still carries out a pending rebuild.
    if (!RunScript(updateScript)) {
        if (CInstance* instance = FindTarget()) {
            Follow(instance);
            return;
        }
    }
    if (needsRebuild) {
        RebuildMatrices();
    }
}

bool CCamera::RunScript(const RValue& hook)
{
    CurrentEvent event = Event_GetCurrent();
    // During the hook the current event carries the camera's id as its object index. The change is
    // made on a copy, held by the scope object until this function returns.
    event.objectIndex = id;
    const CurrentEventScope scope(event);
    CInstance* self = g_CameraManager.GetScriptSelf();
    ScopedRValue result;
    // Methods are handled before the value is read as a number. True means the hook counts as
    // present, even when there was no self to call it with.
    if (hook.Kind() == KIND_OBJECT) {
        if (self != nullptr) {
            Method_CallSelf(self, &result.value, &hook, 0, nullptr);
        }
        return true;
    }
    const int32_t number = RValue_ToInt32(&hook);
    if (number == -1) {
        return false;
    }
    // Script numbers below the base are shifted up by it, so 5 and base + 5 name the same script.
    // A negative number is shifted too, hence the separate test on the original value below.
    const int32_t scriptId = number < CAMERA_INSTANCE_TARGET_BASE ? number + CAMERA_INSTANCE_TARGET_BASE : number;
    // A hook read back from a saved game may name anything: only scripts run.
    if (number < 0 || !Script_Exists(scriptId)) {
        return false;
    }
    if (self != nullptr) {
        Script_Perform(scriptId, self, self, 0, &result.value, nullptr);
    }
    return true;
}

void CCamera::SetHook(RValue* hook, const RValue& value, const char* name)
{
    // A refused value leaves the previous hook in place.
    if (!Script_CheckReference(value, name)) {
        return;
    }
    // The proxy is created on the first method hook and shared by all three hooks. It must exist
    // before the value is stored, since the store runs in its context; numbers need none.
    if (value.Kind() == KIND_OBJECT && proxy == nullptr) {
        proxy = new Camera_GCProxy(this);
    }
    const GCContextScope context(proxy);
    RValue_Set(hook, &value);
}

void CCamera::SetBeginScript(const RValue& value)
{
    SetHook(&beginScript, value, "camera_set_begin_script");
}

void CCamera::SetEndScript(const RValue& value)
{
    SetHook(&endScript, value, "camera_set_end_script");
}

// Setting a hook that can run switches target following off, since Update looks for a target only
// when RunScript returns false.
void CCamera::SetUpdateScript(const RValue& value)
{
    SetHook(&updateScript, value, "camera_set_update_script");
}
