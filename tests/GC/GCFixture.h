// The fixture of the collector tests: a clean collector per test, test roots and an object that records its deletion.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Files/Code/Struct/KVObjectBase.h"

// A non-struct object (instance kind) that counts its deletions and notes the deleting thread.
class TrackedObject : public KVObjectBase {
public:
    TrackedObject();
    ~TrackedObject() override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    static int s_deleted;
    static std::thread::id s_lastDeletingThread;
};

class GCTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Objects a root source of the fixture keeps alive.
    void Root(KVObjectBase* object) { m_roots.push_back(object); }
    void Unroot(KVObjectBase* object);

    static KVObjectBase* NewStruct();
    // Whether the object still holds its registry slot (a freed object does not).
    static bool IsRegistered(const KVObjectBase* object);
    static bool InSet(int32_t generation, KVObjectBase* object);
    static int32_t Id(const char* name);
    // A variable name made of a letter and a number ("c12").
    static std::string Name(char prefix, int number);
    // Runs per-frame steps until the pass ends; returns the number of steps it took.
    static int32_t RunPassInSteps(int32_t stepLimit = 100000);

private:
    static void MarkRoots(void* context);
    std::vector<KVObjectBase*> m_roots;
};
