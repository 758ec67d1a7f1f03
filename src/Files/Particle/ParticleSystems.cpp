// ParticleSystems: system records, their settings, the per-frame update with its delays and intervals, and the drawing of their emitters.
#include "Files/Particle/ParticleSystems.h"

#include "Files/Code/Script.h"
#include "Files/Debug/Profiler.h"
#include "Files/Particle/CParticle.h"
#include "Files/Particle/ParticleDraw.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Particle/ParticleStep.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <vector>

namespace {

// Keeps each particle system's settings and emitters, steps them once per update and hands them on
// for drawing. Systems are looked up by id in the system table, and an id that names none leaves
// most calls without effect. An update rebuilds the system's matrix, then ages, moves and restyles
// the particles of each running emitter before delays and intervals make new ones. Assets are
// either copied onto a system as lasting emitters or burst once through its emitters. The element
// reader held here is shared by all systems and supplies the placement of the room element a
// system belongs to.
ParticleElementReader g_ElementReader = nullptr;

// A delay or interval counted in seconds goes down by the frame's length.
constexpr double SECONDS_PER_MICROSECOND = 0.000001;

// Runs the setter on the system of the id, when there is one.
template <class Set>
void With(int32_t id, Set set)
{
    // An id without a system is silently ignored, so the setters built on this need no check of
    // their own.
    if (CParticleSystem* system = ParticleSystem_Get(id)) {
        set(*system);
    }
}

// Every default back but the id, the element and the room-end flag.
void ResetFields(CParticleSystem* system)
{
    // The assignment at the end overwrites the emitter fields too, so the emitters must be freed
    // before this runs, as ParticleSystem_ResetRecord does.
    CParticleSystem defaults;
    defaults.id = system->id;
    defaults.elementId = system->elementId;
    defaults.destroyAtRoomEnd = system->destroyAtRoomEnd;
    *system = defaults;
}

// Builds the matrix that turns and scales the particles about the system's position and origin.
// The position is taken off before the turn and added back after it, so with angle 0, no element,
// xorigin 16 and x 100 the horizontal shift is -16 - 100 + 100 = -16.
void RebuildMatrix(CParticleSystem* s)
{
    ParticleElementPlacement element{};
    // The order of the tests matters: the reader is not called for a system without an element or
    // while no reader is set, and the placement is used only when the reader returned true.
    const bool placed = s->elementId != -1 && g_ElementReader != nullptr && g_ElementReader(s->elementId, &element);
    const Matrix4 origin = Matrix_BuildTranslation(-s->xorigin, -s->yorigin);
    const Matrix4 position = Matrix_BuildTranslation(-s->x, -s->y);
    Matrix4 m;
    if (placed) {
        const Matrix4 scale = Matrix_BuildScaling(element.xscale, element.yscale);
        const Matrix4 rotation = Matrix_BuildRotationZ(element.angle + s->angle);
        m = Matrix_Multiply(Matrix_Multiply(Matrix_Multiply(position, origin), scale), rotation);
        // Elements 12 and 13 hold the translation. Adding to them after the product moves the
        // result without scaling or turning the added offset.
        m.m[12] += element.x + s->x;
        m.m[13] += element.y + s->y;
    } else {
        m = Matrix_Multiply(Matrix_Multiply(origin, position), Matrix_BuildRotationZ(s->angle));
        m.m[12] += s->x;
        m.m[13] += s->y;
    }
    s->matrix = m;
}

// What one update takes off a delay or interval: 1 when it is counted in frames, otherwise the
// frame's time in seconds. A deltaTime of 20000 gives 0.02, so one second lasts about 50 updates.
double StepOf(int32_t unit)
{
    return unit == PARTICLE_UNIT_FRAMES ? 1.0
                                         : static_cast<double>(Run_GetClock().deltaTime) * SECONDS_PER_MICROSECOND;
}

// One step of an emitter: the particles it has go first, then its timers. Particles from death and
// step spawns are therefore moved in the same update, while those of a burst further down first
// age in the next one.
void UpdateEmitter(CParticleSystem* system, CParticleEmitter* emitter)
{
    if (ParticleEmitter_StepLife(system, emitter)) {
        // Raised only after the ageing pass, when the dead are already compacted away and the
        // array is whole again.
        VM_Error("%s", kParticleSameTypeSpawnError);
    }
    ParticleEmitter_StepMotion(emitter);
    ParticleEmitter_StepLook(emitter);
    // While a delay runs, the interval stands still. A delay of 3 frames goes 2, 1, 0 and bursts
    // on the third update, whatever the emitter's mode; the interval starts to count on the update
    // after that.
    if (emitter->delay > 0.0) {
        // The delay runs once: it is not rolled again.
        emitter->delay -= StepOf(emitter->delayUnit);
        if (emitter->delay <= 0.0) {
            ParticleEmitter_BurstRecord(system, emitter, emitter->type, emitter->number);
        }
        return;
    }
    if (emitter->mode != PARTICLE_EMITTER_BURST) {
        emitter->interval -= StepOf(emitter->intervalUnit);
        // At most one burst per update, however far the interval has gone below 0; the new roll
        // replaces the remainder. A roll of 0 therefore means a burst on every update.
        if (emitter->interval <= 0.0) {
            ParticleEmitter_BurstRecord(system, emitter, emitter->type, emitter->number);
            emitter->interval = ParticleTime_Roll(emitter->intervalMin, emitter->intervalMax, emitter->intervalUnit);
        }
    }
    // An emitter no longer in use is stepped only while it drains. Clearing the flag once it is
    // empty ends its updates; this comes after the timers so that particles just made still count.
    if (emitter->count == 0) {
        emitter->draining = 0;
    }
}

// Copies an emitter asset onto a new emitter of the system and starts it.
void AddAssetEmitter(CParticleSystem* system, const CParticleEmitter& from)
{
    const int32_t index = ParticleEmitter_Create(system->id);
    // Fetched after the creation, which may have moved the emitter array.
    CParticleEmitter* to = system->emitters[index];
    // The emitter gets its own copy of the name, so it does not depend on the asset's string.
    to->name = String_Duplicate(from.name);
    to->enabled = from.enabled;
    to->mode = from.mode;
    to->number = from.number;
    to->relative = from.relative;
    to->delayMin = from.delayMin;
    to->delayMax = from.delayMax;
    to->delayUnit = from.delayUnit;
    to->intervalMin = from.intervalMin;
    to->intervalMax = from.intervalMax;
    to->intervalUnit = from.intervalUnit;
    to->xmin = from.xmin;
    to->xmax = from.xmax;
    to->ymin = from.ymin;
    to->ymax = from.ymax;
    to->distribution = from.distribution;
    to->shape = from.shape;
    to->type = from.type;
    // Rolled anew for each system from the copied ranges, so two systems of one asset may start at
    // different moments.
    to->delay = ParticleTime_Roll(to->delayMin, to->delayMax, to->delayUnit);
    to->interval = ParticleTime_Roll(to->intervalMin, to->intervalMax, to->intervalUnit);
    // A disabled emitter keeps its copied settings but does not start.
    if (to->enabled == 0) {
        return;
    }
    if (to->mode == PARTICLE_EMITTER_STREAM) {
        ParticleEmitter_SetStream(system->id, index, to->type, to->number);
    } else if (!(to->delay > 0.0)) {
        // A burst without a delay happens now; one with a delay is left to UpdateEmitter, which
        // fires it when the delay runs out.
        ParticleEmitter_BurstRecord(system, to, to->type, to->number);
    }
}

}  // namespace

// Returns the reader that was set before, so a caller can put it back. With null, systems are
// placed by their own position and angle alone.
ParticleElementReader ParticleSystem_SetElementReader(ParticleElementReader reader)
{
    const ParticleElementReader previous = g_ElementReader;
    g_ElementReader = reader;
    return previous;
}

int32_t ParticleSystem_AddRecord(int32_t id)
{
    return ParticleSystemTable_Add(id);
}

void ParticleSystem_ResetRecord(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    // Must come before ResetFields, which would otherwise overwrite the only hold on the emitters.
    ParticleEmitter_FreeAll(system);
    ResetFields(system);
}

void ParticleSystem_DestroyRecord(int32_t id)
{
    if (ParticleSystem_Get(id) == nullptr) {
        return;
    }
    // The table deletes just the record, so the reset lets go of the emitters first.
    ParticleSystem_ResetRecord(id);
    ParticleSystemTable_Remove(id);
}

// Takes the asset's origin, draw order and space, then adds its emitters to the system; nothing is
// freed here. An unknown system or asset changes nothing.
void ParticleSystem_ApplyAsset(int32_t id, int32_t asset)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    const CParticleSystemAsset* record = ParticleSystemAsset_Get(asset);
    if (system == nullptr || record == nullptr) {
        return;
    }
    system->assetIndex = asset;
    system->xorigin = static_cast<float>(record->xorigin);
    system->yorigin = static_cast<float>(record->yorigin);
    // The two values run opposite ways: draw order 0 in the asset means old to new, anything else
    // new to old.
    system->oldToNew = record->drawOrder == 0 ? 1 : 0;
    // Set before the emitters are added, because some of them spawn at once and spawning reads
    // this flag.
    system->globalSpace = record->globalSpace;
    // Last emitter first: three emitters are added as 2, 1, 0. The test comes before the decrement
    // takes effect, so the unsigned index is also right for an empty list.
    for (size_t k = record->emitters.size(); k-- > 0;) {
        // An index naming an empty or missing emitter asset is passed over.
        if (const CParticleEmitter* from = ParticleEmitterAsset_Get(record->emitters[k])) {
            AddAssetEmitter(system, *from);
        }
    }
}

void ParticleSystem_DestroyAll()
{
    // The ids are gathered first because removing a system from the sorted table moves the later
    // ones down a position, and a walk that destroyed as it went would skip them.
    std::vector<int32_t> ids;
    for (int32_t at = 0; at < ParticleSystemTable_Positions(); ++at) {
        if (const CParticleSystem* system = ParticleSystemTable_At(at)) {
            ids.push_back(system->id);
        }
    }
    for (const int32_t id : ids) {
        ParticleSystem_DestroyRecord(id);
    }
    // Asserts that no record is left, and raises the table's generation so that holders of old ids
    // can tell.
    ParticleSystemTable_Reset();
}

// Marks the live particles of a type as having none, so they cannot take on another type later
// made under the same index. They still age and die, but no longer move, change their look or
// spawn. Records beyond the count need no change, since a birth sets their type.
void ParticleSystem_ForgetType(int32_t type)
{
    for (int32_t at = 0; at < ParticleSystemTable_Positions(); ++at) {
        const CParticleSystem* system = ParticleSystemTable_At(at);
        for (int32_t e = 0; system != nullptr && e < system->emitterCount; ++e) {
            const CParticleEmitter* emitter = system->emitters[e];
            for (int32_t i = 0; i < emitter->count; ++i) {
                if (emitter->particles[i]->type == type) {
                    emitter->particles[i]->type = PARTICLE_TYPE_NONE;
                }
            }
        }
    }
}

void Particle_FreeGameParticles()
{
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    ParticleAssets_Clear();
}

void Particle_Shutdown()
{
    // The shape textures are not part of a game's particles, so they are freed separately here.
    Particle_FreeGameParticles();
    ParticleShapes_FreeTextures();
}

int32_t ParticleSystem_GetSourceAsset(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    return system != nullptr ? system->assetIndex : -1;
}

// The matrix follows at the next ParticleSystem_Update, not at once; the same holds for the angle.
void ParticleSystem_SetPosition(int32_t id, float x, float y)
{
    With(id, [&](CParticleSystem& s) {
        s.x = x;
        s.y = y;
    });
}

void ParticleSystem_SetAngle(int32_t id, float angle)
{
    With(id, [&](CParticleSystem& s) { s.angle = angle; });
}

void ParticleSystem_SetColour(int32_t id, uint32_t colour, float alpha)
{
    With(id, [&](CParticleSystem& s) {
        s.colour = colour;
        s.alpha = alpha;
    });
}

void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew)
{
    With(id, [&](CParticleSystem& s) { s.oldToNew = oldToNew ? 1 : 0; });
}

// Affects ParticleSystem_UpdateAll only; ParticleSystem_Update still steps the system when called
// with its id.
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool automatic)
{
    With(id, [&](CParticleSystem& s) { s.automaticUpdate = automatic ? 1 : 0; });
}

// Read by ParticleSystem_GetLayerDraw; ParticleSystem_Draw does not look at it.
void ParticleSystem_SetAutomaticDraw(int32_t id, bool automatic)
{
    With(id, [&](CParticleSystem& s) { s.automaticDraw = automatic ? 1 : 0; });
}

void ParticleSystem_SetGlobalSpace(int32_t id, bool global)
{
    With(id, [&](CParticleSystem& s) { s.globalSpace = global ? 1 : 0; });
}

// Holds only until the system's next update, which rebuilds the matrix from position, angle and
// element.
void ParticleSystem_SetMatrix(int32_t id, const Matrix4& matrix)
{
    With(id, [&](CParticleSystem& s) { s.matrix = matrix; });
}

void ParticleSystem_SetDepth(int32_t id, float depth)
{
    With(id, [&](CParticleSystem& s) {
        s.depth = depth;
        // Told after the new depth is stored, and only for a system that exists.
        Run_NoteParticleDepthChange(id);
    });
}

void ParticleSystem_ClearParticles(int32_t id)
{
    With(id, [](CParticleSystem& s) {
        for (int32_t e = 0; e < s.emitterCount; ++e) {
            ParticleEmitter_FreeParticles(s.emitters[e]);
        }
    });
}

// Counts disabled emitters too, and gives 0 when the system does not exist.
int32_t ParticleSystem_CountParticles(int32_t id)
{
    int32_t count = 0;
    With(id, [&](CParticleSystem& s) {
        for (int32_t e = 0; e < s.emitterCount; ++e) {
            count += s.emitters[e]->count;
        }
    });
    return count;
}

void ParticleSystem_SpawnParticles(int32_t id, float x, float y, int32_t type, int64_t n, bool overrideColour,
                                   uint32_t colour)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    // The first emitter that is both enabled and in use takes the particles, as a disabled one
    // would neither step nor draw them.
    int32_t emitter = 0;
    while (emitter < system->emitterCount &&
           (system->emitters[emitter]->enabled == 0 || system->emitters[emitter]->inUse == 0)) {
        ++emitter;
    }
    if (emitter == system->emitterCount) {
        // The emitter is made before the type and number are checked, so a call that spawns
        // nothing can still leave an empty emitter behind.
        emitter = ParticleEmitter_Create(id);
    }
    Particle_Spawn(id, emitter, x, y, type, n, overrideColour, colour);
}

// Spawns each enabled emitter of the asset once around (x, y) without copying its settings; the
// asset's delays, intervals and modes play no part.
void ParticleSystem_BurstAsset(int32_t id, float x, float y, int32_t asset)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        ErrorConsole->Output("part_particles_burst :: particle system does not exist!\n");
        return;
    }
    const CParticleSystemAsset* design = ParticleSystemAsset_Get(asset);
    if (design == nullptr) {
        ErrorConsole->Output("part_particles_burst :: particle system asset does not exist!\n");
        return;
    }
    // Only emitters in use: one that is not would keep its particles without ever stepping them.
    std::vector<int32_t> targets;
    for (int32_t e = 0; e < system->emitterCount; ++e) {
        if (system->emitters[e]->enabled != 0 && system->emitters[e]->inUse != 0) {
            targets.push_back(e);
        }
    }
    const size_t m = design->emitters.size();
    // Only the shortfall is created: with two usable emitters and an asset of three, one is added.
    while (targets.size() < m) {
        targets.push_back(ParticleEmitter_Create(id));
    }
    for (size_t j = 0; j < m; ++j) {
        // Taken from the last to the first, the order ParticleSystem_ApplyAsset adds them in, so
        // the drawing order agrees. With m = 3, target 0 gets asset emitter 2. A skipped one
        // leaves its target unused and the pairing of the others unchanged.
        const CParticleEmitter* from = ParticleEmitterAsset_Get(design->emitters[m - 1 - j]);
        if (from == nullptr || from->enabled == 0) {
            continue;
        }
        // Creating emitters may have moved the system's emitter array: look the target up now.
        CParticleEmitter* to = ParticleEmitter_Get(id, targets[j]);
        SUPPORT_ASSERT(to != nullptr);
        // Only the corner moves by (x, y); the size stays. A range of -16 to 16 burst at x = 100
        // starts at 84 with width 32.
        Particle_SpawnInRegion(system, to, from->xmin + x, from->ymin + y, from->xmax - from->xmin,
                               from->ymax - from->ymin, from->shape, from->distribution, from->type, from->number);
    }
}

void ParticleSystem_Update(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    // Comes before the emitters, because spawns in a global-space system go through this matrix.
    RebuildMatrix(system);
    for (int32_t e = 0; e < system->emitterCount; ++e) {
        CParticleEmitter* emitter = system->emitters[e];
        // A disabled emitter is frozen: its particles do not age and its timers stand still until
        // it is enabled again.
        if (emitter->enabled != 0 && (emitter->inUse != 0 || emitter->draining != 0)) {
            UpdateEmitter(system, emitter);
        }
    }
}

void ParticleSystem_UpdateAll()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_PARTICLE_UPDATE_ALL);
    for (int32_t at = 0; at < ParticleSystemTable_Positions(); ++at) {
        const CParticleSystem* system = ParticleSystemTable_At(at);
        if (system != nullptr && system->automaticUpdate != 0) {
            ParticleSystem_Update(system->id);
        }
    }
}

// When false is returned, the caller's matrix is left untouched.
bool ParticleSystem_GetLayerDraw(int32_t id, Matrix4* matrix)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || system->automaticDraw == 0) {
        return false;
    }
    *matrix = system->matrix;
    return true;
}

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    Matrix4 world{};
    if (system->globalSpace != 0) {
        GR_Matrix_Get(kMatrixWorld, &world);
        // Global-space particles went through the system's matrix when they were spawned over a
        // region, so the world matrix must not move them again; it is put back after the drawing.
        GR_Matrix_Set(kMatrixWorld, Matrix_Identity());
    }
    for (int32_t e = 0; e < system->emitterCount; ++e) {
        const CParticleEmitter* emitter = system->emitters[e];
        if (emitter->enabled == 0) {
            continue;
        }
        // Births go to the end of the array and compaction keeps the order, so array order is age
        // order. For 3 particles the ranges are 0, 1, 2 or 2, 1, 0; for none, start and end
        // coincide in both directions.
        if (system->oldToNew != 0) {
            ParticleEmitter_DrawRange(system, emitter, 0, emitter->count, 1, colour, alpha);
        } else {
            ParticleEmitter_DrawRange(system, emitter, emitter->count - 1, -1, -1, colour, alpha);
        }
    }
    if (system->globalSpace != 0) {
        GR_Matrix_Set(kMatrixWorld, world);
    }
}

int32_t ParticleSystem_EmitterCount(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    return system != nullptr ? system->emitterCount : 0;
}

void ParticleEmitter_ResetDelay(int32_t id, int32_t emitter)
{
    ParticleEmitter_RollDelay(id, emitter);
}

// Tells whether the emitter is a running burst emitter with no delay left. The number is written
// in every case, as 0 when there is no such emitter.
bool ParticleEmitter_BurstsOnce(int32_t id, int32_t emitter, float* number)
{
    const CParticleEmitter* record = ParticleEmitter_Get(id, emitter);
    *number = record != nullptr ? record->number : 0.0f;
    return record != nullptr && record->inUse != 0 && record->enabled != 0 && record->mode == PARTICLE_EMITTER_BURST &&
           !(record->delay > 0.0);
}

// Uses the emitter's own type but the caller's number in place of the stored one.
void ParticleSystem_EmitterBurst(int32_t id, int32_t emitter, float number)
{
    if (const CParticleEmitter* record = ParticleEmitter_Get(id, emitter)) {
        ParticleEmitter_Burst(id, emitter, record->type, number);
    }
}
