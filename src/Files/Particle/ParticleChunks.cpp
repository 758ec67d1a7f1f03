// Particle chunks (PSEM, PSYS): each entry read whole through the bounded reader into an emitter asset with its own type, or a system asset.
#include "Files/Particle/ParticleChunks.h"

#include "Files/Code/Script.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Runner/DataReader.h"

#include <cstring>

namespace {

// The chunk body: a word the runner does not read, then the entry list (a count and image offsets).
constexpr uint64_t kListOffset = 4;
// Colours carry their alpha in the top byte.
constexpr uint32_t kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;

// A PSEM record as stored: 59 little-endian words.
struct EmitterRecord {
    uint32_t name;
    uint32_t enabled;
    int32_t mode;
    float number;
    uint32_t relative;
    float delayMin, delayMax;
    int32_t delayUnit;
    float intervalMin, intervalMax;
    int32_t intervalUnit;
    int32_t distribution;
    int32_t shape;
    float centreX, centreY, width, height;
    uint32_t unread;
    int32_t sprite;
    int32_t particleShape;
    float frame;
    uint32_t animate, stretch, random;
    uint32_t colour[3];
    uint32_t additive;
    float lifeMin, lifeMax;
    float xscale, yscale;
    float sizeXMin, sizeXMax, sizeYMin, sizeYMax;
    float sizeXIncr, sizeYIncr;
    float sizeXWiggle, sizeYWiggle;
    float speedMin, speedMax, speedIncr, speedWiggle;
    float gravAmount, gravDir;
    float dirMin, dirMax, dirIncr, dirWiggle;
    float angMin, angMax, angIncr, angWiggle;
    uint32_t angRelative;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
};
static_assert(sizeof(EmitterRecord) == PARTICLE_EMITTER_RECORD_BYTES, "a PSEM record is 236 bytes");

// The head of a PSYS record; the emitter indexes follow it.
struct SystemRecord {
    uint32_t name;
    int32_t xorigin, yorigin;
    int32_t drawOrder;
    uint32_t globalSpace;
    int32_t emitterCount;
};
static_assert(sizeof(SystemRecord) == PARTICLE_SYSTEM_RECORD_HEAD_BYTES, "a PSYS record head is 24 bytes");

uint8_t Flag(uint32_t word)
{
    return word != 0 ? 1 : 0;
}

float AlphaOf(uint32_t colour)
{
    return static_cast<float>(colour >> kAlphaShift) / kAlphaScale;
}

void FillType(CParticleType& t, const EmitterRecord& r)
{
    t.sprite = r.sprite;
    t.shape = r.particleShape;
    t.subimage = Real_ToInt32Truncated(r.frame);
    t.animate = Flag(r.animate);
    t.stretch = Flag(r.stretch);
    t.random = Flag(r.random);
    t.colourMode = PARTICLE_COLOUR_THREE;
    for (int32_t k = 0; k < 3; ++k) {
        // The alpha byte stays in the parameter: the drawing takes colours as 24-bit values.
        t.colour[k] = r.colour[k];
        t.alpha[k] = AlphaOf(r.colour[k]);
    }
    t.additive = Flag(r.additive);
    t.lifeMin = Real_ToInt32Truncated(r.lifeMin);
    t.lifeMax = Real_ToInt32Truncated(r.lifeMax);
    t.xscale = r.xscale;
    t.yscale = r.yscale;
    t.sizeXMin = r.sizeXMin;
    t.sizeXMax = r.sizeXMax;
    t.sizeYMin = r.sizeYMin;
    t.sizeYMax = r.sizeYMax;
    t.sizeXIncr = r.sizeXIncr;
    t.sizeYIncr = r.sizeYIncr;
    t.sizeXWiggle = r.sizeXWiggle;
    t.sizeYWiggle = r.sizeYWiggle;
    t.speedMin = r.speedMin;
    t.speedMax = r.speedMax;
    t.speedIncr = r.speedIncr;
    t.speedWiggle = r.speedWiggle;
    t.gravAmount = r.gravAmount;
    t.gravDir = r.gravDir;
    t.dirMin = r.dirMin;
    t.dirMax = r.dirMax;
    t.dirIncr = r.dirIncr;
    t.dirWiggle = r.dirWiggle;
    t.angMin = r.angMin;
    t.angMax = r.angMax;
    t.angIncr = r.angIncr;
    t.angWiggle = r.angWiggle;
    t.angRelative = Flag(r.angRelative);
    t.deathType = r.deathType;
    t.deathNumber = r.deathNumber;
    t.stepType = r.stepType;
    t.stepNumber = r.stepNumber;
}

// The emitter settings of the record (its region from the centre and size), emitting the type.
CParticleEmitter* NewEmitter(const EmitterRecord& r, const char* name, int32_t type)
{
    auto* e = new CParticleEmitter();
    e->name = String_Duplicate(name);
    e->enabled = Flag(r.enabled);
    e->mode = r.mode;
    e->number = r.number;
    e->relative = Flag(r.relative);
    e->delayMin = r.delayMin;
    e->delayMax = r.delayMax;
    e->delayUnit = r.delayUnit;
    e->intervalMin = r.intervalMin;
    e->intervalMax = r.intervalMax;
    e->intervalUnit = r.intervalUnit;
    e->distribution = r.distribution;
    e->shape = r.shape;
    e->xmin = r.centreX - r.width * 0.5f;
    e->xmax = r.centreX + r.width * 0.5f;
    e->ymin = r.centreY - r.height * 0.5f;
    e->ymax = r.centreY + r.height * 0.5f;
    e->type = type;
    return e;
}

}  // namespace

bool ParticleEmitterAssets_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("PSEM", payload, length);
    const DataWords offsets = chunk.List(kListOffset, "the emitter list");
    if (!chunk.Ok()) {
        return false;
    }
    DataReader reader("PSEM");
    // What the chunk added (entries with their types) is taken back when a later entry cannot be read.
    const int32_t firstEntry = ParticleEmitterAsset_Count();
    for (uint32_t i = 0; i < offsets.count; ++i) {
        if (offsets[i] == 0) {
            ParticleEmitterAsset_Add(nullptr);
            continue;
        }
        reader.SetRecord("emitter", i);
        const EmitterRecord record = reader.Copy<EmitterRecord>(offsets[i], "the emitter record");
        const char* name = reader.Name(record.name, "the emitter name");
        if (!reader.Ok()) {
            ParticleEmitterAsset_Truncate(firstEntry);
            return false;
        }
        const int32_t type = ParticleType_Create();
        FillType(*ParticleType_Get(type), record);
        ParticleEmitterAsset_AddOwningType(NewEmitter(record, name, type));
    }
    return true;
}

bool ParticleSystemAssets_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("PSYS", payload, length);
    const DataWords offsets = chunk.List(kListOffset, "the particle system list");
    if (!chunk.Ok()) {
        return false;
    }
    DataReader reader("PSYS");
    const int32_t firstEntry = ParticleSystemAsset_Count();
    for (uint32_t i = 0; i < offsets.count; ++i) {
        if (offsets[i] == 0) {
            ParticleSystemAsset_Add(nullptr);
            continue;
        }
        reader.SetRecord("particle system", i);
        const SystemRecord record = reader.Copy<SystemRecord>(offsets[i], "the particle system record");
        const char* name = reader.Name(record.name, "the particle system name");
        if (reader.Ok() && record.emitterCount < 0) {
            reader.Fail("the emitter count");
        }
        const uint8_t* indexes =
            reader.Records(static_cast<uint64_t>(offsets[i]) + PARTICLE_SYSTEM_RECORD_HEAD_BYTES,
                           static_cast<uint64_t>(record.emitterCount), sizeof(int32_t), "the emitter indexes");
        if (!reader.Ok()) {
            ParticleSystemAsset_Truncate(firstEntry);
            return false;
        }
        auto* asset = new CParticleSystemAsset();
        asset->name = String_Duplicate(name);
        asset->xorigin = record.xorigin;
        asset->yorigin = record.yorigin;
        asset->drawOrder = record.drawOrder;
        asset->globalSpace = Flag(record.globalSpace);
        // Indexes are kept as stored: one naming no emitter asset is passed over wherever the list is walked.
        asset->emitters.resize(static_cast<size_t>(record.emitterCount));
        if (record.emitterCount > 0) {
            std::memcpy(asset->emitters.data(), indexes, asset->emitters.size() * sizeof(int32_t));
        }
        ParticleSystemAsset_Add(asset);
    }
    return true;
}
