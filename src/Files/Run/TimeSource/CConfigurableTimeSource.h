// CConfigurableTimeSource: a script-made source with a period, repetitions and a callback.
#pragma once

#include <vector>

#include "Files/Code/Script.h"
#include "Files/Run/TimeSource/CStatefulTimeSource.h"

class TSCallback_GCProxy;

// Units of a period.
enum TimeSourceUnits : int32_t {
    TIME_SOURCE_SECONDS = 0,
    TIME_SOURCE_FRAMES = 1,
};

// Expiry types: fire when less than half a step remains, or only once the period has passed.
enum TimeSourceExpiry : int32_t {
    TIME_SOURCE_EXPIRE_NEAREST = 0,
    TIME_SOURCE_EXPIRE_AFTER = 1,
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    CConfigurableTimeSource(int32_t sourceId, CTimeSource* parentSource, int32_t sourceKind = TIME_SOURCE_CONFIGURABLE)
        : CStatefulTimeSource(sourceKind, sourceId), parent(parentSource)
    {
    }
    // Releases the callback holder and the argument root from the collector's roots first.
    ~CConfigurableTimeSource() override;

    CTimeSource* GetParent() override { return parent; }
    // Records the step as the last one; an active source advances (by the step, or one frame).
    void Tick(int64_t step) override;
    CTimeSource* FindSourceInCallback() override;
    void MarkForDestruction(bool recursive) override;
    // Renews spent repetitions, then activates the subtree.
    void Start() override;
    // Slot 7: counts the expiry, keeps the remainder, and calls the callback.
    virtual void Fire();

    // Checks and stores a new configuration (false after a run-time error that returned); the whole
    // subtree goes back to state 0. arguments is null when none were given.
    bool Configure(double newPeriod, int32_t newUnits, const RValue* newCallback, const RValue* arguments,
                   int64_t repetitions, int32_t newExpiryType);
    // Whether the source fires in this pass.
    bool IsExpired() const;
    // State 0, remaining repetitions renewed, nothing elapsed, nothing fired.
    void ResetCounters();

    // The last step received lives in the base's pending-time field.
    int64_t LastStep() const { return pending; }

    // Fields, in this order.
    int64_t elapsed = 0;
    int64_t period = 1;
    bool pendingDestruction = false;
    CTimeSource* parent;
    TSCallback_GCProxy* callbackHolder = nullptr;
    RValue callback = RValue_MakeUndefined();
    KVObjectBase* argumentRoot = nullptr;
    std::vector<RValue*> argumentPointers;
    int32_t argumentCount = 0;
    int32_t units = TIME_SOURCE_SECONDS;
    int64_t totalRepetitions = 1;
    int64_t remainingRepetitions = 1;
    int64_t fireCount = 0;
    int32_t expiryType = TIME_SOURCE_EXPIRE_AFTER;
    bool inCallback = false;

private:
    void ReplaceCallback(const RValue* newCallback);
    bool ReplaceArguments(const RValue* arguments);
    // Roots given up while the callback runs: released once it has returned.
    void Retire(KVObjectBase* root);
    std::vector<KVObjectBase*> m_retired;
};

// The stored period for a requested one: frames at least 1, seconds at least a microsecond, both
// bounded by the largest double below 2^63; NaN counts as too low.
int64_t TimeSource_StoredPeriod(double requested, int32_t units);
