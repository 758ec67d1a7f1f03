// Rows of the data file's readers whose records something runs: the particle chunks (PSEM, PSYS) with systems made and stepped from them, and physics games whose rooms start and step their worlds.
#include "MutationReaders.h"

#include "Harness/DataFileWriter.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleChunks.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunPhysics.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/GameData.h"
#include "Files/Support/Support_Random.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Tables/BuiltinFamilies.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Steps each system made from a loaded asset takes: its emitters stream, its particles age, step
// and die (spawning the types their records name) within them.
constexpr int kParticleSteps = 4;
// Frames each physics room steps: the corpus's bodies touch from the first one, so contacts begin,
// persist and are dispatched within them.
constexpr int kPhysicsFrames = 6;
// The game speed a physics room steps at when the header's is not a usable number.
constexpr int32_t kDefaultGameSpeed = 60;
// Event types an object record lists (through the collision events).
constexpr size_t kEventTypes = 15;
// The largest spawn number (an emitter's per emission, a type's per step or death) whose systems
// the row steps. The engine caps an emitter at a million particles, and a record asking for that
// many is a game's own choice, not a damaged read: under the invariant checks such a step takes
// 8-20 s, so the row reads those records and makes their systems but does not step them.
constexpr double kSteppedSpawnNumber = 8.0;
// The region area a relative emitter's number is scaled by (its density per pixel) is bounded too.
constexpr double kSteppedRelativeArea = 4096.0;
// A system the row steps stops once its emitters hold this many particles.
constexpr int64_t kSteppedParticles = 10000;

DataFileHeader Header()
{
    DataFileHeader header;
    header.version = 15;
    header.gameName = "Mutated";
    header.roomOrder = {0};
    header.gameSpeed = 60.0f;
    return header;
}

DataFileParticleEmitter Emitter(const char* name, int32_t mode, float number)
{
    DataFileParticleEmitter e;
    e.name = name;
    e.mode = mode;
    e.number = number;
    e.width = 40.0f;
    e.height = 20.0f;
    e.lifeMin = 3.0f;
    e.lifeMax = 6.0f;
    e.speedMin = 1.0f;
    e.speedMax = 2.0f;
    return e;
}

// Emitters of every region shape and distribution, streams and bursts, delays and intervals in
// both units, types that spawn others on each step and at death; systems over them (one naming an
// empty entry and indexes outside the list), an empty entry in each chunk.
MutationBytes ParticleGame(bool systemsFirst)
{
    DataFileParticleEmitter stream = Emitter("pe_stream", 0, 2.0f);
    stream.shape = 1;
    stream.distribution = 1;
    stream.colour[1] = 0x80123456;
    stream.frame = 2.7f;
    stream.animate = stream.stretch = stream.random = true;
    stream.sizeXIncr = 0.1f;
    stream.sizeXWiggle = 0.2f;
    stream.gravAmount = 0.5f;
    stream.dirMax = 360.0f;
    stream.dirWiggle = 4.0f;
    stream.angIncr = 3.0f;
    stream.angRelative = true;
    stream.stepType = 1;
    stream.stepNumber = 1;
    DataFileParticleEmitter burst = Emitter("pe_burst", 1, 5.0f);
    burst.shape = 2;
    burst.distribution = 2;
    burst.particleShape = 4;
    burst.additive = true;
    burst.delayMin = 1.0f;
    burst.delayMax = 2.0f;
    burst.delayUnit = 0;
    burst.intervalMin = 0.05f;
    burst.intervalMax = 0.1f;
    burst.intervalUnit = 0;
    burst.deathType = 0;
    burst.deathNumber = 2;
    DataFileParticleEmitter line = Emitter("pe_line", 0, -3.0f);
    line.shape = 3;
    line.relative = true;
    line.intervalMin = line.intervalMax = 2.0f;
    DataFileParticleEmitter off = Emitter("", 0, 1.0f);
    off.enabled = false;
    DataFileParticleEmitter empty;
    empty.present = false;
    DataFileParticleSystem none;
    none.present = false;
    const DataFileParticleSystem both{true, "ps_both", 7, -4, 1, true, {0, 1, 2}};
    const DataFileParticleSystem loose{true, "", 0, 0, 0, false, {4, 3, 99, -1}};
    DataFileWriter writer;
    writer.AddCodelessGame({});
    const std::vector<DataFileParticleEmitter> emitters = {stream, burst, line, off, empty};
    const std::vector<DataFileParticleSystem> systems = {both, none, loose};
    if (systemsFirst) {
        writer.AddParticleSystems(systems);
        writer.AddParticleEmitters(emitters);
    } else {
        writer.AddParticleEmitters(emitters);
        writer.AddParticleSystems(systems);
    }
    return writer.Finish();
}

bool SpawnNumberFits(double number)
{
    return std::isfinite(number) && std::fabs(number) <= kSteppedSpawnNumber;
}

// A type born in a pass acts in that pass when it spawns on each step, or dies at once (a life
// below 2) and spawns on death: the types it spawns are then born in the same pass too.
bool ActsWhenBorn(const CParticleType& type)
{
    return type.stepNumber != 0 || (type.deathNumber != 0 && std::min(type.lifeMin, type.lifeMax) < 2);
}

// True when a chain of types that act when born, starting at the type, comes back to a type on
// the chain: one pass would then spawn until the emitter is full.
bool LoopsWhenBorn(int32_t index, std::vector<int32_t>* chain)
{
    const CParticleType* type = ParticleType_Get(index);
    if (type == nullptr || !ActsWhenBorn(*type)) {
        return false;
    }
    if (std::find(chain->begin(), chain->end(), index) != chain->end()) {
        return true;
    }
    chain->push_back(index);
    const bool loops = (type->stepNumber != 0 && LoopsWhenBorn(type->stepType, chain)) ||
                       (type->deathNumber != 0 && LoopsWhenBorn(type->deathType, chain));
    chain->pop_back();
    return loops;
}

// Whether the loaded records keep every step of their systems small (see kSteppedSpawnNumber).
bool StepsStaySmall()
{
    for (int32_t index = 0; index < ParticleType_Count(); ++index) {
        const CParticleType* type = ParticleType_Get(index);
        std::vector<int32_t> chain;
        if (type != nullptr && (!SpawnNumberFits(type->stepNumber) || !SpawnNumberFits(type->deathNumber) ||
                                LoopsWhenBorn(index, &chain))) {
            return false;
        }
    }
    for (int32_t index = 0; index < ParticleEmitterAsset_Count(); ++index) {
        const CParticleEmitter* emitter = ParticleEmitterAsset_Get(index);
        if (emitter == nullptr) continue;
        const double area = (static_cast<double>(emitter->xmax) - emitter->xmin) * (static_cast<double>(emitter->ymax) - emitter->ymin);
        if (!SpawnNumberFits(emitter->number) ||
            (emitter->relative != 0 && !(std::fabs(area) <= kSteppedRelativeArea))) {
            return false;
        }
    }
    return true;
}

int64_t ParticlesOf(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    int64_t count = 0;
    for (int32_t e = 0; system != nullptr && e < system->emitterCount; ++e) {
        count += system->emitters[e]->count;
    }
    return count;
}

void ResetParticles()
{
    Particle_FreeGameParticles();
    ParticleSystem_SetElementReader(nullptr);
    Random_ResetForTests();
}

// A square of the half side in pixels around the sprite origin.
std::vector<std::pair<float, float>> Square(float half)
{
    return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

DataFileObject PhysicsObject(const char* name, int32_t shapeKind, float density)
{
    DataFileObject object;
    object.name = name;
    object.sprite = 0;
    object.usesPhysics = true;
    object.shapeKind = shapeKind;
    object.density = density;
    object.points = Square(5.0f);
    object.events.resize(kEventTypes);
    return object;
}

// Bodies of every shape kind (a circle, a box, a polygon, a sensor, a kinematic body, a static
// floor) in a physics room, touching at the start, with collision events between them.
MutationBytes PhysicsGame(float gravityY, float pixelsToMetres)
{
    DataFileWriter writer;
    const DataFileHeader header = Header();
    writer.AddHeader(header);
    DataFileSprite sprite;
    sprite.name = "spr_block";
    sprite.width = sprite.height = 10;
    sprite.frames = {"tpag:0"};
    writer.AddSprites({sprite});
    writer.AddTexturePageEntries(std::vector<DataFileTPageEntry>(1));
    DataFileObject circle = PhysicsObject("obj_circle", 0, 1.0f);
    circle.restitution = 0.8f;
    DataFileObject box = PhysicsObject("obj_box", 1, 2.0f);
    box.friction = 0.5f;
    box.group = -1;
    DataFileObject polygon = PhysicsObject("obj_polygon", 2, 0.5f);
    polygon.points = {{0, -6}, {6, 4}, {-6, 4}};
    polygon.linearDamping = 0.5f;
    DataFileObject sensor = PhysicsObject("obj_sensor", 1, 0.0f);
    sensor.sensor = true;
    DataFileObject moving = PhysicsObject("obj_moving", 0, 1.0f);
    moving.kinematic = true;
    moving.awake = false;
    DataFileObject floor = PhysicsObject("obj_floor", 2, 0.0f);
    floor.points = {{-100, -10}, {100, -10}, {100, 10}, {-100, 10}};
    circle.events[EVENT_COLLISION] = {DataFileEvent{5, -1}, DataFileEvent{1, -1}};
    box.events[EVENT_COLLISION] = {DataFileEvent{5, -1}};
    polygon.events[EVENT_COLLISION] = {DataFileEvent{0, -1}};
    floor.events[EVENT_COLLISION] = {DataFileEvent{0, -1}, DataFileEvent{1, -1}, DataFileEvent{2, -1}};
    writer.AddObjects({circle, box, polygon, sensor, moving, floor}, header.version);
    DataFileRoom room;
    room.name = "rm_physics";
    room.physics = true;
    room.gravityY = gravityY;
    room.pixelsToMetres = pixelsToMetres;
    const float places[][3] = {{0, 300, 192}, {1, 309, 192}, {2, 318, 194}, {3, 300, 196},
                               {4, 330, 190}, {5, 320, 205}};
    int32_t id = 100001;
    for (const auto& place : places) {
        DataFileRoomInstance instance;
        instance.objectIndex = static_cast<int32_t>(place[0]);
        instance.x = static_cast<int32_t>(place[1]);
        instance.y = static_cast<int32_t>(place[2]);
        instance.id = id;
        room.instances.push_back(instance);
        room.creationOrder.push_back(id++);
    }
    writer.AddRooms({room});
    return writer.Finish();
}

void ResetGame()
{
    Run_SetCurrentRoom(nullptr);
    ObjectLists_Free();
    Run_ResetForTests();
    CollisionTree_ResetState();
    GR_Texture_FreeAll();
    Sprite_Init();
}

// The room's start as the runner makes it (its instances with their bodies), then its frames.
void StepPhysicsRoom(int32_t index)
{
    CRoom* definition = Room_Get(index);
    if (definition == nullptr || definition->physicsWorld == nullptr) {
        return;
    }
    const float speed = GameHeader_Get().gameSpeed;
    const int32_t gameSpeed = std::isfinite(speed) && speed >= 1.0f && speed <= 1000.0f ? static_cast<int32_t>(speed)
                                                                                         : kDefaultGameSpeed;
    auto* live = new CRoom();
    Run_SetCurrentRoom(live);
    live->CopyFrom(definition, false, true);
    CollisionTree_Rebuild(false);
    for (int frame = 0; frame < kPhysicsFrames; ++frame) {
        Run_PhysicsStep(gameSpeed, false);
    }
    Run_SetCurrentRoom(nullptr);
    delete live;
}

}  // namespace

std::vector<MutationBytes> MutationCorpus_Particles()
{
    return {ParticleGame(false), ParticleGame(true)};
}

void MutationBegin_Particles()
{
    MutationBegin_Script();
    ResetParticles();
}

// The particle chunks of the image, each through its loader over the image as the main pass hands
// them on; then a system from every loaded asset, stepped and burst while its steps stay small.
bool MutationFeed_Particles(const uint8_t* data, size_t size)
{
    GameData_SetImage(data, static_cast<uint32_t>(size));
    ChunkWalker walker(data, size);
    GameChunk chunk{};
    bool loaded = true;
    while (walker.Next(&chunk)) {
        if (chunk.tag == Chunk_Tag("PSEM")) {
            loaded = ParticleEmitterAssets_Load(chunk.payload, chunk.length, data) && loaded;
        } else if (chunk.tag == Chunk_Tag("PSYS")) {
            loaded = ParticleSystemAssets_Load(chunk.payload, chunk.length, data) && loaded;
        }
    }
    const bool step = StepsStaySmall();
    for (int32_t asset = 0; asset < ParticleSystemAsset_Count(); ++asset) {
        const int32_t system = ParticleSystem_AddRecord(-1);
        ParticleSystem_ApplyAsset(system, asset);
        for (int k = 0; step && k < kParticleSteps && ParticlesOf(system) < kSteppedParticles; ++k) {
            ParticleSystem_Update(system);
        }
        if (step && ParticlesOf(system) < kSteppedParticles) {
            ParticleSystem_BurstAsset(system, 10.0f, 20.0f, asset);
            ParticleSystem_Update(system);
        }
    }
    const bool any = ParticleEmitterAsset_Count() > 0;
    ResetParticles();
    GameData_SetImage(nullptr, 0);
    return loaded && !walker.Failed() && any;
}

void MutationEnd_Particles()
{
    ResetParticles();
}

std::vector<MutationBytes> MutationCorpus_Physics()
{
    return {PhysicsGame(10.0f, 0.1f), PhysicsGame(-3.0f, 0.05f)};
}

void MutationBegin_Physics()
{
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    ResetGame();
    Function_FreeAll();
    InitTDLFunctions();
}

// The game loaded as the runner loads its file (objects with their physics blocks, rooms with their
// worlds); each room with a world then starts and steps.
bool MutationFeed_Physics(const uint8_t* data, size_t size)
{
    uint8_t* image = const_cast<uint8_t*>(data);
    const bool loaded = GameFile_PreLoad(image, size) && GameFile_LoadChunks(image, size);
    bool world = false;
    if (loaded) {
        // As the game's start: the collision pairs, which give the bodies their categories.
        ObjectLists_Init();
        RunHooks hooks{};
        hooks.physicsStep = Run_PhysicsStep;
        Run_SetHooks(hooks);
        for (int32_t room = 0; room < Room_Count(); ++room) {
            world = world || (Room_Get(room) != nullptr && Room_Get(room)->physicsWorld != nullptr);
            StepPhysicsRoom(room);
        }
    }
    ResetGame();
    return loaded && world;
}

void MutationEnd_Physics()
{
    ResetGame();
    Function_FreeAll();
}
