// CCurvePoint: registration under its script class with its two properties.
#include "Files/Sequence/CCurvePoint.h"

#include <iterator>

namespace {

// Sets up the script class of a curve point and gives scripts its position and value. Writes
// restamp the point, which is how a channel holding it learns that its samples are stale.
KVObjectBase* g_PointPrototype = nullptr;

template <float CCurvePoint::*Field>
void GetField(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (!Property_RefuseIndex(args[0])) {
        RValue_SetReal(result, static_cast<CCurvePoint*>(self)->*Field);
    }
}

template <float CCurvePoint::*Field>
void SetField(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!Property_RefuseIndex(args[1])) {
        auto* point = static_cast<CCurvePoint*>(self);
        // Script numbers are narrowed to single precision, so 0.1 reads back slightly different.
        point->*Field = static_cast<float>(RValue_ToReal(args[0]));
        point->MarkModified();
    }
}

// The Bezier handles have no row, so scripts cannot reach them through these properties.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"posx", &GetField<&CCurvePoint::posx>, &SetField<&CCurvePoint::posx>},
    {"value", &GetField<&CCurvePoint::value>, &SetField<&CCurvePoint::value>},
};

}  // namespace

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_CURVE_POINT)
{
    InitWithPrototype(&g_PointPrototype, "CurvePoint", "CurvePointPrototype", kProperties,
                      static_cast<int32_t>(std::size(kProperties)));
}
