// Shared set-up of the resource family's tests: the interpreter and probes, the family registered, empty room, path, script and tag tables.
#pragma once

#include "BuiltinCall.h"
#include "Harness/DispatchTestSupport.h"

#include <string>

class ResourceTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Script slots with these names (null: an empty slot), as the loader fills them.
    void FillScripts(std::initializer_list<const char*> names);
    // A byte-code script in slot index of a table filled before.
    void SetScriptCode(int32_t index, const std::string& text);
};

// CallBuiltin with the built-in made the current one, as the interpreter calls it (messages name it).
builtin_test::Value Resource_Call(const char* name, const std::vector<builtin_test::Value>& args);
// The registry index of a built-in name, or -1.
int32_t Resource_BuiltinIndex(const char* name);
// An asset reference value of the type and index.
builtin_test::Value Resource_AssetRef(int32_t type, int32_t index);
// The type and index of an asset reference value (-1, -1 for other values).
std::pair<int32_t, int32_t> Resource_RefParts(const builtin_test::Value& value);
