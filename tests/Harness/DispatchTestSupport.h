// Shared set-up of the event tests: the interpreter, probe built-ins that note the current event, and handlers in byte code.
#pragma once

#include "Harness/InstanceTestSupport.h"

#include "Files/Object/CEvent.h"
#include "Files/Run/CurrentEvent.h"

#include <functional>
#include <string>
#include <vector>

class CCode;

// What the probe built-in ev_note saw.
struct EventNote {
    CurrentEvent event;
    CInstance* self;
    CInstance* other;
    int32_t depth;
};

// Notes taken since the fixture's set-up, and the actions ev_act(k) runs (self, other).
extern std::vector<EventNote> g_eventNotes;
extern std::vector<std::function<void(CInstance*, CInstance*)>> g_eventActions;
extern double g_performResult;
extern int32_t g_performCountAfter;

// The interpreter, the variable registry, the internal built-ins and the probes, once per process:
//   ev_note()    notes the current event, self, other and the dispatch depth
//   ev_act(k)    runs g_eventActions[k]
//   ev_count()   gives the current argument count
//   ev_trace()   gives "name:line:builtin" of the innermost stack-trace frame and the current built-in
//   ev_fail()    raises the run-time error "boom"
//   ev_perform(id, ...)  Script_Perform of id with the other arguments; notes the result as a number
//                and the current argument count after it in g_performResult and g_performCountAfter
void DispatchTest_Install();

// Byte code that notes the event, then runs action k when k >= 0.
std::string DispatchTest_NoteProgram(int32_t action = -1);
// A block assembled from the text (the test fails on a mistake); the caller owns it.
CCode* DispatchTest_MakeCode(const std::string& text, const char* name = "test_event");

class DispatchTest : public InstanceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A handler written by definition object under (type, subtype): byte code from
    // DispatchTest_NoteProgram(action); without code when withCode is false.
    CEvent* AddHandler(CObject* object, int32_t type, int32_t subtype, int32_t action = -1, bool withCode = true);
    // Registers an action for ev_act and returns its number.
    int32_t AddAction(std::function<void(CInstance*, CInstance*)> action);
    // One visible view over the whole window (the room's size) whose new camera shows the room from
    // (viewX, viewY).
    void ViewRoomFrom(float viewX, float viewY);
};
