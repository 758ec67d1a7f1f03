// TSCallback_GCProxy: a permanent collector root that keeps a time source's callback method alive.
#pragma once

#include "Files/Code/Script.h"

class TSCallback_GCProxy : public KVObjectBase {
public:
    // Registers the proxy (object kind 7) and makes it a permanent root.
    explicit TSCallback_GCProxy(KVObjectBase* heldMethod);

    // Marks as the base does and, when newly marked, queues the held method.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // Free the variables, then delete the proxy.
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // Drops the root; the collector frees the proxy once nothing reaches it.
    void Release();

    KVObjectBase* method;
};
