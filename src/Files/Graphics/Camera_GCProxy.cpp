// Camera_GCProxy: marking a camera's hooks through a root, and letting go when the camera goes.
#include "Files/Graphics/Camera_GCProxy.h"

#include "Files/Graphics/CCamera.h"

// Lets the collector see the method values held in a camera's three hooks. The constructor
// registers the proxy and makes it a root, so marking reaches the hooks through it for as long as
// the camera is attached. DetachCamera ends both ties, after which the proxy can be collected like
// other objects.
Camera_GCProxy::Camera_GCProxy(CCamera* owner) : KVObjectBase(0, KIND_UNSET), camera(owner)
{
    GC_RegisterObject(this, OBJECT_KIND_CONTAINER);
    GC_AddRoot(this);
}

bool Camera_GCProxy::Mark(uint32_t* markBits, int32_t bitCount)
{
    // False from the base ends the work here, so the hooks are queued only once per marking.
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    if (camera != nullptr) {
        for (const RValue* hook : {&camera->beginScript, &camera->endScript, &camera->updateScript}) {
            if (hook->Kind() == KIND_OBJECT && hook->obj != nullptr) {
                GC_QueueMark(hook->obj);
            }
        }
    }
    return true;
}

void Camera_GCProxy::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void Camera_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void Camera_GCProxy::DetachCamera()
{
    // Mark checks this pointer, so a later marking of the detached proxy doesn't touch the camera.
    camera = nullptr;
    GC_RemoveRoot(this);
}
