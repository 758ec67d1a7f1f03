// DS_GCProxy: the collected object through which the collector sees the values a container holds.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Container kinds of a proxy; DS_PROXY_DETACHED once its container let it go.
enum DsProxyKind : int32_t {
    DS_PROXY_DETACHED = -1,
    DS_PROXY_MAP = 1,
    DS_PROXY_LIST = 2,
    DS_PROXY_STACK = 3,
    DS_PROXY_QUEUE = 4,
    DS_PROXY_GRID = 5,
    DS_PROXY_PRIORITY = 6,
};

// While attached the proxy is a permanent root, so everything its container holds stays alive.
// A detached proxy is an ordinary unreachable object that the collector frees (on the main thread
// when the worker finds it).
class DS_GCProxy : public KVObjectBase {
public:
    DS_GCProxy(int32_t containerKind, void* container);

    // The base mark, then (when newly marked) every value the container holds.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // The container's proxy for a store of value (or second): made when there is none yet and a
    // value is of a collected kind. Returns the proxy, or null while none is needed.
    static DS_GCProxy* ForStore(DS_GCProxy*& proxy, int32_t containerKind, void* container, const RValue* value,
                                const RValue* second = nullptr);
    // For a copy from a container with a proxy: makes one when there is none.
    static DS_GCProxy* ForCopy(DS_GCProxy*& proxy, int32_t containerKind, void* container, const DS_GCProxy* source);
    // Stores a copy of value into slot by the storing rule: a value of a collected kind makes the
    // proxy when needed and is written with the proxy as collector context; plain values (and
    // their slots) are copied as they are.
    static void Store(DS_GCProxy*& proxy, int32_t containerKind, void* container, RValue* slot, const RValue* value);
    // Leaves the roots and forgets the container; the holder's pointer becomes null.
    static void Detach(DS_GCProxy*& proxy);

    int32_t containerKind;
    void* container;
};
