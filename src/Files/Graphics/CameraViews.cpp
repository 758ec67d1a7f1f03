// Cameras pointed at plain rectangles through a small cache of 2D transforms, the views' room rectangles, rotated bounds.
#include "Files/Graphics/CameraViews.h"

#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Stamp of an unused cache entry.
constexpr int64_t kEmptyStamp = -1;
// The clip-space corners a view shows: top-left, top-right, bottom-right, bottom-left.
constexpr float kClipCorners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};

// The two arrays run in parallel: stamps[i] says whether entries[i] holds anything and in which
// frame it was last used. The entries are whole cameras, but serve only as holders of transforms.
// The constructor is needed because a zeroed stamp would read as an entry used in frame 0.
struct ViewCache {
    CCamera entries[CAMERA_VIEW_CACHE_SIZE];
    int64_t stamps[CAMERA_VIEW_CACHE_SIZE];
    ViewCache() { std::fill(std::begin(stamps), std::end(stamps), kEmptyStamp); }
};

ViewCache& Cache()
{
    // Built on the first call, so the entries' constructors run then and not during static
    // initialisation.
    static ViewCache cache;
    return cache;
}

int64_t FrameStamp()
{
    return static_cast<int64_t>(Run_GetClock().frameNumber);
}

bool Near(double a, double b, double epsilon)
{
    return std::fabs(a - b) <= epsilon;
}

// Compares the five numbers with those each used entry carries. The stamp is tested first, so the
// values left in an empty entry can't match. Angles are compared as plain numbers: 0 and 360 are
// different entries. A NaN argument matches nothing, since every comparison with it is false.
int32_t FindCached(float x, float y, float w, float h, float angle)
{
    const double epsilon = Math_GetEpsilon();
    ViewCache& cache = Cache();
    for (int32_t i = 0; i < CAMERA_VIEW_CACHE_SIZE; ++i) {
        const CCamera& entry = cache.entries[i];
        if (cache.stamps[i] != kEmptyStamp && Near(entry.GetViewHeight(), h, epsilon) &&
            Near(entry.GetViewWidth(), w, epsilon) && Near(entry.GetViewX(), x, epsilon) &&
            Near(entry.GetViewY(), y, epsilon) && Near(entry.GetViewAngle(), angle, epsilon)) {
            return i;
        }
    }
    return -1;
}

// The first empty entry, else the least recently used (the first of equals).
int32_t EntryToReplace()
{
    const ViewCache& cache = Cache();
    int32_t oldest = 0;
    for (int32_t i = 0; i < CAMERA_VIEW_CACHE_SIZE; ++i) {
        if (cache.stamps[i] == kEmptyStamp) {
            return i;
        }
        // The strict comparison keeps the first of equals: stamps 7, 5, 5 choose index 1. When all
        // 16 entries were used in the current frame they tie, so each further new rectangle of
        // that frame replaces entry 0 and the other 15 stay.
        if (cache.stamps[i] < cache.stamps[oldest]) {
            oldest = i;
        }
    }
    return oldest;
}

// Places the eye over the rectangle's centre, w away from the z = 0 plane, and looks straight at
// it. For {0, 0, 640, 480} the eye is (320, 240, -640), the target (320, 240, 0), and the
// projection gets the sizes 1 and -0.75. The angle only turns the up vector: 0 gives (0, 1, 0), 90
// gives about (-1, 0, 0).
void SetPerspectiveRect(float x, float y, float w, float h, float angle, CCamera* camera)
{
    const float radians = -angle * std::numbers::pi_v<float> / 180.0f;
    const float eye[3] = {x + w / 2, y + h / 2, -w};
    const float target[3] = {x + w / 2, y + h / 2, 0.0f};
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    camera->SetViewMat(Matrix_BuildLookAt(eye, target, up));
    camera->SetProjMat(Matrix_BuildPerspective(w / w, -(h / w), CAMERA_PERSPECTIVE_NEAR, CAMERA_FAR_PLANE));
    camera->Apply();
    float* area = GR_D3D_Device().viewArea;
    area[0] = x;
    area[1] = y;
    area[2] = w;
    area[3] = h;
    area[4] = angle;
    GR_SetViewBounds(x, y, w, h, angle);
}

// A clip-space point through a matrix (row vectors), divided by w when w is not 0.
void ClipToRoom(const Matrix4& m, float cx, float cy, float* out)
{
    // The point's z is taken as 0, so the third row (e[8] to e[11]) drops out.
    const float* e = m.m;
    const float x = cx * e[0] + cy * e[4] + e[12];
    const float y = cx * e[1] + cy * e[5] + e[13];
    const float w = cx * e[3] + cy * e[7] + e[15];
    out[0] = w != 0.0f ? x / w : x;
    out[1] = w != 0.0f ? y / w : y;
}

}  // namespace

// A camera that is not 2D bypasses the cache. For a 2D camera a hit copies the entry's transforms
// into it, so the rectangle it ends up with may differ from the one asked for by up to the
// epsilon; a miss builds the matrices and stores them for the next call.
void Camera_SetViewRect(float x, float y, float w, float h, float angle, CCamera* camera)
{
    if (camera == nullptr) {
        return;
    }
    if (!camera->Is2D()) {
        SetPerspectiveRect(x, y, w, h, angle, camera);
        return;
    }
    ViewCache& cache = Cache();
    const int32_t hit = FindCached(x, y, w, h, angle);
    if (hit >= 0) {
        // Renewing the stamp on a hit is what makes the replacement least recently used and not
        // oldest built.
        cache.stamps[hit] = FrameStamp();
        camera->CopyTransforms(cache.entries[hit]);
        camera->Apply();
        return;
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    // The matrices are built around the centre, not the corner: x = 100 with w = 640 gives 420.
    camera->BuildOrthoMatrices(x + w * 0.5f, y + h * 0.5f);
    camera->Apply();
    const int32_t slot = EntryToReplace();
    cache.stamps[slot] = FrameStamp();
    // FindCached reads its keys back from the entry's own view fields, and this copy is all that
    // fills them, so CopyTransforms has to carry the view rectangle as well as the matrices.
    cache.entries[slot].CopyTransforms(*camera);
}

CCamera* Camera_SetDefaultView(float x, float y, float w, float h, float angle)
{
    // Read before SetActiveCamera below changes it, so the caller can put the earlier camera back.
    CCamera* before = g_CameraManager.GetActiveCamera();
    CCamera* camera = g_CameraManager.GetCamera(Camera_GetDefaultViewId());
    if (camera == nullptr) {
        camera = g_CameraManager.GetDefaultCamera();
    }
    Camera_SetViewRect(x, y, w, h, angle, camera);
    g_CameraManager.SetActiveCamera(camera->GetID());
    return before;
}

// Only the stamps are reset. The old transforms stay in the entries, unreachable until a miss
// overwrites them.
void Camera_ClearViewCache()
{
    ViewCache& cache = Cache();
    std::fill(std::begin(cache.stamps), std::end(cache.stamps), kEmptyStamp);
}

// Takes the view's four clip-space corners back to the room through the inverse view-projection
// matrix and returns the box around them. On false, bounds is left untouched.
bool Camera_ViewRectangle(CRoom* room, int32_t view, float* bounds)
{
    if (room == nullptr || !room->viewsEnabled || view < 0 || view >= ROOM_VIEW_COUNT || room->views[view] == nullptr ||
        !room->views[view]->visible) {
        return false;
    }
    std::fill(bounds, bounds + 4, 0.0f);
    CCamera* camera = g_CameraManager.GetCamera(room->views[view]->cameraId);
    if (camera == nullptr) {
        return true;
    }
    // The inverse is read just below, so pending changes to the camera have to reach its matrices
    // first.
    if (camera->NeedsMatrixRebuild()) {
        camera->Update();
    }
    Matrix4 inverse;
    camera->GetInvViewProjMat(&inverse);
    float corner[2];
    ClipToRoom(inverse, kClipCorners[0][0], kClipCorners[0][1], corner);
    // Starting from a real corner keeps 0 out of the minimum and maximum. All four corners are
    // needed because a turned view can have its extremes at any of them.
    float left = corner[0], right = corner[0], top = corner[1], bottom = corner[1];
    for (int32_t i = 1; i < 4; ++i) {
        ClipToRoom(inverse, kClipCorners[i][0], kClipCorners[i][1], corner);
        left = std::min(left, corner[0]);
        right = std::max(right, corner[0]);
        top = std::min(top, corner[1]);
        bottom = std::max(bottom, corner[1]);
    }
    // Truncation goes towards zero, not down: -10.7 becomes -10 and 10.7 becomes 10.
    bounds[0] = std::trunc(left);
    bounds[1] = std::trunc(top);
    bounds[2] = std::trunc(right);
    bounds[3] = std::trunc(bottom);
    return true;
}

// Turns the four corners about the pivot and takes their extremes. A width of 100 and a height of
// 50 turned by 90 degrees about (0, 0) give corners near (0, 0), (0, 100), (-50, 0) and (-50,
// 100), so the result is about {-50, 0, 0, 100}.
void Rect_GetRotatedBounds(const float rect[4], float pivotX, float pivotY, float angle, float out[4])
{
    if (std::fabs(angle) <= Math_GetEpsilon()) {
        std::copy(rect, rect + 4, out);
        return;
    }
    const double radians = static_cast<double>(angle) * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double corners[4][2] = {{0.0, 0.0}, {rect[2], 0.0}, {0.0, rect[3]}, {rect[2], rect[3]}};
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (int32_t i = 0; i < 4; ++i) {
        const double dx = corners[i][0] - pivotX;
        const double dy = corners[i][1] - pivotY;
        const double x = c * dx - s * dy + pivotX;
        const double y = s * dx + c * dy + pivotY;
        // The first corner replaces the initial zeros, which would otherwise stretch the box to
        // the origin.
        minX = i == 0 ? x : std::min(minX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxX = i == 0 ? x : std::max(maxX, x);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    out[0] = static_cast<float>(minX);
    out[1] = static_cast<float>(minY);
    out[2] = static_cast<float>(maxX);
    out[3] = static_cast<float>(maxY);
}
