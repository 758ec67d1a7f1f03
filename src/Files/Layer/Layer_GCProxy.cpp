// Layer_GCProxy: marking a layer's values through a root, and letting go when the layer goes.
#include "Files/Layer/Layer_GCProxy.h"

#include "Files/Layer/CLayer.h"

Layer_GCProxy::Layer_GCProxy(CLayer* owner) : KVObjectBase(0, KIND_UNSET), layer(owner)
{
    GC_RegisterObject(this, OBJECT_KIND_CONTAINER);
    // As a root the proxy is reached by the collector without any script value having to refer to
    // it.
    GC_AddRoot(this);
}

bool Layer_GCProxy::Mark(uint32_t* markBits, int32_t bitCount)
{
    // A false result from the base ends the marking here, so the layer's values are not queued
    // again.
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    if (layer != nullptr) {
        for (const RValue* value : {&layer->beginScript, &layer->endScript, &layer->effect}) {
            // Values of other kinds, such as a script number, hold no object to mark.
            if (value->Kind() == KIND_OBJECT && value->obj != nullptr) {
                GC_QueueMark(value->obj);
            }
        }
    }
    return true;
}

void Layer_GCProxy::Free(bool keepSmallMap)
{
    // Weak references and variables are let go first, as both steps still need the object that the
    // last line deletes.
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void Layer_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void Layer_GCProxy::DetachLayer()
{
    // Cleared so that a later Mark cannot follow a pointer to a layer that is gone.
    layer = nullptr;
    GC_RemoveRoot(this);
}
