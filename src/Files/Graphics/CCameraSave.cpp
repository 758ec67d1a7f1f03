// The camera table's saved-game form: every camera's matrices, view, follow settings, hooks and flags.
#include "Files/Graphics/CCameraManager.h"

#include <initializer_list>

#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/IBuffer.h"

namespace {

// Bytes of a saved camera: id, six matrices of 16 floats, nine view floats, target, three hooks,
// two flags.
constexpr uint32_t kSavedCameraBytes = 4 + 6 * 16 * 4 + 9 * 4 + 4 + 3 * 4 + 2 * 4;
// Each slot holds at least its presence flag.
constexpr uint32_t kSavedSlotBytes = 4;

// A hook holding an object value (a method) is saved as -1, any other value as its integer.
int32_t SavedHook(const RValue* hook)
{
    return hook->Kind() == KIND_OBJECT ? -1 : static_cast<int32_t>(RValue_ToInt64(hook));
}

}  // namespace

void CCameraManager::Serialise(IBuffer* buffer) const
{
    BufferField_WriteS32(buffer, static_cast<int32_t>(slots.size()));
    for (const CCamera* camera : slots) {
        BufferField_WriteS32(buffer, camera != nullptr ? 1 : 0);
        if (camera == nullptr) {
            continue;
        }
        BufferField_WriteS32(buffer, camera->id);
        for (const Matrix4* m : {&camera->projMat, &camera->viewMat, &camera->viewProjMat, &camera->invProjMat,
                                 &camera->invViewMat, &camera->invViewProjMat}) {
            for (float value : m->m) {
                BufferField_WriteF32(buffer, value);
            }
        }
        for (float value : {camera->viewX, camera->viewY, camera->viewWidth, camera->viewHeight, camera->speedX,
                            camera->speedY, camera->borderX, camera->borderY, camera->angle}) {
            BufferField_WriteF32(buffer, value);
        }
        BufferField_WriteS32(buffer, camera->target);
        for (const RValue* hook : {&camera->beginScript, &camera->endScript, &camera->updateScript}) {
            BufferField_WriteS32(buffer, SavedHook(hook));
        }
        BufferField_WriteS32(buffer, camera->is2D ? 1 : 0);
        BufferField_WriteS32(buffer, camera->needsRebuild ? 1 : 0);
    }
}

bool CCameraManager::Deserialise(IBuffer* buffer)
{
    Clear();
    BufferFieldReader in(buffer);
    const int32_t count = in.Count(kSavedSlotBytes);
    for (int32_t slot = 0; slot < count && in.ok; ++slot) {
        if (!in.Flag()) {
            continue;
        }
        if (buffer->BytesLeft() < kSavedCameraBytes) {
            in.Fail();
            break;
        }
        auto* camera = new CCamera();
        camera->id = in.S32();
        for (Matrix4* m : {&camera->projMat, &camera->viewMat, &camera->viewProjMat, &camera->invProjMat,
                           &camera->invViewMat, &camera->invViewProjMat}) {
            for (float& value : m->m) {
                value = in.F32();
            }
        }
        for (float* value : {&camera->viewX, &camera->viewY, &camera->viewWidth, &camera->viewHeight, &camera->speedX,
                             &camera->speedY, &camera->borderX, &camera->borderY, &camera->angle}) {
            *value = in.F32();
        }
        camera->target = in.S32();
        for (RValue* hook : {&camera->beginScript, &camera->endScript, &camera->updateScript}) {
            RValue_Free(hook);
            *hook = RValue_MakeReal(in.S32());
        }
        camera->is2D = in.Flag();
        camera->needsRebuild = in.Flag();
        // A camera lives in the slot of its id; another id would let a save choose the table's size.
        if (!in.ok || camera->id != slot) {
            delete camera;
            in.Fail();
        } else if (!InsertCamera(camera, camera->id)) {
            in.Fail();
        }
    }
    if (!in.ok) {
        Clear();
    }
    return in.ok;
}
