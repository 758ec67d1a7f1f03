// Shared pieces of the sequence property tests: objects kept alive until a test ends, script values of texts and objects, and the errors refused writes raise.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Harness/ScriptErrorCapture.h"

// The end of the message a write at an array index past the entries raises.
constexpr const char* kIndexError =
    " is invalid\nYou can only overwrite an existing entry or add a new one just following the existing entries";

// The first error a step raised: a getter that refuses leaves its result unset, and the interpreter
// then adds its own error about the value read.
std::string SequenceTest_FirstError(const ScriptErrorCapture& errors);

// The collector on the main thread with empty sequence and curve tables; the objects a test roots
// stay alive until it ends, and the tables are emptied and collected after it.
class SequencePropertyTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Kept alive by the test until it ends.
    template <class T>
    T* Rooted(T* object)
    {
        GC_AddRoot(object);
        m_roots.push_back(object);
        return object;
    }
    static std::string FirstError(const ScriptErrorCapture& errors) { return SequenceTest_FirstError(errors); }

    std::vector<KVObjectBase*> m_roots;
};
