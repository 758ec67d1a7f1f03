// CSelfDestructingTimeSource: a delayed call (call_later), removed after its last expiry.
#pragma once

#include "Files/Run/TimeSource/CConfigurableTimeSource.h"

class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    CSelfDestructingTimeSource(int32_t sourceId, CTimeSource* parentSource)
        : CConfigurableTimeSource(sourceId, parentSource, TIME_SOURCE_SELF_DESTRUCTING)
    {
    }
};
