// CAnimCurveChannel: the sample builds (linear, Bezier, centripetal Catmull-Rom), the rebuild rule, the evaluation and the script properties.
#include "Files/Sequence/CAnimCurveChannel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Files/Sequence/CCurvePoint.h"
#include "Files/Sequence/CurveArrayProperty.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns a channel's points into a table of (x, y) samples and finds y for a given x by searching
// that table. Changing the type, iterations or points empties the table, and the next evaluation
// rebuilds it with the builder for the type. Edits made directly to a point are noticed by
// comparing its change stamp with the channel's, so code that alters a point must restamp it. The
// search relies on sample x values that do not fall. Catmull-Rom builds share one scratch buffer
// across channels, so two of them must not run at once.
KVObjectBase* g_ChannelPrototype = nullptr;

// A zero knot distance would divide by zero; this squared distance stands in for it.
constexpr float kLeastSquaredDistance = 0.0001f;
// Centripetal parameterisation: knot intervals are distances raised to this power.
constexpr double kCentripetalAlpha = 0.5;
// The most samples a channel's table holds (8 MiB of them): authored curves take a few dozen per
// segment, and a script's iteration count beyond this leaves the table empty rather than exhausting
// memory.
constexpr int64_t kMaxSamples = int64_t{1} << 20;

// Whether a table of count samples may be built; one debug-console line when not.
bool SamplesFit(int64_t count, const char* kind)
{
    if (count <= kMaxSamples) {
        return true;
    }
    DebugConsole->Output("Cannot evaluate %s animation curve, %lld samples are more than %lld\n", kind,
                         static_cast<long long>(count), static_cast<long long>(kMaxSamples));
    return false;
}

// The Catmull-Rom scratch points (normalised values, phantom ends), kept between builds.
std::vector<CurveSample> g_CatmullRomScratch;

// The square root of the distance between two points: points 4 apart give 2. Coinciding points
// give 0.0001, then 0.01, then 0.1, which keeps the knots strictly rising.
double KnotInterval(const CurveSample& a, const CurveSample& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    float d2 = dx * dx + dy * dy;
    if (d2 == 0.0f) {
        d2 = kLeastSquaredDistance;
    }
    return std::pow(std::sqrt(static_cast<double>(d2)), kCentripetalAlpha);
}

// (wa a + wb b), each coordinate rounded to single precision.
CurveSample Blend(double wa, const CurveSample& a, double wb, const CurveSample& b)
{
    return CurveSample{static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y)};
}

// Unchecked cast: the accessors below rely on self being a channel.
CAnimCurveChannel* Channel(KVObjectBase* self)
{
    return static_cast<CAnimCurveChannel*>(self);
}

const CurveArrayNames kPointsNames{"points", OBJECT_KIND_CURVE_POINT, "a point"};

void GetName(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (!Property_RefuseIndex(args[0])) {
        RValue_SetString(result, Channel(self)->name != nullptr ? Channel(self)->name : "");
    }
}

// Setters get the value in args[0] and the index in args[1]; getters get the index in args[0].
void SetName(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (Property_RefuseIndex(args[1])) {
        return;
    }
    CAnimCurveChannel* channel = Channel(self);
    channel->SetName(KVGetString(args[0], 0));
    // A pending point change is built in before the channel is restamped; afterwards the point
    // might no longer count as newer, and the old samples would stay.
    if (channel->NeedsRebuild()) {
        channel->RebuildSamples();
    }
    channel->MarkModified();
}

// The field is a template argument, so one body gives each integer property a plain function that
// fits the property table.
template <int32_t CAnimCurveChannel::*Field>
void GetNumber(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (!Property_RefuseIndex(args[0])) {
        RValue_SetReal(result, Channel(self)->*Field);
    }
}

// Type and iterations shape the samples: they are emptied for the next use to rebuild.
template <int32_t CAnimCurveChannel::*Field>
void SetNumber(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!Property_RefuseIndex(args[1])) {
        Channel(self)->*Field = RValue_ToInt32(args[0]);
        // An empty table forces a rebuild whatever the stamps say, so the restamp on the next line
        // cannot hide the change.
        Channel(self)->ClearSamples();
        Channel(self)->MarkModified();
    }
}

// Unlike the other properties, this one accepts an index, which is passed on to the array helper.
void GetPoints(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    CurveArray_Get(Channel(self)->points, result, Property_Index(args[0]));
}

void SetPoints(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CAnimCurveChannel* channel = Channel(self);
    // A refused assignment leaves the samples and the stamp as they were.
    if (CurveArray_Set(channel, channel->points, args[0], Property_Index(args[1]), kPointsNames)) {
        channel->ClearSamples();
        channel->MarkModified();
    }
}

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"name", &GetName, &SetName},
    {"type", &GetNumber<&CAnimCurveChannel::type>, &SetNumber<&CAnimCurveChannel::type>},
    {"iterations", &GetNumber<&CAnimCurveChannel::iterations>, &SetNumber<&CAnimCurveChannel::iterations>},
    {"points", &GetPoints, &SetPoints},
};

}  // namespace

CAnimCurveChannel::CAnimCurveChannel() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_CHANNEL)
{
    InitWithPrototype(&g_ChannelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype", kProperties,
                      static_cast<int32_t>(std::size(kProperties)));
}

// The name is the channel's own copy. The points are collected objects, kept alive through Mark
// and not freed here.
CAnimCurveChannel::~CAnimCurveChannel()
{
    MEMORY_FREE(name);
}

void CAnimCurveChannel::SetName(const char* text)
{
    MEMORY_FREE(name);
    name = String_Duplicate(text);
}

void CAnimCurveChannel::AddPoint(CCurvePoint* point)
{
    SUPPORT_ASSERT(point != nullptr);
    points.push_back(point);
    // Tells the garbage collector of the new reference; without it, a channel already marked in
    // the running cycle could lose the point.
    GC_WriteBarrier(this, point);
    m_samples.clear();
}

bool CAnimCurveChannel::AnyPointModified()
{
    for (CCurvePoint* point : points) {
        if (point != nullptr && point->IsModifiedSince(modifiedStamp)) {
            return true;
        }
    }
    return false;
}

bool CAnimCurveChannel::NeedsRebuild()
{
    if (m_samples.empty()) {
        return true;
    }
    const uint32_t counter = Sequence_GetChangeCounter();
    // syncedStamp is the counter at the last scan. With both at 40 the points are not scanned
    // again; at 41 they are, and syncedStamp becomes 41.
    if (static_cast<int32_t>(syncedStamp) >= static_cast<int32_t>(counter)) {
        return false;
    }
    const bool stale = AnyPointModified();
    // Recorded even when the answer is true, so a caller must rebuild at once: asked again at the
    // same counter, a filled table reports false.
    syncedStamp = counter;
    return stale;
}

void CAnimCurveChannel::RebuildSamples()
{
    // The builders append, and may return early on too few points or too many samples; the table
    // is then left empty and Evaluate gives 0.
    m_samples.clear();
    if (type == ANIMCURVE_CATMULL_ROM) {
        BuildCatmullRomSamples();
    } else if (type == ANIMCURVE_BEZIER) {
        BuildBezierSamples();
    } else {
        // The points themselves are the table here, and iterations has no effect.
        for (const CCurvePoint* point : points) {
            AddSample(point->posx, point->value);
        }
    }
    // The channel's stamp is raised, not lowered: points stamped 5 and 9 move a channel at 7 to 9.
    for (const CCurvePoint* point : points) {
        if (static_cast<int32_t>(point->modifiedStamp) > static_cast<int32_t>(modifiedStamp)) {
            modifiedStamp = point->modifiedStamp;
        }
    }
}

void CAnimCurveChannel::RefreshModified()
{
    // Asks the points directly instead of NeedsRebuild, so syncedStamp is untouched and an empty
    // table without changed points stays empty.
    if (AnyPointModified()) {
        RebuildSamples();
    }
}

void CAnimCurveChannel::EnsureSamples()
{
    if (NeedsRebuild()) {
        RebuildSamples();
        // The stamp is taken with the counter moved on: a point changed next takes a later stamp, so
        // the change is seen (a stamp equal to the counter would tie with it and hide it).
        modifiedStamp = Sequence_NextChangeStamp();
    }
}

float CAnimCurveChannel::Evaluate(float x)
{
    EnsureSamples();
    if (m_samples.empty()) {
        return 0.0f;
    }
    if (m_samples.size() == 1) {
        return m_samples[0].y;
    }
    x = std::clamp(x, 0.0f, 1.0f);
    size_t lo = 0;
    size_t hi = m_samples.size() - 1;
    size_t mid = (lo + hi) / 2;
    // Ends with hi == lo + 1, so mid + 1 is a valid index. With samples at 0, 0.25, 0.5, 0.75 and
    // 1 and x = 0.6, mid goes 2, 3, 2, and the result lies 0.4 of the way from sample 2 to sample
    // 3.
    while (mid != lo) {
        if (m_samples[mid].x > x) {
            hi = mid;
        } else {
            lo = mid;
        }
        mid = (lo + hi) / 2;
    }
    const CurveSample& a = m_samples[mid];
    const CurveSample& b = m_samples[mid + 1];
    // Two samples can share an x, for instance at the table's end when x is 1; dividing by their
    // distance would fail, so the earlier y is taken.
    if (a.x == b.x) {
        return a.y;
    }
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

void CAnimCurveChannel::BuildBezierSamples()
{
    if (points.size() < 2) {
        DebugConsole->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        return;
    }
    // Counted in 64 bits: twice a script's iteration count need not fit 32.
    const int64_t steps = 2 * static_cast<int64_t>(iterations);
    // The extra one is the closing point: 16 iterations make 32 steps, so 3 points need 32 * 2 + 1
    // = 65 samples.
    if (!SamplesFit(std::max<int64_t>(steps, 0) * static_cast<int64_t>(points.size() - 1) + 1, "bezier")) {
        return;
    }
    const float dt = 1.0f / static_cast<float>(steps);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CCurvePoint& from = *points[i];
        const CCurvePoint& to = *points[i + 1];
        const CurveSample p0{from.posx, from.value};
        // Handles are offsets from their point: a point at 0.5 with inDx -0.1 has its handle at
        // 0.4.
        const CurveSample p1{from.posx + from.outDx, from.value + from.outDy};
        const CurveSample p2{to.posx + to.inDx, to.value + to.inDy};
        const CurveSample p3{to.posx, to.value};
        // t stops short of 1, because the next segment's first sample, or the closing one after
        // the loop, supplies the shared point; including it would duplicate the joint.
        for (int64_t j = 0; j < steps; ++j) {
            const float t = static_cast<float>(j) * dt;
            const float u = 1.0f - t;
            // The weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. They apply
            // to x as well, so samples are not evenly spaced in x.
            const float w0 = u * u * u;
            const float w1 = 3.0f * u * u * t;
            const float w2 = 3.0f * u * t * t;
            const float w3 = t * t * t;
            AddSample(w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y);
        }
    }
    AddSample(points.back()->posx, points.back()->value);
}

void CAnimCurveChannel::BuildCatmullRomSamples()
{
    const size_t n = points.size();
    if (n < 2) {
        DebugConsole->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        return;
    }
    if (!SamplesFit(std::max<int64_t>(iterations, 0) * static_cast<int64_t>(n - 1) + 1, "catmull-rom")) {
        return;
    }
    float minY = points[0]->value;
    float maxY = minY;
    for (const CCurvePoint* point : points) {
        minY = std::min(minY, point->value);
        maxY = std::max(maxY, point->value);
    }
    // Values spanning more than 1 are shrunk to 0..1, so that they do not swamp x in the knot
    // distances. Values from 10 to 30 give scale 20: 15 becomes 0.25 and is restored as 0.25 * 20
    // + 10. Smaller spans are just shifted.
    const float scale = maxY - minY > 1.0f ? maxY - minY : 1.0f;
    const float inverse = 1.0f / scale;
    // The buffer grows but does not shrink, so entries past n + 1 may be left from another
    // channel; use n, not its size.
    if (g_CatmullRomScratch.size() < n + 2) {
        g_CatmullRomScratch.resize(n + 2);
    }
    std::vector<CurveSample>& p = g_CatmullRomScratch;
    for (size_t i = 0; i < n; ++i) {
        p[i + 1] = CurveSample{points[i]->posx, (points[i]->value - minY) * inverse};
    }
    // The end points are repeated because a segment needs a neighbour on both sides.
    p[0] = p[1];
    p[n + 1] = p[n];
    for (size_t s = 0; s + 1 < n; ++s) {
        const CurveSample& q0 = p[s];
        const CurveSample& q1 = p[s + 1];
        const CurveSample& q2 = p[s + 2];
        const CurveSample& q3 = p[s + 3];
        const double t0 = 0.0;
        const double t1 = t0 + KnotInterval(q0, q1);
        const double t2 = t1 + KnotInterval(q1, q2);
        const double t3 = t2 + KnotInterval(q2, q3);
        float previousX = q1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            // At j = 0, t equals t1 and the blends reduce to q1, so the segment starts on its
            // point.
            const double t = t1 + j * (t2 - t1) / iterations;
            const CurveSample a1 = Blend((t1 - t) / (t1 - t0), q0, (t - t0) / (t1 - t0), q1);
            const CurveSample a2 = Blend((t2 - t) / (t2 - t1), q1, (t - t1) / (t2 - t1), q2);
            const CurveSample a3 = Blend((t3 - t) / (t3 - t2), q2, (t - t2) / (t3 - t2), q3);
            const CurveSample b1 = Blend((t2 - t) / (t2 - t0), a1, (t - t0) / (t2 - t0), a2);
            const CurveSample b2 = Blend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            const CurveSample c = Blend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            // The spline can swing back in x; holding it between the previous sample and the
            // segment's end keeps the table ordered for the search when the points are in order.
            const float x = std::min(std::max(c.x, previousX), q2.x);
            previousX = x;
            AddSample(x, c.y * scale + minY);
        }
    }
    AddSample(points.back()->posx, points.back()->value);
}

bool CAnimCurveChannel::Mark(uint32_t* markBits, int32_t bitCount)
{
    // False from the base ends the work here, so the points are not queued again.
    if (!CSequenceBaseClass::Mark(markBits, bitCount)) {
        return false;
    }
    for (CCurvePoint* point : points) {
        Sequence_QueueMark(point);
    }
    return true;
}
