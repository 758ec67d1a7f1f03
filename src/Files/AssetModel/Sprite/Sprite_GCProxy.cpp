// Sprite_GCProxy: creation as a root, marking through the sprite's settings, freeing.
#include "Files/AssetModel/Sprite/Sprite_GCProxy.h"

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"

// Registers the proxy with the collector and as a root on creation, passes marking on to the
// nine-slice settings of its sprite, and deletes the proxy on either free path.
Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : KVObjectBase(0, KIND_UNSET), sprite(owner)
{
    GC_RegisterObject(this, OBJECT_KIND_CONTAINER);
    GC_AddRoot(this);
}

bool Sprite_GCProxy::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    if (sprite != nullptr && sprite->nineSlice != nullptr) {
        GC_QueueMark(sprite->nineSlice);
    }
    return true;
}

void Sprite_GCProxy::Free(bool keepSmallMap)
{
    // Weak references and variables go first, because the object no longer exists after the
    // delete.
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void Sprite_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}
