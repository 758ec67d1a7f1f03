// CConfigurableTimeSource: configuration checks, time advance, expiry and firing of a script-made source.
#include "Files/Run/TimeSource/CConfigurableTimeSource.h"

#include <cmath>

#include "Platform/Console.h"
#include "Files/Run/TimeSource/TSCallback_GCProxy.h"

namespace {

// The largest double below 2^63: every stored period fits an i64 without an undefined conversion.
constexpr double kMaxStoredPeriod = 9223372036854774784.0;
// Shortest seconds period: one microsecond, the clock's unit.
constexpr double kMinSecondsPeriod = 0.000001;
constexpr double kMicrosecondsPerSecond = 1000000.0;

int64_t BoundedToInt64(double value)
{
    return value >= kMaxStoredPeriod ? static_cast<int64_t>(kMaxStoredPeriod) : static_cast<int64_t>(value);
}

// Keeps a collected object alive for a call unless it already is a permanent root.
class ScopedRoot {
public:
    explicit ScopedRoot(KVObjectBase* object)
        : m_object(object != nullptr && !GC_GetRootContainer()->Contains(object) ? object : nullptr)
    {
        if (m_object != nullptr) {
            GC_AddRoot(m_object);
        }
    }
    ~ScopedRoot()
    {
        if (m_object != nullptr) {
            GC_RemoveRoot(m_object);
        }
    }
    ScopedRoot(const ScopedRoot&) = delete;
    ScopedRoot& operator=(const ScopedRoot&) = delete;

private:
    KVObjectBase* m_object;
};

}  // namespace

int64_t TimeSource_StoredPeriod(double requested, int32_t units)
{
    if (units == TIME_SOURCE_FRAMES) {
        return BoundedToInt64(std::isnan(requested) || requested < 1.0 ? 1.0 : requested);
    }
    const double seconds = std::isnan(requested) || requested < kMinSecondsPeriod ? kMinSecondsPeriod : requested;
    return BoundedToInt64(seconds * kMicrosecondsPerSecond);
}

CConfigurableTimeSource::~CConfigurableTimeSource()
{
    if (callbackHolder != nullptr) {
        callbackHolder->Release();
    }
    if (argumentRoot != nullptr) {
        GC_RemoveRoot(argumentRoot);
    }
    for (KVObjectBase* root : m_retired) {
        GC_RemoveRoot(root);
    }
    RValue_Free(&callback);
}

void CConfigurableTimeSource::Tick(int64_t step)
{
    pending = step;
    if (state == TIME_SOURCE_ACTIVE) {
        elapsed += units == TIME_SOURCE_SECONDS ? step : 1;
    }
    for (CTimeSource* child : children) {
        child->Tick(step);
    }
}

CTimeSource* CConfigurableTimeSource::FindSourceInCallback()
{
    return inCallback ? this : CTimeSource::FindSourceInCallback();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    pendingDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start()
{
    if (remainingRepetitions == 0) {
        remainingRepetitions = totalRepetitions;
        elapsed = 0;
    }
    CStatefulTimeSource::Start();
}

bool CConfigurableTimeSource::IsExpired() const
{
    if (pendingDestruction || state != TIME_SOURCE_ACTIVE) {
        return false;
    }
    if (elapsed >= period) {
        return true;
    }
    if (expiryType != TIME_SOURCE_EXPIRE_NEAREST || units != TIME_SOURCE_SECONDS) {
        return false;
    }
    const int64_t left = period - elapsed;
    return left <= LastStep() && left < LastStep() - left;
}

void CConfigurableTimeSource::Fire()
{
    ++fireCount;
    if (remainingRepetitions > 0) {
        --remainingRepetitions;
    }
    if (remainingRepetitions != 0) {
        elapsed = elapsed < period ? elapsed - period : elapsed % period;
    } else {
        elapsed = period;
        if (kind == TIME_SOURCE_SELF_DESTRUCTING) {
            pendingDestruction = true;
        } else {
            state = TIME_SOURCE_STOPPED;
        }
    }
    // The callback may reconfigure this source: the call runs on its own copies of the callback and
    // the argument pointers, and the roots given up meanwhile are released only afterwards.
    ScopedRValue method;
    RValue_CopyInit(&method.value, &callback);
    ScopedRoot methodRoot(method.value.Kind() == KIND_OBJECT ? method.value.obj : nullptr);
    std::vector<RValue*> arguments = argumentPointers;
    ScopedRValue result;
    KVObjectBase* global = g_pGlobalObject;
    const bool outer = !inCallback;
    inCallback = true;
    try {
        VM_CallMethod(global, global, &result.value, static_cast<int32_t>(arguments.size()), &method.value,
                      arguments.data());
    } catch (...) {
        if (outer) {
            inCallback = false;
        }
        throw;
    }
    if (outer) {
        inCallback = false;
        for (KVObjectBase* root : m_retired) {
            GC_RemoveRoot(root);
        }
        m_retired.clear();
    }
}

void CConfigurableTimeSource::Retire(KVObjectBase* root)
{
    if (root == nullptr) {
        return;
    }
    if (inCallback) {
        m_retired.push_back(root);
    } else {
        GC_RemoveRoot(root);
    }
}

void CConfigurableTimeSource::ReplaceCallback(const RValue* newCallback)
{
    Retire(callbackHolder);
    callbackHolder = nullptr;
    if (newCallback->Kind() == KIND_OBJECT && newCallback->obj != nullptr) {
        callbackHolder = new TSCallback_GCProxy(newCallback->obj);
        RValue_Free(&callback);
        callback = *newCallback;
        return;
    }
    RValue_Set(&callback, newCallback);
}

bool CConfigurableTimeSource::ReplaceArguments(const RValue* arguments)
{
    Retire(argumentRoot);
    argumentRoot = nullptr;
    argumentPointers.clear();
    argumentCount = 0;
    if (arguments == nullptr || arguments->arr == nullptr) {
        return true;
    }
    RefArray* source = arguments->arr;
    if (g_ArrayCopyOnWrite) {
        ++source->refCount;  // the clone gives one back; the script's array keeps its own
    }
    RefArray* clone = RefArray_Clone(source, 0, 0, 0x7FFFFFFF);
    if (clone == nullptr) {
        return false;
    }
    argumentRoot = RefArray_HolderObject(clone);
    GC_AddRoot(argumentRoot);
    argumentCount = RefArray_Length(clone);
    for (int32_t i = 0; i < argumentCount; ++i) {
        argumentPointers.push_back(RefArray_ElementAt(clone, i));
    }
    return true;
}

bool CConfigurableTimeSource::Configure(double newPeriod, int32_t newUnits, const RValue* newCallback,
                                        const RValue* arguments, int64_t repetitions, int32_t newExpiryType)
{
    if (newUnits != TIME_SOURCE_SECONDS && newUnits != TIME_SOURCE_FRAMES) {
        VM_Error("Illegal time source unit type: %d", newUnits);
        return false;
    }
    const bool tooLow = std::isnan(newPeriod) || newPeriod < (newUnits == TIME_SOURCE_FRAMES ? 1.0 : kMinSecondsPeriod);
    if (newUnits == TIME_SOURCE_FRAMES) {
        if (tooLow) {
            ErrorConsole->Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        } else if (std::isfinite(newPeriod) && newPeriod != std::trunc(newPeriod)) {
            ErrorConsole->Output(
                "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
        }
    } else if (tooLow) {
        ErrorConsole->Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    }
    if (!VM_IsCallable(newCallback)) {
        VM_Error("Time source callback must be a method or function");
        return false;
    }
    if (arguments != nullptr && arguments->Kind() != KIND_ARRAY) {
        VM_Error("Time source callback arguments must be an array");
        return false;
    }
    if (repetitions == 0 || repetitions < -1) {
        VM_Error("Illegal time source repetition value: %d", static_cast<int32_t>(repetitions));
        return false;
    }
    if (newExpiryType != TIME_SOURCE_EXPIRE_NEAREST && newExpiryType != TIME_SOURCE_EXPIRE_AFTER) {
        VM_Error("Illegal time source expiry type: %d", newExpiryType);
        return false;
    }
    period = TimeSource_StoredPeriod(newPeriod, newUnits);
    units = newUnits;
    totalRepetitions = repetitions;
    expiryType = newExpiryType;
    ReplaceCallback(newCallback);
    if (!ReplaceArguments(arguments)) {
        return false;
    }
    ChangeTreeState(-1, TIME_SOURCE_INITIAL);
    ResetCounters();
    return true;
}

void CConfigurableTimeSource::ResetCounters()
{
    elapsed = 0;
    fireCount = 0;
    remainingRepetitions = totalRepetitions;
}
