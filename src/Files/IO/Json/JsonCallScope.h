// JsonCallScope: the settings of one JSON conversion (filters, the keep-strings flag) and its walk state (depth, a stop).
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Containers (arrays, structs, maps and lists) a value may nest inside one another when it is
// written as JSON. The converter and json-c's writer both recurse once per level, so this bounds
// the stack they use on the main thread: deep enough for any saved game data, shallow enough to
// leave the caller's stack to the script that called.
constexpr int32_t kJsonNestingLimit = 1000;
// Depth of the tokener json_parse and json_decode read with: every text the writer makes within
// the limit reads back (json-c counts one level more than the containers a value nests in).
constexpr int32_t kJsonTokenerDepth = kJsonNestingLimit + 1;

// The state every converter reads: the settings of the call in progress.
struct JsonCallState {
    RValue stringifyFilter = RValue_MakeUndefined();  // a method value, or undefined
    RValue parseFilter = RValue_MakeUndefined();
    bool keepStrings = false;
    CInstance* self = nullptr;  // what the filters run with
    CInstance* other = nullptr;
    int32_t depth = 0;      // containers entered by the walk in progress
    bool tooDeep = false;   // a container nested beyond kJsonNestingLimit was met
    bool unwinding = false; // a filter left a script exception unwinding

    bool HasStringifyFilter() const { return stringifyFilter.Kind() == KIND_OBJECT; }
    bool HasParseFilter() const { return parseFilter.Kind() == KIND_OBJECT; }
    // Once set, every conversion gives up at once (null trees, undefined values).
    bool Stopped() const { return tooDeep || unwinding; }
    // Calls filter (key, value) with result receiving its answer; false when it left an exception
    // unwinding (then unwinding is set). An exception thrown as such passes through.
    bool CallFilter(const RValue& filter, const char* key, const RValue* value, RValue* result);
};

// Installs the settings of one call for its lifetime and puts back the ones it found, also when a
// filter's exception unwinds through it; nested calls (a filter that converts JSON itself) each
// have their own.
class JsonCallScope {
public:
    // No filters and no keep-strings flag: what every engine caller converts with.
    JsonCallScope();
    // Filters that are not callable (VM_IsCallable) are left unset; callable ones are held as
    // method values (a function index is made a method).
    JsonCallScope(const RValue* stringifyFilter, const RValue* parseFilter, bool keepStrings, CInstance* self,
                  CInstance* other);
    ~JsonCallScope();
    JsonCallScope(const JsonCallScope&) = delete;
    JsonCallScope& operator=(const JsonCallScope&) = delete;

    const JsonCallState& State() const { return m_state; }

private:
    JsonCallState m_state;
    JsonCallState* m_previous;
};

// The state of the innermost call (a plain one when no scope is open).
JsonCallState& JsonCall_Current();

// Counts one container level of the walk for its scope; entering beyond the limit sets tooDeep.
class JsonDepthScope {
public:
    explicit JsonDepthScope(JsonCallState& call) : m_call(call)
    {
        if (++m_call.depth > kJsonNestingLimit) {
            m_call.tooDeep = true;
        }
    }
    ~JsonDepthScope() { --m_call.depth; }
    JsonDepthScope(const JsonDepthScope&) = delete;
    JsonDepthScope& operator=(const JsonDepthScope&) = delete;

private:
    JsonCallState& m_call;
};
