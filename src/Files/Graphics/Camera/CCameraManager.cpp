// CCameraManager: the camera table's slots, look-ups and the saved-game form of every camera.
#include "Files/Graphics/Camera/CCameraManager.h"

#include <cstring>

#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Camera/CCamera.h"
#include "Platform/MemoryManager.h"

namespace {

// Bytes of a saved camera: id, 96 matrix floats, nine view floats, target, three hooks, two flags.
constexpr uint32_t kSavedCameraBytes = 4 + CAMERA_MATRIX_COUNT * 16 * 4 + 9 * 4 + 4 + 3 * 4 + 2 * 4;
// Each slot holds at least its presence flag.
constexpr uint32_t kSavedSlotBytes = 4;

// A hook holding an object value (a method) is saved as -1, any other value as its integer.
int32_t SavedHook(RValue* hook)
{
    // On loading, -1 is the value for no hook, so a method hook does not survive a save.
    return hook->Kind() == KIND_OBJECT ? -1 : static_cast<int32_t>(RValue_ToInt64(hook));
}

// The order and sizes must match ReadCamera and kSavedCameraBytes: 4 + 384 + 36 + 4 + 12 + 8 = 448
// bytes. A field added to one has to be added to all three.
void WriteCamera(IBuffer* buffer, CCamera* camera)
{
    BufferField_WriteS32(buffer, camera->id);
    for (const Matrix4& m : camera->matrices) {
        for (float value : m.m) {
            BufferField_WriteF32(buffer, value);
        }
    }
    for (float value : {camera->viewX, camera->viewY, camera->viewWidth, camera->viewHeight, camera->speedX,
                        camera->speedY, camera->borderX, camera->borderY, camera->angle}) {
        BufferField_WriteF32(buffer, value);
    }
    BufferField_WriteS32(buffer, camera->target);
    BufferField_WriteS32(buffer, SavedHook(&camera->beginScript));
    BufferField_WriteS32(buffer, SavedHook(&camera->endScript));
    BufferField_WriteS32(buffer, SavedHook(&camera->updateScript));
    BufferField_WriteS32(buffer, camera->is2D ? 1 : 0);
    BufferField_WriteS32(buffer, camera->needsRebuild ? 1 : 0);
}

// Does not stop at a failed read; the caller checks in.ok afterwards, before it uses the camera.
void ReadCamera(BufferFieldReader& in, CCamera* camera)
{
    camera->id = in.S32();
    for (Matrix4& m : camera->matrices) {
        for (float& value : m.m) {
            value = in.F32();
        }
    }
    for (float* value : {&camera->viewX, &camera->viewY, &camera->viewWidth, &camera->viewHeight, &camera->speedX,
                         &camera->speedY, &camera->borderX, &camera->borderY, &camera->angle}) {
        *value = in.F32();
    }
    camera->target = in.S32();
    for (RValue* hook : {&camera->beginScript, &camera->endScript, &camera->updateScript}) {
        // The constructor has already put a value in each hook, so it is released before being
        // overwritten.
        RValue_Free(hook);
        *hook = RValue_MakeReal(in.S32());
    }
    camera->is2D = in.Flag();
    camera->needsRebuild = in.Flag();
}

}  // namespace

CCameraManager::~CCameraManager()
{
    DestroyAll();
    MEMORY_FREE(m_slots);
}

CCamera* CCameraManager::GetCamera(int32_t id) const
{
    return id >= 0 && id < m_capacity ? m_slots[id] : nullptr;
}

// Grows to exactly the capacity asked for, without doubling. On failure the old array and capacity
// are untouched.
bool CCameraManager::Grow(int32_t capacity)
{
    if (capacity <= m_capacity) {
        return true;
    }
    // Cleared memory matters: slots past the old capacity must be null, because InsertCamera
    // deletes whatever its slot holds.
    auto* slots = static_cast<CCamera**>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(capacity) * sizeof(CCamera*)));
    if (slots == nullptr) {
        return false;
    }
    if (m_slots != nullptr) {
        std::memcpy(slots, m_slots, static_cast<size_t>(m_capacity) * sizeof(CCamera*));
        MEMORY_FREE(m_slots);
    }
    m_slots = slots;
    m_capacity = capacity;
    return true;
}

// Ownership passes to the table only when this returns true; after false the caller still has to
// delete the camera. A camera already in the slot is deleted.
bool CCameraManager::InsertCamera(CCamera* camera)
{
    if (camera == nullptr || camera->id < 0 || !Grow(camera->id + 1)) {
        return false;
    }
    delete m_slots[camera->id];
    m_slots[camera->id] = camera;
    return true;
}

// The array and its capacity remain, so the slots can be filled again without a new allocation.
void CCameraManager::DestroyAll()
{
    for (int32_t i = 0; i < m_capacity; ++i) {
        delete m_slots[i];
        m_slots[i] = nullptr;
    }
}

void CCameraManager::TakeFrom(CCameraManager& other)
{
    DestroyAll();
    MEMORY_FREE(m_slots);
    m_slots = other.m_slots;
    m_capacity = other.m_capacity;
    // The other table must let go of the array, or its destructor would delete the same cameras
    // again.
    other.m_slots = nullptr;
    other.m_capacity = 0;
}

void CCameraManager::Serialise(IBuffer* buffer) const
{
    BufferField_WriteS32(buffer, m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) {
        // Empty slots are written too, since a record's position is what Deserialise compares its
        // id with.
        BufferField_WriteS32(buffer, m_slots[i] != nullptr ? 1 : 0);
        if (m_slots[i] != nullptr) {
            WriteCamera(buffer, m_slots[i]);
        }
    }
}

bool CCameraManager::Deserialise(IBuffer* buffer)
{
    DestroyAll();
    BufferFieldReader in(buffer);
    const int32_t count = in.Count(kSavedSlotBytes);
    for (int32_t slot = 0; slot < count && in.ok; ++slot) {
        if (!in.Flag()) {
            continue;
        }
        // Checked once for the whole record, before the camera is allocated.
        if (buffer->BytesLeft() < kSavedCameraBytes) {
            in.Fail();
            break;
        }
        auto* camera = new CCamera();
        ReadCamera(in, camera);
        // A camera lives in the slot of its id; another id would let a save pick any table size.
        if (!in.ok || camera->id != slot || !InsertCamera(camera)) {
            delete camera;
            in.Fail();
        }
    }
    if (!in.ok) {
        // A load is all or nothing: cameras read before the bad record are dropped too.
        DestroyAll();
    }
    return in.ok;
}

CCameraManager& Camera_GetManager()
{
    // Built on the first call and destroyed at program exit, when its destructor frees the cameras
    // left in it.
    static CCameraManager manager;
    return manager;
}
