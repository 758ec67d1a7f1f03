// The signatures of built-in variable getters and setters, and the row of a registration table.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// A getter GV_<Name> and a setter SV_<Name>: (instance or null, index, value) -> success.
#define VARIABLE_GETTER(name) \
    bool name([[maybe_unused]] CInstance* self, [[maybe_unused]] int32_t index, [[maybe_unused]] RValue* out)
#define VARIABLE_SETTER(name) \
    bool name([[maybe_unused]] CInstance* self, [[maybe_unused]] int32_t index, [[maybe_unused]] RValue* value)

struct BuiltinVariableRow {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
};

// Reference tags of the values the getters answer, from the families that own the resources.
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/DS/DsStore.h"
#include "Files/Layer/LayerScripts.h"

constexpr uint32_t VARIABLE_TAG_OBJECT = ASSET_REF_TAG_BASE + ASSET_TYPE_OBJECT;
constexpr uint32_t VARIABLE_TAG_SPRITE = ASSET_REF_TAG_BASE + ASSET_TYPE_SPRITE;
constexpr uint32_t VARIABLE_TAG_ROOM = ASSET_REF_TAG_BASE + ASSET_TYPE_ROOM;
// Paths have no asset type of their own in the resource family yet.
constexpr uint32_t VARIABLE_TAG_PATH = ASSET_REF_TAG_BASE + 4;
constexpr uint32_t VARIABLE_TAG_TIMELINE = ASSET_REF_TAG_BASE + ASSET_TYPE_TIMELINE;
