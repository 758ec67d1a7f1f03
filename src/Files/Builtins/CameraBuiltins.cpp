// The camera and view built-ins over the camera table and the current room's view records.
#include "Files/Builtins/CameraBuiltins.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

#include <cmath>

namespace {

// A 4 by 4 matrix, passed to and from scripts as one flat array in the order of Matrix4's m.
constexpr int32_t kMatrixElements = 16;
// camera_create_view: x, y, width and height are required; angle, target, speeds and borders follow.
constexpr int kCreateViewRequired = 4;

// The count check of a camera_ row: false after "<name>() - wrong number of arguments".
bool CountIs(int argc, int expected, const char* name)
{
    // The match is exact: extra arguments are refused as well as missing ones. Callers rely on it
    // before they index args.
    if (argc == expected) {
        return true;
    }
    VM_Error("%s() - wrong number of arguments", name);
    return false;
}

// The result -1, the count checked and the camera of argument 0 (null when unknown or refused).
CCamera* CameraOf(RValue& result, int argc, RValue* args, int expected, const char* name)
{
    // The -1 is written before any check, so it stands for every refusal. Callers that do not
    // write a result of their own, such as the setters, return -1 on success too. A wrong count
    // raises an error, while an unknown id just gives null with no message from here.
    RValue_SetReal(&result, -1.0);
    if (!CountIs(argc, expected, name)) {
        return nullptr;
    }
    // Argument 0 is read after the count has matched, so expected must be at least 1.
    return g_CameraManager.GetCamera(KVGetInt32(args, 0));
}

void ReturnHook(RValue& result, const RValue& hook)
{
    // Replaces the -1 that CameraOf left in the result with the hook value as the camera holds it,
    // whatever its kind.
    RValue_Set(&result, &hook);
}

// Arguments 1 and 2 as floats.
void ReadPair(RValue* args, float* a, float* b)
{
    *a = KVGetFloat(args, 1);
    *b = KVGetFloat(args, 2);
}

// The 16 floats of argument 1, or false after the row's own message.
bool ReadMatrixArgument(RValue* args, const char* name, Matrix4* out)
{
    // The kind is tested before the pointer, which has meaning for an array value alone. The
    // caller must already have checked that argument 1 exists.
    if (args[1].Kind() != KIND_ARRAY || args[1].arr == nullptr) {
        VM_Error("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    RefArray* array = args[1].arr;
    // The length must be exactly 16; an array of 15 or 17 entries is refused before anything is
    // written to out.
    if (RefArray_Length(array) != kMatrixElements) {
        VM_Error("%s() - must be %d entries in array", name, kMatrixElements);
        return false;
    }
    for (int32_t i = 0; i < kMatrixElements; ++i) {
        // Script numbers are doubles and are narrowed to float here, so a value such as 0.1 loses
        // precision and does not read back exactly equal.
        out->m[i] = static_cast<float>(RValue_ToReal(RefArray_ElementAt(array, i)));
    }
    return true;
}

void ReturnMatrix(RValue& result, const Matrix4& m)
{
    // The floats are widened into a local array first because the script array is built from
    // doubles.
    double values[kMatrixElements];
    for (int32_t i = 0; i < kMatrixElements; ++i) {
        values[i] = m.m[i];
    }
    Script_ReturnRealArray(result, values, kMatrixElements);
}

BUILTIN_FUNCTION(F_CameraCreate)
{
    RValue_SetReal(&result, -1.0);
    // There is no camera argument to look up, so this row checks its count itself instead of going
    // through CameraOf.
    if (argc != 0) {
        VM_Error("camera_create() - doesn't take any arguments");
        return;
    }
    RValue_SetReal(&result, g_CameraManager.CreateCamera()->GetID());
}

BUILTIN_FUNCTION(F_CameraCreateView)
{
    RValue_SetReal(&result, -1.0);
    // This is a minimum, unlike the exact counts of CountIs, because up to six optional arguments
    // may follow.
    if (argc < kCreateViewRequired) {
        VM_Error("camera_create_view() - must have at least %d arguments", kCreateViewRequired);
        return;
    }
    // The camera is created after the count check, so a refused call leaves no unused camera in
    // the table.
    CCamera* camera = g_CameraManager.CreateCamera();
    RValue_SetReal(&result, camera->GetID());
    camera->SetViewX(KVGetFloat(args, 0));
    camera->SetViewY(KVGetFloat(args, 1));
    camera->SetViewWidth(KVGetFloat(args, 2));
    camera->SetViewHeight(KVGetFloat(args, 3));
    // Optional arguments are filled by position, so one can be given only if those before it are
    // given too. A call with six arguments sets the angle and target and leaves both speeds at -1
    // and both borders at 0.
    camera->SetViewAngle(argc > 4 ? KVGetFloat(args, 4) : 0.0f);
    camera->target = argc > 5 ? KVGetInt32(args, 5) : -1;
    camera->speedX = argc > 6 ? KVGetFloat(args, 6) : -1.0f;
    camera->speedY = argc > 7 ? KVGetFloat(args, 7) : -1.0f;
    camera->borderX = argc > 8 ? KVGetFloat(args, 8) : 0.0f;
    camera->borderY = argc > 9 ? KVGetFloat(args, 9) : 0.0f;
    // The matrices are built at once from the fields set above, whereas the later setters for
    // position, size and angle just mark the camera.
    camera->RebuildMatrices();
}

BUILTIN_FUNCTION(F_CameraDestroy)
{
    if (CCamera* camera = CameraOf(result, argc, args, 1, "camera_destroy")) {
        // The result stays -1 after a successful destroy, so a script cannot tell it from a failed
        // one by the return value.
        g_CameraManager.DestroyCamera(camera->GetID());
    }
}

BUILTIN_FUNCTION(F_CameraApply)
{
    if (CCamera* camera = CameraOf(result, argc, args, 1, "camera_apply")) {
        // The camera is applied first and then recorded as the active one, which is what
        // camera_get_active reports.
        camera->Apply();
        g_CameraManager.SetActiveCamera(camera->GetID());
    }
}

BUILTIN_FUNCTION(F_CameraCopyTransforms)
{
    RValue_SetReal(&result, -1.0);
    // Two cameras are looked up here, so the row does not use CameraOf and gives each missing
    // camera its own message.
    if (!CountIs(argc, 2, "camera_copy_transforms")) {
        return;
    }
    CCamera* destination = g_CameraManager.GetCamera(KVGetInt32(args, 0));
    CCamera* source = g_CameraManager.GetCamera(KVGetInt32(args, 1));
    if (destination == nullptr) {
        VM_Error("camera_copy_transforms() - camera to copy to doesn't exist");
        return;
    }
    if (source == nullptr) {
        VM_Error("camera_copy_transforms() - camera to copy from doesn't exist");
        return;
    }
    // Comparing the pointers catches the same id given twice. By this point both are known to be
    // non-null.
    if (source == destination) {
        VM_Error("camera_copy_transforms() - source and destination cameras are the same");
        return;
    }
    // The view rectangle, speeds, borders, angle and both matrices are copied. The target and the
    // three script hooks are not, so the destination goes on following its own target and running
    // its own scripts.
    destination->SetViewX(source->GetViewX());
    destination->SetViewY(source->GetViewY());
    destination->SetViewWidth(source->GetViewWidth());
    destination->SetViewHeight(source->GetViewHeight());
    destination->speedX = source->speedX;
    destination->speedY = source->speedY;
    destination->borderX = source->borderX;
    destination->borderY = source->borderY;
    destination->SetViewAngle(source->GetViewAngle());
    // The matrices are set directly and the destination is not marked for a rebuild here, so
    // matrices that a script supplied to the source carry over instead of being derived again from
    // the fields.
    destination->SetViewMat(source->GetViewMat());
    destination->SetProjMat(source->GetProjMat());
}

BUILTIN_FUNCTION(F_CameraGetActive)
{
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    // With no active camera the answer is the number -1, the same value that the other rows give
    // on failure.
    RValue_SetReal(&result, camera != nullptr ? camera->GetID() : -1);
}

BUILTIN_FUNCTION(F_CameraGetDefault)
{
    // The stored default id is looked up instead of being returned as it is, so an id with no
    // camera behind it reads as -1.
    const CCamera* camera = g_CameraManager.GetCamera(Camera_GetDefaultViewId());
    RValue_SetReal(&result, camera != nullptr ? camera->GetID() : -1);
}

BUILTIN_FUNCTION(F_CameraSetDefault)
{
    // Without an argument there is no id to read.
    if (argc < 1) {
        VM_Error("camera_set_default() - wrong number of arguments");
        return;
    }
    const int32_t id = KVGetInt32(args, 0);
    // An unknown id is ignored without a message and the previous default stays in force. The
    // result is not written in either case.
    if (g_CameraManager.GetCamera(id) != nullptr) {
        Camera_SetDefaultViewId(id);
    }
}

// Shared by the view and projection setters; name is used in the error texts and projection picks
// the matrix that is replaced.
void SetMatrix(RValue& result, int argc, RValue* args, const char* name, bool projection)
{
    CCamera* camera = CameraOf(result, argc, args, 2, name);
    Matrix4 m;
    // The null test comes first, so a refused count never reaches the read of argument 1. The
    // matrix m is uninitialised until ReadMatrixArgument returns true, and must not be used before
    // that.
    if (camera == nullptr || !ReadMatrixArgument(args, name, &m)) {
        return;
    }
    // A pending rebuild is settled before the new matrix is stored. Left pending, it would run at
    // the next matrix read in RebuiltCamera and could replace the script's matrix with one derived
    // from the view fields.
    if (camera->NeedsMatrixRebuild()) {
        camera->RebuildMatrices();
    }
    if (projection) {
        camera->SetProjMat(m);
    } else {
        camera->SetViewMat(m);
    }
}

BUILTIN_FUNCTION(F_CameraSetViewMat)
{
    SetMatrix(result, argc, args, "camera_set_view_mat", false);
}

BUILTIN_FUNCTION(F_CameraSetProjMat)
{
    SetMatrix(result, argc, args, "camera_set_proj_mat", true);
}

BUILTIN_FUNCTION(F_CameraSetUpdateScript)
{
    if (CCamera* camera = CameraOf(result, argc, args, 2, "camera_set_update_script")) {
        // The hook is passed on as a raw value without a check of its kind here; the matching
        // getter hands back what the camera holds.
        camera->SetUpdateScript(args[1]);
    }
}

BUILTIN_FUNCTION(F_CameraSetBeginScript)
{
    if (CCamera* camera = CameraOf(result, argc, args, 2, "camera_set_begin_script")) {
        camera->SetBeginScript(args[1]);
    }
}

BUILTIN_FUNCTION(F_CameraSetEndScript)
{
    if (CCamera* camera = CameraOf(result, argc, args, 2, "camera_set_end_script")) {
        camera->SetEndScript(args[1]);
    }
}

BUILTIN_FUNCTION(F_CameraSetViewPos)
{
    if (CCamera* camera = CameraOf(result, argc, args, 3, "camera_set_view_pos")) {
        camera->SetViewX(KVGetFloat(args, 1));
        camera->SetViewY(KVGetFloat(args, 2));
        // Marking instead of rebuilding lets a script change position, size and angle in a row and
        // pay for one rebuild, when the matrices are next needed.
        camera->MarkForRebuild();
    }
}

BUILTIN_FUNCTION(F_CameraSetViewSize)
{
    if (CCamera* camera = CameraOf(result, argc, args, 3, "camera_set_view_size")) {
        camera->SetViewWidth(KVGetFloat(args, 1));
        camera->SetViewHeight(KVGetFloat(args, 2));
        camera->MarkForRebuild();
    }
}

BUILTIN_FUNCTION(F_CameraSetViewSpeed)
{
    if (CCamera* camera = CameraOf(result, argc, args, 3, "camera_set_view_speed")) {
        // Speed and border are written straight to the fields with no mark for a rebuild, in
        // contrast to position, size and angle.
        ReadPair(args, &camera->speedX, &camera->speedY);
    }
}

BUILTIN_FUNCTION(F_CameraSetViewBorder)
{
    if (CCamera* camera = CameraOf(result, argc, args, 3, "camera_set_view_border")) {
        ReadPair(args, &camera->borderX, &camera->borderY);
    }
}

BUILTIN_FUNCTION(F_CameraSetViewAngle)
{
    if (CCamera* camera = CameraOf(result, argc, args, 2, "camera_set_view_angle")) {
        camera->SetViewAngle(KVGetFloat(args, 1));
        camera->MarkForRebuild();
    }
}

BUILTIN_FUNCTION(F_CameraSetViewTarget)
{
    if (CCamera* camera = CameraOf(result, argc, args, 2, "camera_set_view_target")) {
        // The target is stored as a plain int32 with no check that it exists; a negative one reads
        // back as a number from camera_get_view_target.
        camera->target = KVGetInt32(args, 1);
    }
}

// A camera whose matrices are marked is rebuilt before they are read.
CCamera* RebuiltCamera(RValue& result, int argc, RValue* args, const char* name)
{
    CCamera* camera = CameraOf(result, argc, args, 1, name);
    // Without this step a script that moved the camera and then asked for its matrix would get the
    // one from before the move.
    if (camera != nullptr && camera->NeedsMatrixRebuild()) {
        camera->RebuildMatrices();
    }
    return camera;
}

BUILTIN_FUNCTION(F_CameraGetViewMat)
{
    if (CCamera* camera = RebuiltCamera(result, argc, args, "camera_get_view_mat")) {
        ReturnMatrix(result, camera->GetViewMat());
    }
}

BUILTIN_FUNCTION(F_CameraGetProjMat)
{
    if (CCamera* camera = RebuiltCamera(result, argc, args, "camera_get_proj_mat")) {
        // This returns the flipped projection, while camera_set_proj_mat stores the array through
        // SetProjMat and camera_copy_transforms uses the unflipped GetProjMat. Keep the three
        // apart when changing any of them.
        ReturnMatrix(result, camera->GetFlippedProjMat());
    }
}

BUILTIN_FUNCTION(F_CameraGetUpdateScript)
{
    if (CCamera* camera = CameraOf(result, argc, args, 1, "camera_get_update_script")) {
        ReturnHook(result, camera->updateScript);
    }
}

BUILTIN_FUNCTION(F_CameraGetBeginScript)
{
    if (CCamera* camera = CameraOf(result, argc, args, 1, "camera_get_begin_script")) {
        ReturnHook(result, camera->beginScript);
    }
}

BUILTIN_FUNCTION(F_CameraGetEndScript)
{
    if (CCamera* camera = CameraOf(result, argc, args, 1, "camera_get_end_script")) {
        ReturnHook(result, camera->endScript);
    }
}

// The float getters share one shape: the camera of argument 0, one field.
template <float (*Read)(const CCamera&)>
void GetField(RValue& result, int argc, RValue* args, const char* name)
{
    // Read is a template argument, so each getter is its own instance with the reader fixed at
    // compile time. On a null camera the -1 from CameraOf remains.
    if (const CCamera* camera = CameraOf(result, argc, args, 1, name)) {
        RValue_SetReal(&result, Read(*camera));
    }
}

// These small readers give methods and plain fields the one signature that GetField's template
// parameter accepts.
float ViewX(const CCamera& c) { return c.GetViewX(); }
float ViewY(const CCamera& c) { return c.GetViewY(); }
float ViewWidth(const CCamera& c) { return c.GetViewWidth(); }
float ViewHeight(const CCamera& c) { return c.GetViewHeight(); }
float SpeedX(const CCamera& c) { return c.speedX; }
float SpeedY(const CCamera& c) { return c.speedY; }
float BorderX(const CCamera& c) { return c.borderX; }
float BorderY(const CCamera& c) { return c.borderY; }
float Angle(const CCamera& c) { return c.GetViewAngle(); }

// The name passed along appears in the wrong-count error, so it has to match the row's name in the
// table below.
BUILTIN_FUNCTION(F_CameraGetViewX) { GetField<ViewX>(result, argc, args, "camera_get_view_x"); }
BUILTIN_FUNCTION(F_CameraGetViewY) { GetField<ViewY>(result, argc, args, "camera_get_view_y"); }
BUILTIN_FUNCTION(F_CameraGetViewWidth) { GetField<ViewWidth>(result, argc, args, "camera_get_view_width"); }
BUILTIN_FUNCTION(F_CameraGetViewHeight) { GetField<ViewHeight>(result, argc, args, "camera_get_view_height"); }
BUILTIN_FUNCTION(F_CameraGetViewSpeedX) { GetField<SpeedX>(result, argc, args, "camera_get_view_speed_x"); }
BUILTIN_FUNCTION(F_CameraGetViewSpeedY) { GetField<SpeedY>(result, argc, args, "camera_get_view_speed_y"); }
BUILTIN_FUNCTION(F_CameraGetViewBorderX) { GetField<BorderX>(result, argc, args, "camera_get_view_border_x"); }
BUILTIN_FUNCTION(F_CameraGetViewBorderY) { GetField<BorderY>(result, argc, args, "camera_get_view_border_y"); }
BUILTIN_FUNCTION(F_CameraGetViewAngle) { GetField<Angle>(result, argc, args, "camera_get_view_angle"); }

BUILTIN_FUNCTION(F_CameraGetViewTarget)
{
    if (const CCamera* camera = CameraOf(result, argc, args, 1, "camera_get_view_target")) {
        // A negative target, such as the default -1, is returned as a plain number. Zero and above
        // becomes an instance reference, so the answer has two kinds and scripts should test for a
        // negative value first.
        if (camera->target < 0) {
            RValue_SetReal(&result, camera->target);
        } else {
            RValue_SetRef(&result, INSTANCE_REF_TAG, camera->target);
        }
    }
}

// The view rows forward to the view variables' accessors: element i of the current room's views,
// an index outside 0..7 selecting view 0; without a room getters read -1 (0 for the camera) and
// setters do nothing.
enum class ViewField { Camera, Visible, XPort, YPort, WPort, HPort, SurfaceId };

// Null means that there is no current room; both ViewGet and ViewSet depend on that test.
RoomView* ViewOf(int32_t index)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return nullptr;
    }
    // Casting to unsigned folds both range checks into one: -1 becomes 4294967295, which fails the
    // comparison and selects view 0, as 8 does, while 3 selects view 3.
    return room->views[static_cast<uint32_t>(index) < static_cast<uint32_t>(ROOM_VIEW_COUNT) ? index : 0];
}

int32_t RoundedInt(double value)
{
    // Rounding comes first, so the truncation has no fraction left to cut: 2.7 gives 3, not 2. In
    // the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return Real_ToInt32Truncated(std::nearbyint(value));
}

void ViewGet(RValue& result, int argc, RValue* args, ViewField field)
{
    // A call without arguments is treated like a missing room and raises no error, whereas ViewSet
    // reports too few arguments.
    const RoomView* view = argc >= 1 ? ViewOf(KVGetInt32(args, 0)) : nullptr;
    if (view == nullptr) {
        RValue_SetReal(&result, field == ViewField::Camera ? 0.0 : -1.0);
        return;
    }
    switch (field) {
    case ViewField::Camera: RValue_SetReal(&result, view->cameraId); break;
    case ViewField::Visible: RValue_SetReal(&result, view->visible ? 1.0 : 0.0); break;
    case ViewField::XPort: RValue_SetReal(&result, view->portX); break;
    case ViewField::YPort: RValue_SetReal(&result, view->portY); break;
    case ViewField::WPort: RValue_SetReal(&result, view->portWidth); break;
    case ViewField::HPort: RValue_SetReal(&result, view->portHeight); break;
    // The surface is returned as a typed reference, unlike the other fields, which are plain
    // numbers.
    case ViewField::SurfaceId: RValue_SetRef(&result, kRefSurface, view->surfaceId); break;
    }
}

void ViewSet(int argc, RValue* args, ViewField field, const char* name)
{
    // Both the index and the value are needed: fewer arguments would read past the array.
    if (argc < 2) {
        VM_Error("%s() - wrong number of arguments", name);
        return;
    }
    RoomView* view = ViewOf(KVGetInt32(args, 0));
    if (view == nullptr) {
        return;
    }
    // The surface is handled before the general read because its value is taken as a surface
    // reference, not as a real to be rounded.
    if (field == ViewField::SurfaceId) {
        view->surfaceId = KVGetRefIndex(args, 1, kRefSurface, false);
        return;
    }
    const double value = KVGetReal(args, 1);
    switch (field) {
    case ViewField::Camera:
        // The new id has to be stored before the refresh, or the lookup array would be rebuilt
        // from the old one.
        view->cameraId = RoundedInt(value);
        // The lookup array names the views' cameras.
        g_CameraManager.RefreshViewCameras();
        break;
    // The value is rounded before the test, so 0.5 rounds to 0 and hides the view, 0.6 shows it,
    // and negative numbers hide it.
    case ViewField::Visible: view->visible = RoundedInt(value) > 0; break;
    case ViewField::XPort: view->portX = RoundedInt(value); break;
    case ViewField::YPort: view->portY = RoundedInt(value); break;
    case ViewField::WPort: view->portWidth = RoundedInt(value); break;
    case ViewField::HPort: view->portHeight = RoundedInt(value); break;
    // Already dealt with above; the case is listed so that the switch names every ViewField.
    case ViewField::SurfaceId: break;
    }
}

// The getters pass no name because ViewGet raises no errors of its own.
BUILTIN_FUNCTION(F_ViewGetCamera) { ViewGet(result, argc, args, ViewField::Camera); }
BUILTIN_FUNCTION(F_ViewGetVisible) { ViewGet(result, argc, args, ViewField::Visible); }
BUILTIN_FUNCTION(F_ViewGetXport) { ViewGet(result, argc, args, ViewField::XPort); }
BUILTIN_FUNCTION(F_ViewGetYport) { ViewGet(result, argc, args, ViewField::YPort); }
BUILTIN_FUNCTION(F_ViewGetWport) { ViewGet(result, argc, args, ViewField::WPort); }
BUILTIN_FUNCTION(F_ViewGetHport) { ViewGet(result, argc, args, ViewField::HPort); }
BUILTIN_FUNCTION(F_ViewGetSurfaceId) { ViewGet(result, argc, args, ViewField::SurfaceId); }
// The setters do not pass result on, so nothing here writes a return value, not even the -1 that
// the camera setters leave.
BUILTIN_FUNCTION(F_ViewSetCamera) { ViewSet(argc, args, ViewField::Camera, "view_set_camera"); }
BUILTIN_FUNCTION(F_ViewSetVisible) { ViewSet(argc, args, ViewField::Visible, "view_set_visible"); }
BUILTIN_FUNCTION(F_ViewSetXport) { ViewSet(argc, args, ViewField::XPort, "view_set_xport"); }
BUILTIN_FUNCTION(F_ViewSetYport) { ViewSet(argc, args, ViewField::YPort, "view_set_yport"); }
BUILTIN_FUNCTION(F_ViewSetWport) { ViewSet(argc, args, ViewField::WPort, "view_set_wport"); }
BUILTIN_FUNCTION(F_ViewSetHport) { ViewSet(argc, args, ViewField::HPort, "view_set_hport"); }
BUILTIN_FUNCTION(F_ViewSetSurfaceId) { ViewSet(argc, args, ViewField::SurfaceId, "view_set_surface_id"); }

// The handlers have internal linkage, so a new one is reachable by scripts only once it has a row
// here. The last number is the declared argument count: camera_create_view declares its 4 required
// ones although it reads up to 10. For the camera rows that use CameraOf it must agree with the
// expected count in the handler.
constexpr BuiltinEntry kCameraFunctions[] = {
    {"camera_create", &F_CameraCreate, 0},
    {"camera_create_view", &F_CameraCreateView, 4},
    {"camera_destroy", &F_CameraDestroy, 1},
    {"camera_apply", &F_CameraApply, 1},
    {"camera_copy_transforms", &F_CameraCopyTransforms, 2},
    {"camera_get_active", &F_CameraGetActive, 0},
    {"camera_get_default", &F_CameraGetDefault, 0},
    {"camera_set_default", &F_CameraSetDefault, 1},
    {"camera_set_view_mat", &F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", &F_CameraSetProjMat, 2},
    {"camera_set_update_script", &F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", &F_CameraSetBeginScript, 2},
    {"camera_set_end_script", &F_CameraSetEndScript, 2},
    {"camera_set_view_pos", &F_CameraSetViewPos, 3},
    {"camera_set_view_size", &F_CameraSetViewSize, 3},
    {"camera_set_view_speed", &F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", &F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", &F_CameraSetViewAngle, 2},
    {"camera_set_view_target", &F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", &F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", &F_CameraGetProjMat, 1},
    {"camera_get_update_script", &F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", &F_CameraGetBeginScript, 1},
    {"camera_get_end_script", &F_CameraGetEndScript, 1},
    {"camera_get_view_x", &F_CameraGetViewX, 1},
    {"camera_get_view_y", &F_CameraGetViewY, 1},
    {"camera_get_view_width", &F_CameraGetViewWidth, 1},
    {"camera_get_view_height", &F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", &F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", &F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", &F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", &F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", &F_CameraGetViewAngle, 1},
    {"camera_get_view_target", &F_CameraGetViewTarget, 1},
    {"view_get_camera", &F_ViewGetCamera, 1},
    {"view_get_visible", &F_ViewGetVisible, 1},
    {"view_get_xport", &F_ViewGetXport, 1},
    {"view_get_yport", &F_ViewGetYport, 1},
    {"view_get_wport", &F_ViewGetWport, 1},
    {"view_get_hport", &F_ViewGetHport, 1},
    {"view_get_surface_id", &F_ViewGetSurfaceId, 1},
    {"view_set_camera", &F_ViewSetCamera, 2},
    {"view_set_visible", &F_ViewSetVisible, 2},
    {"view_set_xport", &F_ViewSetXport, 2},
    {"view_set_yport", &F_ViewSetYport, 2},
    {"view_set_wport", &F_ViewSetWport, 2},
    {"view_set_hport", &F_ViewSetHport, 2},
    {"view_set_surface_id", &F_ViewSetSurfaceId, 2},
};

}  // namespace

std::span<const BuiltinEntry> Camera_FunctionTable()
{
    // The span refers to the constant table itself, which lives as long as the program, so callers
    // may keep it.
    return kCameraFunctions;
}

void Camera_RegisterFunctions()
{
    // Registers the same table that Camera_FunctionTable exposes, so the two cannot drift apart.
    Function_AddTable(kCameraFunctions);
}
