// Particle assets from the data file: PSEM emitters with their types and PSYS systems loaded through the main pass, systems made from them, and hostile chunks that load or fail cleanly.
#include "ParticleTestSupport.h"

#include "Files/Particle/ParticleChunks.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/GameFile.h"
#include "Files/Support/GameData.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"

#include <cmath>
#include <random>
#include <string>

namespace {

DataFileParticleEmitter PsemEntry(const char* name)
{
    DataFileParticleEmitter e;
    e.name = name;
    e.mode = 1;
    e.number = 3.0f;
    return e;
}

// PSEM: e0, e1 (the edge cases), e2, e3, an empty entry; PSYS: an empty entry, "ps_fixture" over
// emitters 3, 1, 2 drawing newest first, "ps_loose" whose list names an empty entry and indexes
// outside the list around e1.
std::vector<uint8_t> FixtureImage()
{
    DataFileParticleEmitter e1 = PsemEntry("e1");
    e1.colour[1] = 0x80123456;
    e1.centreX = 100.0f;
    e1.centreY = 50.0f;
    e1.width = 40.0f;
    e1.height = 20.0f;
    e1.frame = 2.7f;
    e1.lifeMin = 29.9f;
    e1.lifeMax = 40.2f;
    e1.particleShape = 4;
    e1.delayMin = 1.5f;
    e1.delayUnit = 0;
    e1.distribution = 2;
    e1.shape = 1;
    e1.additive = true;
    e1.deathType = 3;
    e1.deathNumber = 5;
    DataFileParticleEmitter empty;
    empty.present = false;
    DataFileParticleSystem none;
    none.present = false;
    DataFileParticleSystem fixture{true, "ps_fixture", 7, -4, 1, true, {3, 1, 2}};
    DataFileParticleSystem loose{true, "", 0, 0, 0, false, {4, 1, 99, -1}};
    DataFileWriter writer;
    writer.AddCodelessGame({});
    writer.AddParticleEmitters({PsemEntry("e0"), e1, PsemEntry("e2"), PsemEntry("e3"), empty});
    writer.AddParticleSystems({none, fixture, loose});
    return writer.Finish();
}

// A loaded field and the value it must have, as numbers.
struct FieldCase {
    const char* what;
    double got;
    double expected;
};

template <class Got, class Expected>
FieldCase Field(const char* what, Got got, Expected expected)
{
    return FieldCase{what, static_cast<double>(got), static_cast<double>(expected)};
}

class ParticleChunkTest : public ParticleTest {
protected:
    void TearDown() override
    {
        Run_ResetForTests();
        GameData_SetImage(nullptr, 0);
        ParticleTest::TearDown();
    }

    static bool LoadGame(const std::vector<uint8_t>& image)
    {
        return GameFile_PreLoad(image.data(), image.size()) && GameFile_LoadChunks(image.data(), image.size());
    }

    // The chunk's payload in the image, as the main pass hands it over.
    static const uint8_t* Payload(const std::vector<uint8_t>& image, const char* tag, uint32_t* length)
    {
        const uint32_t at = DataFile_FindChunk(image, tag);
        *length = DataFile_ReadU32(image, at + 4);
        return image.data() + at + 8;
    }

    // Where the fixture image's PSEM and PSYS payloads start, and their lengths.
    struct Payloads {
        size_t psem;
        size_t psys;
        uint32_t psemLength = 0;
        uint32_t psysLength = 0;
    };
    static Payloads FindPayloads(const std::vector<uint8_t>& image)
    {
        Payloads p{};
        p.psem = static_cast<size_t>(Payload(image, "PSEM", &p.psemLength) - image.data());
        p.psys = static_cast<size_t>(Payload(image, "PSYS", &p.psysLength) - image.data());
        return p;
    }
};

TEST_F(ParticleChunkTest, EmittersTypesAndSystemsComeFromTheChunks)
{
    // Types 0 and 2 exist before the load: the chunk's types take slot 1 and then slots from 3 on.
    ParticleType_Create();
    ParticleType_Create();
    ParticleType_Create();
    ParticleType_Destroy(1);
    const std::vector<uint8_t> image = FixtureImage();
    ASSERT_TRUE(LoadGame(image));

    ASSERT_EQ(ParticleEmitterAsset_Count(), 5);
    EXPECT_EQ(ParticleEmitterAsset_Get(4), nullptr) << "an empty entry holds nothing";
    ASSERT_EQ(ParticleSystemAsset_Count(), 3);
    EXPECT_FALSE(ParticleSystemAsset_Exists(0));
    const CParticleEmitter& e1 = *ParticleEmitterAsset_Get(1);
    ASSERT_NE(ParticleType_Get(e1.type), nullptr);
    const CParticleType& t1 = *ParticleType_Get(e1.type);
    const CParticleSystemAsset& fixture = *ParticleSystemAsset_Get(1);
    const FieldCase cases[] = {
        Field("e0's type in the lowest empty slot", ParticleEmitterAsset_Get(0)->type, 1),
        Field("e1's type in the next empty slot", e1.type, 3),
        Field("e3's type", ParticleEmitterAsset_Get(3)->type, 5),
        Field("alpha 0x80 of colour 2", t1.alpha[1], 128.0f / 255.0f),
        Field("alpha 0xFF of colour 1", t1.alpha[0], 1.0),
        Field("colour 2 keeps its alpha byte", t1.colour[1], 0x80123456),
        Field("three colours", t1.colourMode, PARTICLE_COLOUR_THREE),
        Field("frame 2.7", t1.subimage, 2),
        Field("life min 29.9", t1.lifeMin, 29),
        Field("life max 40.2", t1.lifeMax, 40),
        Field("particle shape", t1.shape, 4),
        Field("additive", t1.additive, 1),
        Field("death type", t1.deathType, 3),
        Field("death number", t1.deathNumber, 5),
        Field("xmin of a region at 100 wide 40", e1.xmin, 80),
        Field("xmax", e1.xmax, 120),
        Field("ymin of a region at 50 high 20", e1.ymin, 40),
        Field("ymax", e1.ymax, 60),
        Field("delay min", e1.delayMin, 1.5),
        Field("delay unit", e1.delayUnit, PARTICLE_UNIT_SECONDS),
        Field("distribution", e1.distribution, PARTICLE_DISTRIBUTION_INVGAUSSIAN),
        Field("region shape", e1.shape, PARTICLE_REGION_ELLIPSE),
        Field("burst mode", e1.mode, PARTICLE_EMITTER_BURST),
        Field("number", e1.number, 3),
        Field("asset xorigin", fixture.xorigin, 7),
        Field("asset yorigin", fixture.yorigin, -4),
        Field("asset draw order", fixture.drawOrder, 1),
        Field("asset global space", fixture.globalSpace, 1),
    };
    for (const FieldCase& c : cases) {
        EXPECT_DOUBLE_EQ(c.got, c.expected) << c.what;
    }
    EXPECT_STREQ(e1.name, "e1");
    EXPECT_STREQ(fixture.name, "ps_fixture");
    EXPECT_EQ(ParticleSystemAsset_Get(2)->name, nullptr) << "name offset 0: no name";
    EXPECT_EQ(ParticleSystem_FindAsset("ps_fixture"), 1);

    // The system walks the list from its end: handles 0, 1, 2 are copies of e2, e1, e3.
    const int32_t system = ParticleSystem_AddRecord(-1);
    ParticleSystem_ApplyAsset(system, 1);
    ASSERT_EQ(ParticleSystem_EmitterCount(system), 3);
    const char* const names[] = {"e2", "e1", "e3"};
    for (int32_t e = 0; e < 3; ++e) {
        EXPECT_STREQ(Emitter(system, e)->name, names[e]) << e;
    }
    EXPECT_EQ(Emitter(system, 1)->type, e1.type);
    EXPECT_EQ(System(system)->oldToNew, 0) << "draw order 1: newest first";
    EXPECT_EQ(System(system)->xorigin, 7.0f);
    EXPECT_EQ(System(system)->globalSpace, 1);
    EXPECT_EQ(static_cast<int32_t>(Particles(system, 0).size()), 3) << "a burst emitter without delay bursts at once";
    EXPECT_TRUE(Particles(system, 1).empty()) << "e1 waits out its delay";

    // An empty entry and indexes outside the emitter-asset list are passed over.
    const int32_t loose = ParticleSystem_AddRecord(-1);
    ParticleSystem_ApplyAsset(loose, 2);
    ASSERT_EQ(ParticleSystem_EmitterCount(loose), 1);
    EXPECT_STREQ(Emitter(loose, 0)->name, "e1");
}

TEST_F(ParticleChunkTest, ASecondLoadFreesTheTypesOfTheFirstAndKeepsTheScriptsOwn)
{
    const int32_t scriptType = ParticleType_Create();
    const std::vector<uint8_t> file = FixtureImage();
    int32_t highest = 0;
    int32_t slots = 0;
    std::vector<uint8_t> image = file;
    ASSERT_TRUE(LoadGame(image));
    const int32_t afterFirst = ParticleType_CountSlots(&highest, &slots);
    EXPECT_EQ(afterFirst, 1 + 4) << "the script's type and one per loaded emitter";
    const int32_t firstType = ParticleEmitterAsset_Get(0)->type;

    // The same file loaded again in the process: its emitters' types replace the first load's.
    std::vector<uint8_t> again = file;
    ASSERT_TRUE(LoadGame(again));
    EXPECT_EQ(ParticleType_CountSlots(&highest, &slots), afterFirst);
    EXPECT_EQ(ParticleEmitterAsset_Get(0)->type, firstType) << "the freed slot is taken again";
    EXPECT_TRUE(ParticleType_Exists(scriptType));

    // The assets cleared on their own take the loaded types with them.
    ParticleAssets_Clear();
    EXPECT_EQ(ParticleType_CountSlots(&highest, &slots), 1);
    EXPECT_TRUE(ParticleType_Exists(scriptType));
}

TEST_F(ParticleChunkTest, ADamagedChunkFailsNamingChunkAndRecordAndTakesBackWhatItAdded)
{
    const std::vector<uint8_t> valid = FixtureImage();
    const auto [psem, psys, psemLength, psysLength] = FindPayloads(valid);
    std::vector<uint8_t> image;
    const uint32_t e1Record = DataFile_ReadU32(valid, psem + 8 + 4);
    const uint32_t fixtureRecord = DataFile_ReadU32(valid, psys + 8 + 4);
    const auto size = static_cast<uint32_t>(valid.size());
    struct Case {
        const char* what;
        bool systems;
        size_t at;  // the image word set to value
        uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {"a count past the chunk", false, psem + 4, 1000, "PSEM: the emitter list lies outside the chunk\n"},
        {"a record crossing the image end", false, psem + 8 + 4, size - 100,
         "PSEM: emitter 1: the emitter record lies outside the game data\n"},
        {"a name outside the image", false, e1Record, size + 4,
         "PSEM: emitter 1: the emitter name lies outside the game data\n"},
        {"a negative emitter count", true, fixtureRecord + 0x14, 0xFFFFFFFFu,
         "PSYS: particle system 1: the emitter count is damaged\n"},
        {"an emitter count past the image", true, fixtureRecord + 0x14, 0x40000000u,
         "PSYS: particle system 1: the emitter indexes lies outside the game data\n"},
        {"a record offset past the image", true, psys + 8 + 8, 0xFFFFFFF0u,
         "PSYS: particle system 2: the particle system record lies outside the game data\n"},
    };
    for (const Case& c : cases) {
        image = valid;
        DataFile_WriteU32(image, c.at, c.value);
        GameData_SetImage(image.data(), size);
        int32_t highest = 0;
        int32_t slots = 0;
        const int32_t types = ParticleType_CountSlots(&highest, &slots);
        const int32_t emitters = ParticleEmitterAsset_Count();
        const int32_t systems = ParticleSystemAsset_Count();
        ConsoleCapture errors(&ErrorConsole);
        uint32_t length = 0;
        const uint8_t* payload = Payload(image, c.systems ? "PSYS" : "PSEM", &length);
        const bool loaded = c.systems ? ParticleSystemAssets_Load(payload, length, image.data())
                                      : ParticleEmitterAssets_Load(payload, length, image.data());
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(errors.Text(), c.message) << c.what;
        EXPECT_EQ(ParticleType_CountSlots(&highest, &slots), types) << c.what << ": its types are destroyed";
        EXPECT_EQ(ParticleEmitterAsset_Count(), emitters) << c.what;
        EXPECT_EQ(ParticleSystemAsset_Count(), systems) << c.what;
    }
    // Through the main pass the load fails.
    image = valid;
    DataFile_WriteU32(image, fixtureRecord + 0x14, 0xFFFFFFFFu);
    ConsoleCapture errors(&ErrorConsole);
    EXPECT_FALSE(LoadGame(image));
    EXPECT_TRUE(errors.Contains("PSYS: particle system 1: the emitter count is damaged"));
}

TEST_F(ParticleChunkTest, MutatedChunksLoadOrFailCleanly)
{
    const std::vector<uint8_t> valid = FixtureImage();
    const auto [psem, psys, psemLength, psysLength] = FindPayloads(valid);
    // The records lie after the lists; words inside them are where counts, offsets and indexes live.
    const size_t psemWords = psemLength / 4;
    const size_t psysWords = psysLength / 4;
    std::mt19937 random(95);
    // A mutated type may spawn its own kind every step, which raises a script error.
    ScriptErrorCapture scriptErrors;
    // Damaged copies loaded; each ends in a load or in a failure that leaves the lists as they were.
    constexpr int kMutations = 600;
    int failures = 0;
    for (int i = 0; i < kMutations; ++i) {
        std::vector<uint8_t> image = valid;
        uint32_t emitterLength = psemLength;
        uint32_t systemLength = psysLength;
        const bool inSystems = (i % 2) != 0;
        const size_t base = inSystems ? psys : psem;
        const size_t word = base + 4 * (random() % (inSystems ? psysWords : psemWords));
        switch ((i / 2) % 5) {
        case 0:  // truncation
            (inSystems ? systemLength : emitterLength) = static_cast<uint32_t>(random() % (inSystems ? psysLength : psemLength));
            break;
        case 1:  // a count, offset, m or index near a boundary
            DataFile_WriteU32(image, word, 0x7FFFFFF0u + static_cast<uint32_t>(random() % 32));
            break;
        case 2:  // an offset anywhere in the image or just past it
            DataFile_WriteU32(image, word, static_cast<uint32_t>(random() % (image.size() + 64)));
            break;
        case 3:  // a small signed number: counts, m and emitter indexes
            DataFile_WriteU32(image, word, static_cast<uint32_t>(static_cast<int32_t>(random() % 16) - 8));
            break;
        default:
            image[word + random() % 4] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        }
        GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
        ParticleTest_Reset();
        ConsoleCapture errors(&ErrorConsole);
        const bool emittersLoaded = ParticleEmitterAssets_Load(image.data() + psem, emitterLength, image.data());
        if (!emittersLoaded) {
            EXPECT_EQ(ParticleEmitterAsset_Count(), 0) << "mutation " << i;
            int32_t highest = 0;
            int32_t slots = 0;
            EXPECT_EQ(ParticleType_CountSlots(&highest, &slots), 0) << "mutation " << i << ": its types are destroyed";
        }
        const bool systemsLoaded = ParticleSystemAssets_Load(image.data() + psys, systemLength, image.data());
        if (!systemsLoaded) {
            EXPECT_EQ(ParticleSystemAsset_Count(), 0) << "mutation " << i;
        }
        if (!emittersLoaded || !systemsLoaded) {
            ++failures;
            const std::string text = errors.Text();
            EXPECT_TRUE(text.rfind("PSEM: ", 0) == 0 || text.rfind("PSYS: ", 0) == 0) << text;
            EXPECT_EQ(errors.Lines().size(), static_cast<size_t>(!emittersLoaded + !systemsLoaded)) << text;
        }
        // Whatever loaded makes systems that step.
        for (int32_t asset = 0; asset < ParticleSystemAsset_Count(); ++asset) {
            const int32_t system = ParticleSystem_AddRecord(-1);
            ParticleSystem_ApplyAsset(system, asset);
            ParticleSystem_Update(system);
        }
    }
    EXPECT_GT(failures, kMutations / 10);
    EXPECT_LT(failures, kMutations);
}

}  // namespace
