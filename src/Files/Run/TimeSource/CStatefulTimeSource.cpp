// CStatefulTimeSource: state changes over a whole subtree.
#include "Files/Run/TimeSource/CStatefulTimeSource.h"

void CStatefulTimeSource::Start()
{
    ChangeTreeState(-1, TIME_SOURCE_ACTIVE);
}

void CStatefulTimeSource::ChangeTreeState(int32_t from, int32_t to)
{
    VisitTree([from, to](CTimeSource* source) {
        if (source->kind == TIME_SOURCE_STATELESS_ROOT) {
            return;
        }
        auto* stateful = static_cast<CStatefulTimeSource*>(source);
        if (from < 0 || stateful->state == from) {
            stateful->state = to;
        }
    });
}
