// CCurvePoint: registration under its script class.
#include "Files/Sequence/CCurvePoint.h"

namespace {

KVObjectBase* g_PointPrototype = nullptr;

}  // namespace

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_CURVE_POINT)
{
    InitWithPrototype(&g_PointPrototype, "CurvePoint", "CurvePointPrototype", nullptr, 0);
}
