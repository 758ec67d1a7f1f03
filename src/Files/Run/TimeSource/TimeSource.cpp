// The time sources' process-wide state and the back ends the time built-ins call.
#include "Files/Run/TimeSource/TimeSource.h"

#include <unordered_map>

#include "Files/Run/TimeSource/CSelfDestructingTimeSource.h"
#include "Platform/Console.h"

namespace {

struct TimeSourceGlobals {
    CTimeSource* globalRoot = nullptr;
    CStatefulTimeSource* gameRoot = nullptr;
    CTimeSource* delayedRoot = nullptr;
    int32_t nextId = 0;
    std::unordered_map<int32_t, CTimeSource*>* ids = nullptr;
};

TimeSourceGlobals g_TimeSources;

void MissingId(int32_t id)
{
    ErrorConsole->Output("Error: Index %d does not correspond to an existing time source\n", id);
}

CTimeSource* FindOrReport(int32_t id)
{
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr) {
        MissingId(id);
    }
    return source;
}

CConfigurableTimeSource* Configurable(CTimeSource* source)
{
    return source != nullptr && source->kind >= TIME_SOURCE_CONFIGURABLE ? static_cast<CConfigurableTimeSource*>(source)
                                                                         : nullptr;
}

int32_t TakeId()
{
    return g_TimeSources.nextId++;
}

void ForgetSubtreeIds(CTimeSource* source)
{
    source->VisitTree([](CTimeSource* each) {
        if (each->id != TIME_SOURCE_GLOBAL_ID && each->id != TIME_SOURCE_GAME_ID) {
            g_TimeSources.ids->erase(each->id);
        }
    });
}

// Configures a new source under parent; false (source deleted) when a check failed.
bool ConfigureNew(CConfigurableTimeSource* source, double period, int32_t units, const RValue* callback,
                  const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    bool configured = false;
    try {
        configured = source->Configure(period, units, callback, arguments, repetitions, expiryType);
    } catch (...) {
        delete source;
        throw;
    }
    if (!configured) {
        delete source;
    }
    return configured;
}

}  // namespace

void TimeSource_Init()
{
    if (g_TimeSources.ids != nullptr) {
        return;
    }
    g_TimeSources.ids = new std::unordered_map<int32_t, CTimeSource*>();
    g_TimeSources.globalRoot = new CTimeSource(TIME_SOURCE_STATELESS_ROOT, TIME_SOURCE_GLOBAL_ID);
    g_TimeSources.gameRoot = new CStatefulTimeSource(TIME_SOURCE_STATEFUL_ROOT, TIME_SOURCE_GAME_ID);
    g_TimeSources.gameRoot->state = TIME_SOURCE_ACTIVE;
    g_TimeSources.delayedRoot = new CTimeSource(TIME_SOURCE_STATELESS_ROOT, TIME_SOURCE_DELAYED_ID);
    g_TimeSources.nextId = TIME_SOURCE_DELAYED_ID + 1;
    (*g_TimeSources.ids)[TIME_SOURCE_GLOBAL_ID] = g_TimeSources.globalRoot;
    (*g_TimeSources.ids)[TIME_SOURCE_GAME_ID] = g_TimeSources.gameRoot;
}

void TimeSource_Shutdown()
{
    delete g_TimeSources.globalRoot;
    delete g_TimeSources.gameRoot;
    delete g_TimeSources.delayedRoot;
    delete g_TimeSources.ids;
    g_TimeSources = TimeSourceGlobals{};
}

CTimeSource* TimeSource_GetGlobalRoot() { return g_TimeSources.globalRoot; }
CTimeSource* TimeSource_GetGameRoot() { return g_TimeSources.gameRoot; }
CTimeSource* TimeSource_GetDelayedRoot() { return g_TimeSources.delayedRoot; }

CTimeSource* TimeSource_Find(int32_t id)
{
    if (g_TimeSources.ids == nullptr) {
        return nullptr;
    }
    auto found = g_TimeSources.ids->find(id);
    return found != g_TimeSources.ids->end() ? found->second : nullptr;
}

bool TimeSource_Exists(int32_t id)
{
    return TimeSource_Find(id) != nullptr;
}

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    CTimeSource* parent = FindOrReport(parentId);
    if (parent == nullptr) {
        return -1;
    }
    auto* source = new CConfigurableTimeSource(TakeId(), parent);
    if (!ConfigureNew(source, period, units, callback, arguments, repetitions, expiryType)) {
        ErrorConsole->Output("Error: Failed to create the time source\n");
        return -1;
    }
    parent->AddChild(source);
    (*g_TimeSources.ids)[source->id] = source;
    return source->id;
}

int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool repeat)
{
    CTimeSource* parent = g_TimeSources.delayedRoot;
    if (parent == nullptr) {
        ErrorConsole->Output("Error: Failed to find the self-destructing time source parent\n");
        return -1;
    }
    auto* source = new CSelfDestructingTimeSource(TakeId(), parent);
    if (!ConfigureNew(source, period, units, callback, nullptr, repeat ? -1 : 1, TIME_SOURCE_EXPIRE_AFTER)) {
        ErrorConsole->Output("Error: Failed to create the time source\n");
        return -1;
    }
    parent->AddChild(source);
    source->Start();
    return source->id;
}

void TimeSource_CancelCall(int32_t id)
{
    CTimeSource* source = g_TimeSources.delayedRoot != nullptr ? g_TimeSources.delayedRoot->FindDescendant(id) : nullptr;
    if (source == nullptr) {
        MissingId(id);
        return;
    }
    CConfigurableTimeSource* call = Configurable(source);
    if (call == nullptr) {
        ErrorConsole->Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    if (call->inCallback) {
        call->MarkForDestruction(false);
    } else {
        call->parent->RemoveChild(call);
    }
}

void TimeSource_Destroy(int32_t id)
{
    CConfigurableTimeSource* source = nullptr;
    if (CTimeSource* found = FindOrReport(id)) {
        source = Configurable(found);
        if (source == nullptr) {
            ErrorConsole->Output("Error: Cannot destroy a built-in time source\n");
            return;
        }
    } else {
        return;
    }
    if (!source->children.empty()) {
        ErrorConsole->Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n",
                             id);
        return;
    }
    ForgetSubtreeIds(source);
    if (source->inCallback) {
        source->MarkForDestruction(false);
    } else {
        source->parent->RemoveChild(source);
    }
}

void TimeSource_DestroyTree(int32_t id)
{
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr) {
        return;
    }
    ForgetSubtreeIds(source);
    if (source->FindSourceInCallback() != nullptr) {
        source->MarkForDestruction(true);
    } else {
        source->GetParent()->RemoveChild(source);
    }
}

namespace {

// The stateful source of id for a state change, or null after the message for a stateless root.
CStatefulTimeSource* StatefulForChange(int32_t id)
{
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr) {
        return nullptr;
    }
    if (source->kind == TIME_SOURCE_STATELESS_ROOT) {
        ErrorConsole->Output("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// The configurable source of id, or null after the missing-id message or builtInMessage.
CConfigurableTimeSource* ConfigurableOrReport(int32_t id, const char* builtInMessage)
{
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr) {
        return nullptr;
    }
    CConfigurableTimeSource* configurable = Configurable(source);
    if (configurable == nullptr) {
        ErrorConsole->Output("%s", builtInMessage);
    }
    return configurable;
}

constexpr const char* kCannotReset = "Error: Cannot reset a built-in time source\n";

}  // namespace

void TimeSource_Start(int32_t id)
{
    if (CStatefulTimeSource* source = StatefulForChange(id)) {
        source->Start();
    }
}

void TimeSource_Pause(int32_t id)
{
    if (CStatefulTimeSource* source = StatefulForChange(id)) {
        source->ChangeTreeState(TIME_SOURCE_ACTIVE, TIME_SOURCE_PAUSED);
    }
}

void TimeSource_Resume(int32_t id)
{
    if (CStatefulTimeSource* source = StatefulForChange(id)) {
        source->ChangeTreeState(TIME_SOURCE_PAUSED, TIME_SOURCE_ACTIVE);
    }
}

void TimeSource_Stop(int32_t id)
{
    CConfigurableTimeSource* source = ConfigurableOrReport(id, "Error: Cannot stop a built-in time source\n");
    if (source == nullptr) {
        return;
    }
    source->VisitTree([](CTimeSource* each) {
        CConfigurableTimeSource* node = Configurable(each);
        if (node != nullptr && node->state != TIME_SOURCE_INITIAL && node->remainingRepetitions != 0) {
            node->state = TIME_SOURCE_STOPPED;
            node->elapsed = 0;
        }
    });
}

void TimeSource_Reset(int32_t id)
{
    if (CConfigurableTimeSource* source = ConfigurableOrReport(id, kCannotReset)) {
        source->ChangeTreeState(-1, TIME_SOURCE_INITIAL);
        source->ResetCounters();
    }
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, int32_t expiryType)
{
    if (CConfigurableTimeSource* source = ConfigurableOrReport(id, kCannotReset)) {
        source->Configure(period, units, callback, arguments, repetitions, expiryType);
    }
}

namespace {

// The configurable source of id for a getter; null (and no message) for a built-in root.
CConfigurableTimeSource* ForGetter(int32_t id)
{
    return Configurable(FindOrReport(id));
}

constexpr double kMicrosecondsPerSecond = 1000000.0;

double InUnits(const CConfigurableTimeSource* source, int64_t amount)
{
    return source->units == TIME_SOURCE_SECONDS ? static_cast<double>(amount) / kMicrosecondsPerSecond
                                                : static_cast<double>(amount);
}

}  // namespace

int32_t TimeSource_GetParent(int32_t id)
{
    CConfigurableTimeSource* source = ForGetter(id);
    return source != nullptr ? source->parent->id : -1;
}

double TimeSource_GetPeriod(int32_t id)
{
    CConfigurableTimeSource* source = ForGetter(id);
    return source != nullptr ? InUnits(source, source->period) : -1.0;
}

int64_t TimeSource_GetRepsCompleted(int32_t id)
{
    CConfigurableTimeSource* source = ForGetter(id);
    return source != nullptr ? source->fireCount : -1;
}

int64_t TimeSource_GetRepsRemaining(int32_t id)
{
    CConfigurableTimeSource* source = ForGetter(id);
    return source != nullptr ? source->remainingRepetitions : -1;
}

int32_t TimeSource_GetState(int32_t id)
{
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr || source->kind == TIME_SOURCE_STATELESS_ROOT) {
        return -1;
    }
    return static_cast<CStatefulTimeSource*>(source)->state;
}

double TimeSource_GetTimeRemaining(int32_t id)
{
    CConfigurableTimeSource* source = ForGetter(id);
    if (source == nullptr) {
        return -1.0;
    }
    const int64_t left = source->period - source->elapsed;
    return InUnits(source, left > 0 ? left : 0);
}

int32_t TimeSource_GetUnits(int32_t id)
{
    CConfigurableTimeSource* source = ForGetter(id);
    return source != nullptr ? source->units : -1;
}

const std::vector<CTimeSource*>* TimeSource_GetChildren(int32_t id)
{
    CTimeSource* source = FindOrReport(id);
    return source != nullptr ? &source->children : nullptr;
}

int32_t TimeSource_Count()
{
    if (g_TimeSources.ids == nullptr) {
        return 0;
    }
    constexpr size_t kBuiltInEntries = 2;  // the global and game roots
    return static_cast<int32_t>(g_TimeSources.ids->size() - kBuiltInEntries + g_TimeSources.delayedRoot->children.size());
}
