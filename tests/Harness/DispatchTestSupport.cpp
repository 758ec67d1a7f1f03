// Shared set-up of the event tests.
#include "Harness/DispatchTestSupport.h"

#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMTestReset.h"
#include "Files/Code/Struct/InternalBuiltins.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RoomChange.h"
#include "Files/Script/ScriptPerform.h"
#include "Harness/Assembler.h"

// Lets tests watch and steer event dispatch from inside byte code. Handlers assembled from text
// call the probe built-ins; the probes append to or read the globals here, and the test inspects
// these once dispatch returns. Set-up installs the probes, resets the run state and empties the
// notes and actions, so an action has to be added after set-up and before a handler naming its
// number runs.
std::vector<EventNote> g_eventNotes;
std::vector<std::function<void(CInstance*, CInstance*)>> g_eventActions;
double g_performResult = 0;
int32_t g_performCountAfter = 0;

namespace {

void Note(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    g_eventNotes.push_back(EventNote{Event_GetCurrent(), self, other, Event_GetDepth()});
    RValue_SetUndefined(&result);
}

void Act(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Without an argument k becomes the list's size, which fails the range check below, so nothing
    // runs.
    const auto k = argc > 0 ? static_cast<size_t>(RValue_AsReal(&args[0])) : g_eventActions.size();
    if (k < g_eventActions.size()) {
        g_eventActions[k](self, other);
    }
    RValue_SetUndefined(&result);
}

void Count(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Reads the interpreter's own count, not the one passed to this built-in, so the answer
    // describes the code that is calling.
    RValue_SetReal(&result, VM_CurrentArgumentCount());
}

void Perform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ScopedRValue performed;
    const int32_t id = argc > 0 ? static_cast<int32_t>(RValue_AsReal(&args[0])) : -1;
    // The first argument is consumed as the id: ev_perform(7, 1, 2) performs script 7 with the two
    // arguments 1 and 2.
    Script_Perform(id, self, other, argc - 1, &performed.value, args + 1);
    g_performResult = RValue_AsReal(&performed.value);
    // Taken only after the script has returned, so a test can tell whether the performed call left
    // the caller's argument count intact.
    g_performCountAfter = VM_CurrentArgumentCount();
    RValue_SetUndefined(&result);
}

// "name:line:builtin" of the innermost stack-trace frame and the current built-in.
void Trace(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // With no frame on the trace the answer is plain "none", without colons.
    const StackTraceFrame* head = StackTrace_GetHead();
    const std::string text = head != nullptr ? std::string(head->name) + ":" + std::to_string(head->line) + ":" + RFunction_GetName()
                                             : std::string("none");
    RValue_SetString(&result, text.c_str());
}

void Fail(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    VM_Error("boom");
    RValue_SetUndefined(&result);
}

void RegisterProbes()
{
    Function_Add("ev_note", &Note, 0);
    Function_Add("ev_act", &Act, 1);
    Function_Add("ev_count", &Count, 0);
    Function_Add("ev_trace", &Trace, 0);
    Function_Add("ev_fail", &Fail, 0);
    // -1 instead of a fixed count, because any number of script arguments may follow the id.
    Function_Add("ev_perform", &Perform, -1);
}

}  // namespace

void DispatchTest_Install()
{
    // The static's initialiser runs once per process; the comma operator keeps the variable
    // registry ahead of the interpreter.
    static const bool installed = (Code_Variable_Init(0, 0), VM_Init(), true);
    (void)installed;
    // A test that rebuilt the registry from the families has the internal built-ins but not the probes.
    int32_t found = -1;
    if (!Function_Find("@@This@@", &found)) {
        InternalBuiltins_Register();
    }
    // ev_note stands for all the probes, since they are registered together; looking it up first
    // keeps repeated set-ups from adding them twice.
    if (!Function_Find("ev_note", &found)) {
        RegisterProbes();
    }
}

std::string DispatchTest_NoteProgram(int32_t action)
{
    std::string text = "call.i ev_note 0\npopz.v\n";
    if (action >= 0) {
        // Action 2 gives push.i 2, conv.i.v, call.i ev_act 1, popz.v. The conversion is there
        // because built-ins take their arguments as RValues, and each popz.v drops an unused
        // result to keep the stack balanced.
        text += "push.i " + std::to_string(action) + "\nconv.i.v\ncall.i ev_act 1\npopz.v\n";
    }
    return text + "exit.i\n";
}

CCode* DispatchTest_MakeCode(const std::string& text, const char* name)
{
    Assembler assembler;
    // An EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value; after
    // a mistake the test is marked failed but goes on.
    EXPECT_TRUE(assembler.Assemble(text)) << assembler.Error();
    return assembler.MakeCode(name, 0, 0);
}

void DispatchTest::SetUp()
{
    InstanceTest::SetUp();
    DispatchTest_Install();
    VM_ResetRunStateForTests();
    Event_SetCurrent(CurrentEvent{});
    Event_ResetDispatch();
    // A room change left pending by an earlier test must not reach this one.
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    // g_performResult and g_performCountAfter are not reset, so they mean something only after
    // ev_perform has run in the same test.
    g_eventNotes.clear();
    g_eventActions.clear();
}

void DispatchTest::TearDown()
{
    // Actions may capture instances or the fixture, so they go before the base class tears down.
    g_eventActions.clear();
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    VM_ResetRunStateForTests();
    InstanceTest::TearDown();
}

CEvent* DispatchTest::AddHandler(CObject* object, int32_t type, int32_t subtype, int32_t action, bool withCode)
{
    auto* event = new CEvent(object->objectIndex);
    if (withCode) {
        event->code = DispatchTest_MakeCode(DispatchTest_NoteProgram(action));
    }
    object->AddEvent(type, subtype, event);
    return event;
}

int32_t DispatchTest::AddAction(std::function<void(CInstance*, CInstance*)> action)
{
    g_eventActions.push_back(std::move(action));
    // Numbers follow the order of adding, from 0, and index g_eventActions directly; they hold
    // until the list is cleared.
    return static_cast<int32_t>(g_eventActions.size()) - 1;
}

void DispatchTest::ViewRoomFrom(float viewX, float viewY)
{
    const float w = static_cast<float>(m_room->width);
    const float h = static_cast<float>(m_room->height);
    GR_ApplicationSurface_SetSize(m_room->width, m_room->height);
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewX(viewX);
    camera->SetViewY(viewY);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->MarkForRebuild();
    m_room->viewsEnabled = true;
    m_room->views[0]->visible = true;
    // Port and view share the same w and h, so nothing is scaled: with viewX 100, window x 10
    // shows room x 110.
    Window_RegisterViewPort(0, 0, 0, w, h, viewX, viewY, w, h, 0, -1, camera->GetID());
}
