// Layer effects on a real device: definitions from info texts and FEDS chunks, effect objects and their parameters, the per-frame step, the surface pool and filters drawing real pixels.
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/FilterTestShaders.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Layer/RoomDrawEvents.h"
#include "Files/Object/CEvent.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RunInstances.h"
#include "Files/Shader/CShader.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Layer/Effects/EffectInfo.h"
#include "Files/Layer/Effects/EffectInstance.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Layer/Effects/FilterHost.h"
#include "Files/Support/GameData.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_Time.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/MemoryManager.h"
#include "Harness/BuiltinRowCall.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests layer effects from their text definitions to the pixels they produce. Info texts and FEDS
// chunks are first parsed into effect infos without a device. The later fixtures add a device with
// six shaders and a 16 x 16 target, then a room with layers or the fx_ built-ins, then a script
// that constructs an effect. The pixel tests attach an effect to a layer, draw between its
// layer_begin and layer_end hooks and read the target back. The effects manager, clock and
// counters are globals, so set-up and tear-down must reset them, and effects must go before the
// shaders and surfaces they use.
constexpr int kTolerance = 3;

// --- Definitions -----------------------------------------------------------------------------------

EffectInfo Parse(const std::string& text)
{
    EffectInfo info;
    // The last argument is the record's name, which appears in a logged parse error. With null in
    // its place the error is raised as a script error instead.
    FilterInfo_Parse(&info, text.c_str(), "fx_test");
    return info;
}

// The text is pasted between the brackets as it stands, so it may also hold several parameters
// separated by commas.
std::string OneParam(const std::string& param)
{
    return R"({"name":"blur","type":"filter","parameters":[)" + param + "]}";
}

// The program is the script name only for the type "effect". Otherwise it is the name with
// "_shader" added, even when no type is given: "none" still yields "none_shader".
TEST(EffectInfoTest, KindsAndProgramsFollowTheType)
{
    struct Case {
        const char* text;
        int32_t kind;
        const char* program;
    };
    const Case cases[] = {
        {R"({"name":"blur","type":"filter"})", EFFECT_KIND_FILTER, "blur_shader"},
        {R"({"name":"wave","type":"effect","scriptname":"scr_wave"})", EFFECT_KIND_SCRIPT, "scr_wave"},
        // Only the exact texts give a kind; any other kind still takes the shader name.
        {R"({"name":"odd","type":"Filter"})", EFFECT_KIND_UNKNOWN, "odd_shader"},
        {R"({"name":"none"})", EFFECT_KIND_UNKNOWN, "none_shader"},
    };
    for (const Case& c : cases) {
        const EffectInfo info = Parse(c.text);
        EXPECT_EQ(info.kind, c.kind) << c.text;
        EXPECT_EQ(info.program, c.program) << c.text;
    }
}

// The number of values is elements times arraysize, where a missing arraysize counts as 1. A
// single value is accepted only when that product is 1: elements 1 with arraysize 2 needs two
// values, so the lone 3 is dropped and present stays false.
TEST(EffectInfoTest, DefaultsFillTheCountAndSingleValuesOnlyForOneElement)
{
    struct Case {
        const char* param;
        bool present;
        std::vector<float> floats;
        std::vector<int32_t> ints;
    };
    const Case cases[] = {
        // An array shorter than the count leaves zeros after it.
        {R"({"name":"c","type":"float","elements":4,"defaults":[1,0,0]})", true, {1, 0, 0, 0}, {}},
        {R"({"name":"n","type":"int","elements":1,"default":3})", true, {}, {3}},
        {R"({"name":"n","type":"int","elements":2,"default":3})", false, {}, {}},
        {R"({"name":"n","type":"int","elements":1,"arraysize":2,"default":3})", false, {}, {}},
        // "defaults" wins over "default" when both are arrays; a longer array is cut at the count.
        {R"({"name":"v","type":"float","elements":2,"defaults":[5,6,7],"default":[8,9]})", true, {5, 6}, {}},
        {R"({"name":"v","type":"float","elements":2,"default":[8,9]})", true, {8, 9}, {}},
        {R"({"name":"a","type":"int","elements":1,"arraysize":3,"defaults":[1,2,3]})", true, {}, {1, 2, 3}},
        {R"({"name":"s","type":"float","elements":1,"defaults":2.5})", true, {2.5f}, {}},
    };
    for (const Case& c : cases) {
        const EffectInfo info = Parse(OneParam(c.param));
        ASSERT_EQ(info.params.size(), 1u) << c.param;
        const EffectParamInfo& param = info.params[0];
        // Both vectors are compared in each case, so a value stored under the wrong type fails as
        // well as a wrong value.
        EXPECT_EQ(param.defaults.present, c.present) << c.param;
        EXPECT_EQ(param.defaults.floats, c.floats) << c.param;
        EXPECT_EQ(param.defaults.ints, c.ints) << c.param;
    }
}

TEST(EffectInfoTest, LimitsSamplerOptionsAndPeriodsAreKept)
{
    const EffectInfo info = Parse(OneParam(
        R"({"name":"tex","type":"sampler","elements":1,"default":"spr_noise","options":"filter|repeat"},)"
        R"({"name":"amount","displayname":"Amount","type":"float","elements":1,"min":0,"max":[2],)"
        R"("convertValueToTimeModulated":2},)"
        R"({"name":"on","type":"bool","elements":1,"default":true,"min":1})"));
    ASSERT_EQ(info.params.size(), 3u);
    EXPECT_EQ(info.params[0].type, EFFECT_PARAM_SAMPLER);
    EXPECT_EQ(info.params[0].defaults.texts, std::vector<std::string>{"spr_noise"});
    // The options text is split at the bar: "filter|repeat" turns on both switches, in either
    // order of checking.
    EXPECT_TRUE(info.params[0].repeat);
    EXPECT_TRUE(info.params[0].filter);
    EXPECT_EQ(info.params[1].displayName, "Amount");
    EXPECT_EQ(info.params[1].period, 2.0f);
    // The minimum is given as a plain number and the maximum as an array of one; both must end up
    // as a single float.
    EXPECT_EQ(info.params[1].min.floats, std::vector<float>{0.0f});
    EXPECT_EQ(info.params[1].max.floats, std::vector<float>{2.0f});
    EXPECT_EQ(info.params[2].defaults.bools, std::vector<uint8_t>{1});
    // Limits of a bool keep no values.
    EXPECT_TRUE(info.params[2].min.present);
    EXPECT_TRUE(info.params[2].min.bools.empty());
}

// The list holds five entries and three are dropped: the bare 7, which is no object, the negative
// count, and 4 x 1000000000 values, which does not fit a signed 32-bit count. The entries before
// and after them must survive.
TEST(EffectInfoTest, MalformedParametersAreSkippedWithTheirLine)
{
    ConsoleCapture console(&ErrorConsole);
    const EffectInfo info = Parse(OneParam(
        R"({"name":"a","type":"float","elements":1},7,)"
        R"({"name":"neg","type":"float","elements":-1},)"
        R"({"name":"huge","type":"float","elements":4,"arraysize":1000000000},)"
        R"({"name":"b","type":"int","elements":1})"));
    ASSERT_EQ(info.params.size(), 2u);
    EXPECT_EQ(info.params[0].name, "a");
    EXPECT_EQ(info.params[1].name, "b");
    // One identical line for each dropped entry. It quotes "blur", the name of the whole
    // definition, not that of the parameter.
    EXPECT_EQ(console.Lines(), std::vector<std::string>(3, "Malformed parameter in filter/effect blur\n"));
}

TEST(EffectInfoTest, BadTextsLeaveTheInfoEmpty)
{
    {
        // At load the error goes to the console with the record's name: a script error would end the run.
        ConsoleCapture console(&ErrorConsole);
        const EffectInfo info = Parse("{\"name\": ");
        EXPECT_TRUE(info.name.empty());
        EXPECT_TRUE(console.Contains("JSON parse error"));
        EXPECT_TRUE(console.Contains("fx_test"));
    }
    {
        ScriptErrorCapture errors;
        EffectInfo info;
        FilterInfo_Parse(&info, "[1,", nullptr);
        EXPECT_EQ(errors.LastError(), "JSON parse error");
        // This text is valid JSON but an array instead of an object. It raises no second error, so
        // the count below stays at 1, and the info is still left empty.
        FilterInfo_Parse(&info, "[1,2]", nullptr);
        EXPECT_EQ(errors.Errors().size(), 1u);
        EXPECT_TRUE(info.name.empty());
        EXPECT_EQ(info.kind, EFFECT_KIND_UNKNOWN);
    }
}

class FedsTest : public testing::Test {
protected:
    // The infos live in a global manager and the tests check exact counts, so leftovers of an
    // earlier test must go first.
    void SetUp() override { g_EffectsManager.FreeInfos(); }
    void TearDown() override
    {
        g_EffectsManager.FreeInfos();
        // The images are local vectors of the tests and are gone by now, so the global pointer to
        // them has to be cleared.
        GameData_SetImage(nullptr, 0);
    }
    // A data file whose FEDS chunk holds the records.
    std::vector<uint8_t> Write(const std::vector<std::pair<std::string, std::string>>& records,
                               const std::vector<bool>& present = {})
    {
        DataFileWriter writer;
        writer.AddFilterEffects(records, present);
        std::vector<uint8_t> image = writer.Finish();
        m_chunk = DataFile_FindChunk(image, "FEDS");
        // Eight bytes of chunk tag and size come first, then eight bytes of payload before the
        // record offsets. The last four of those hold the record count, which is why the count is
        // reached at -4 from here.
        m_records = m_chunk + 8 + 8;
        return image;
    }
    bool Load(std::vector<uint8_t>& image)
    {
        GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
        // Passes the payload, its size as stored in the chunk header, and the start of the image,
        // because the offsets inside the chunk count from there.
        return FEDS_Load(image.data() + m_chunk + 8, DataFile_ReadU32(image, m_chunk + 4), image.data());
    }
    uint32_t m_chunk = 0;
    uint32_t m_records = 0;  // image offset of the record offsets
};

TEST_F(FedsTest, RecordsAreStoredUnderTheirNames)
{
    std::vector<uint8_t> image = Write({{"fx_blur", R"({"name":"blur","type":"filter"})"},
                                        {"fx_wave", R"({"name":"wave","type":"effect","scriptname":"scr_wave"})"},
                                        {"", R"({"name":"lost","type":"filter"})"},
                                        {"fx_absent", "{}"}},
                                       {true, true, true, false});
    ASSERT_TRUE(Load(image));
    // A record without a name and a record offset of 0 define nothing.
    EXPECT_EQ(g_EffectsManager.InfoCount(), 2);
    // The record's name is the key; the info keeps its own name and shader.
    const EffectInfo* blur = g_EffectsManager.GetInfo("fx_blur");
    EXPECT_EQ(blur->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(blur->program, "blur_shader");
    EXPECT_EQ(g_EffectsManager.GetInfo("fx_wave")->program, "scr_wave");
    // A second load replaces an entry of the same name.
    std::vector<uint8_t> again = Write({{"fx_blur", R"({"name":"blur2","type":"effect","scriptname":"s"})"}});
    ASSERT_TRUE(Load(again));
    // The info is looked up again instead of read through blur, since the second load replaced the
    // entry that pointer came from.
    EXPECT_EQ(g_EffectsManager.GetInfo("fx_blur")->kind, EFFECT_KIND_SCRIPT);
    EXPECT_EQ(g_EffectsManager.InfoCount(), 2);
}

TEST_F(FedsTest, HostileChunksAreRefusedBeforeAnythingIsRead)
{
    ConsoleCapture console(&ErrorConsole);
    struct Case {
        const char* what;
        uint32_t field;  // relative to the record offsets: -4 the count
        uint32_t value;
    };
    const Case cases[] = {
        {"a count past the payload", static_cast<uint32_t>(-4), 0x40000000},
        {"a record outside the image", 0, 0xFFFFFF00},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = Write({{"fx_a", "{}"}});
        // The offset is unsigned and wraps around: adding the cast -4 to m_records lands four
        // bytes before it, on the count.
        DataFile_WriteU32(image, m_records + c.field, c.value);
        EXPECT_FALSE(Load(image)) << c.what;
    }
    // A text offset outside the image.
    std::vector<uint8_t> text = Write({{"fx_a", "{}"}});
    // The first record offset leads to the record, whose text offset sits four bytes in. It is set
    // to 100 bytes past the image's end.
    DataFile_WriteU32(text, DataFile_ReadU32(text, m_records) + 4, static_cast<uint32_t>(text.size()) + 100);
    EXPECT_FALSE(Load(text));
    // Each refused chunk carried a record named fx_a, so a count of 0 shows that none was stored
    // before the refusal.
    EXPECT_EQ(g_EffectsManager.InfoCount(), 0);
    // A bad info text is logged with its record's name and stored empty.
    std::vector<uint8_t> bad = Write({{"fx_bad", "{oops"}});
    ASSERT_TRUE(Load(bad));
    EXPECT_TRUE(console.Contains("fx_bad"));
    EXPECT_EQ(g_EffectsManager.InfoCount(), 1);
    EXPECT_EQ(g_EffectsManager.GetInfo("fx_bad")->kind, EFFECT_KIND_UNKNOWN);
}

// A name starting with "effect_", with or without a leading underscore, becomes a script effect
// run by the script of that very name. The other names become filters, with "_shader" added to the
// whole name, underscore included.
TEST_F(FedsTest, UnknownNamesGetDefaultInfosByPrefix)
{
    struct Case {
        const char* name;
        int32_t kind;
        const char* program;
    };
    const Case cases[] = {
        {"effect_ripple", EFFECT_KIND_SCRIPT, "effect_ripple"},
        {"_effect_ripple", EFFECT_KIND_SCRIPT, "_effect_ripple"},
        {"_filter_x", EFFECT_KIND_FILTER, "_filter_x_shader"},
        {"glow", EFFECT_KIND_FILTER, "glow_shader"},
    };
    for (const Case& c : cases) {
        const EffectInfo* info = g_EffectsManager.GetInfo(c.name);
        EXPECT_EQ(info->kind, c.kind) << c.name;
        EXPECT_EQ(info->program, c.program) << c.name;
        EXPECT_TRUE(info->params.empty());
        // Made once, then found.
        EXPECT_EQ(g_EffectsManager.GetInfo(c.name), info);
    }
}

// The expected values follow fmod(value * seconds, period) / period. For 2, 2 and 1.5 that is 3,
// less one period of 2, leaving 1, which over 2 is 0.5. A negative value runs backwards, and a
// period of 0 turns the conversion off, so the value is sent unchanged.
TEST(FilterTimeTest, FloatParametersBecomePhasesOverTheirPeriod)
{
    struct Case {
        float value;
        float period;
        double seconds;
        float sent;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 0.5, 0.25f}, {1.0f, 2.0f, 1.5, 0.75f}, {-1.0f, 2.0f, 0.5, -0.25f},
        {1.0f, 0.0f, 0.5, 1.0f},  {0.0f, 2.0f, 0.5, 0.0f},  {2.0f, 2.0f, 1.5, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(FilterHost_TimeModulate(c.value, c.period, c.seconds), c.sent)
            << c.value << " " << c.period << " " << c.seconds;
    }
}

// --- Filters on the device ----------------------------------------------------------------------------

// Read-back words 0xAABBGGRR.
constexpr uint32_t kBackground = 0xFF603010;  // the target's fill
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int32_t kSize = 16;

// The test clock, in microseconds: adding 2500000 moves it on by 2.5 s.
int64_t g_Now = 0;
int64_t TestNow()
{
    return g_Now;
}
// Returns at once, so a wait costs no real time and the clock moves only when a test changes
// g_Now.
void TestSleep(int64_t, bool)
{
}
const TimeTestHook kClock{&TestNow, &TestSleep};

// Calls of the native methods a test host carries.
int g_Steps = 0;
int g_RoomEnds = 0;
BUILTIN_FUNCTION(CountStep)
{
    ++g_Steps;
}
BUILTIN_FUNCTION(CountRoomEnd)
{
    ++g_RoomEnds;
}

// The base for tests that draw. The clock hook is a member, so it is in place before SetUp and
// stays until after TearDown. The layer is a member too and outlives TearDown, which is why its
// effect has to be taken off there by hand.
class LayerEffectTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_D3D_SetViewArea(0, 0, kWidth, kHeight, 0);
        g_Now = 1000000;
        // Each pair names a shader and the test program behind it. fx_invert and _filter_x get no
        // definition below: their default infos lead to fx_invert_shader and _filter_x_shader,
        // which must therefore be in this list.
        m_image = FilterTest_LoadShaders({{"fx_invert_shader", "invert"}, {"fx_tint_shader", "tint"},
                                          {"fx_timed_shader", "timed"}, {"fx_pattern_shader", "pattern"},
                                          {"fx_premul_shader", "premul"}, {"_filter_x_shader", "invert"}});
        ASSERT_EQ(Shader_Count(), 6);
        Define("fx_tint", R"({"name":"fx_tint","type":"filter","parameters":[)"
                          R"({"name":"g_Tint","type":"float","elements":4,"defaults":[1,0,0,1]}]})");
        // No sprite named spr_pattern exists at this point. The text is turned into a sprite index
        // only when an effect is created, so a test can add the sprite later, as long as it does
        // so before Attach.
        Define("fx_pattern", R"({"name":"fx_pattern","type":"filter","parameters":[)"
                             R"({"name":"g_Pattern","type":"sampler","elements":1,"default":"spr_pattern"}]})");
        m_target = GR_Surface_Create(kSize, kSize, -1, 6);
        ASSERT_GE(m_target, 0);
    }
    void TearDown() override
    {
        // Tear-down runs from the users to what they use: the layer lets go of its effect, then
        // the manager and its infos go, then surfaces, shaders and at last the device. Releasing
        // the device first would leave the others holding objects of a device that is gone.
        m_layer.SetEffect(&m_none);
        g_EffectsManager.Shutdown();
        g_EffectsManager.FreeInfos();
        GR_Surface_FreeAll();
        GR_D3D_FinishFrame(false);
        Shader_FreeAll();
        GR_Shader_FreeAll();
        GameData_SetImage(nullptr, 0);
        g_CameraManager.Clear();
        DeviceTest::TearDown();
    }

    void Define(const char* name, const char* text)
    {
        auto* info = new EffectInfo();
        FilterInfo_Parse(info, text, name);
        // The info is handed over to the manager and must not be deleted by the test.
        g_EffectsManager.AddInfo(name, info);
    }

    // The layer's effect becomes a new instance of the definition.
    EffectInstance* Attach(const char* name, bool singleLayer)
    {
        EffectInstance* instance = g_EffectsManager.CreateEffect(name);
        EXPECT_NE(instance, nullptr) << name;
        if (instance == nullptr) return nullptr;
        // With 1 the filter captures what this layer draws and affects nothing else; with 0 it
        // works on all that the target holds when the layer ends.
        instance->host->AddInt("tdAffectsSingleLayerOnly", singleLayer ? 1 : 0);
        RValue value = RValue_MakeUndefined();
        RValue_SetObject(&value, instance);
        m_layer.SetEffect(&value);
        // Drops only the local reference; the layer holds its own. The returned pointer is
        // therefore good only while m_layer keeps this effect, and a second Attach ends that.
        RValue_Free(&value);
        m_layer.id = 7;
        return instance;
    }

    // The target filled, then the layer drawn between the effect's two hooks as the layer drawing does.
    void DrawLayer(const std::vector<float>& rect, uint32_t colour)
    {
        ASSERT_TRUE(GR_Surface_SetTarget(0, m_target, -1));
        // The clear takes the colour without its alpha byte and the alpha as a number, so the
        // target reads back as 0xFF603010.
        GR_Draw_ClearAlpha(kBackground & 0xFFFFFF, 1.0);
        Layer_RunEffectHook(&m_layer, "layer_begin", EVENT_DRAW, 0);
        // An empty rectangle leaves the layer without drawing, so a whole-target filter sees just
        // the background.
        if (!rect.empty()) DrawRect(rect[0], rect[1], rect[2], rect[3], colour);
        Layer_RunEffectHook(&m_layer, "layer_end", EVENT_DRAW, 0);
        // The waiting vertices must reach m_target before it stops being the render target.
        VertexBuilder_Flush();
        ASSERT_TRUE(GR_Surface_ResetTarget());
    }

    std::vector<uint32_t> Pixels()
    {
        VertexBuilder_Flush();
        D3DTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(m_target));
        if (texture == nullptr) return {};
        // The surface's texture may not have its device object yet, so it is asked for before the
        // read; without one the result is empty.
        GR_D3D_EnsureTexture(texture, true, 0);
        if (texture->device == nullptr) return {};
        return GraphicsTest_ReadTexture(texture->device->texture, 0, nullptr, nullptr);
    }
    // Row-major index into the 16-wide target: (2, 5) is 5 * 16 + 2 = 82. When the read-back came
    // out empty, at() throws and the test fails instead of reading past the end. Each call copies
    // the whole surface again.
    uint32_t Pixel(int32_t x, int32_t y) { return Pixels().at(static_cast<size_t>(y * kSize + x)); }

    std::vector<uint8_t> m_image;
    int32_t m_target = -1;
    CLayer m_layer;
    const RValue m_none = RValue_MakeUndefined();
    ScopedHook<const TimeTestHook*> m_clock{&Time_SetTestHook, &kClock};
};

TEST_F(LayerEffectTest, AFilterObjectCarriesItsShaderHandlesAndDefaults)
{
    // Fixes the counter, so that the ids of the next two effects are known to be 1 and 2.
    EffectInstance_SetNextId(1);
    EffectInstance* instance = g_EffectsManager.CreateEffect("fx_tint");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->id, 1);
    EXPECT_EQ(g_EffectsManager.CreateEffect("fx_tint")->id, 2);
    ASSERT_NE(instance->host, nullptr);
    EXPECT_EQ(instance->host->kind, OBJECT_KIND_FILTER_HOST);
    auto* host = static_cast<FilterHost*>(instance->host);
    EXPECT_STREQ(host->shader->name, "fx_tint_shader");
    EXPECT_GE(host->paramHandles[0], 0);
    EXPECT_GE(host->uniforms[FILTER_TIME], 0);
    // A handle of -1 stands for a uniform the shader does not have. This one has the time uniform
    // but none for the texel size.
    EXPECT_EQ(host->uniforms[FILTER_TEXEL_SIZE], -1);
    // The four defaults are an array member; the switch starts at 0.
    const RValue* tint = EffectInstance_GetHostMember(instance, "g_Tint");
    ASSERT_NE(tint, nullptr);
    ASSERT_EQ(tint->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(RefArray_Length(tint->arr), 4);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetHostMember(instance, "tdAffectsSingleLayerOnly")), 0);
    // The native methods are ordinary members of the host, under the names a script effect may use
    // for its own, so the hooks can call both kinds by name.
    for (const char* method : {"step", "layer_begin", "layer_end", "room_start", "room_end", "cleanup", "@@Dispose@@"}) {
        const RValue* member = EffectInstance_GetHostMember(instance, method);
        ASSERT_NE(member, nullptr) << method;
        EXPECT_EQ(member->obj->kind, OBJECT_KIND_METHOD) << method;
    }
    // Parameter struct and names.
    ScopedRValue values;
    ASSERT_TRUE(EffectInstance_GetParameters(instance, &values.value));
    EXPECT_STREQ(values.value.obj->className, "EffectParameterObject");
    EXPECT_STREQ(values.value.obj->prototype->className, "[[EffectParameterObject]]");
    EXPECT_EQ(values.value.obj->prototype->kind, OBJECT_KIND_SHARED_PROTOTYPE);
    EXPECT_TRUE(values.value.obj->HasVar("g_Tint"));
    // An unknown name is refused, not added to the host as a new member.
    EXPECT_FALSE(EffectInstance_SetParameter(instance, "nothing", &m_none));
    EXPECT_EQ(EffectInstance_GetParameterRef(instance, "nothing"), nullptr);
    // No shader, no object.
    EXPECT_EQ(g_EffectsManager.CreateEffect("fx_missing"), nullptr);
    EXPECT_EQ(g_EffectsManager.CreateEffect("effect_without_script"), nullptr);
}

TEST_F(LayerEffectTest, RawDataSetsSingleValuesArraysAndSpriteIndices)
{
    EffectInstance* instance = g_EffectsManager.CreateEffect("fx_pattern");
    ASSERT_NE(instance, nullptr);
    // A sampler default naming no sprite is -1.
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetHostMember(instance, "g_Pattern")), -1);
    const float floats[3] = {0.5f, 1.5f, 2.5f};
    // A count above 1 is stored as an array and a count of 1 as a plain value. None of f, b and i
    // is a parameter of fx_pattern, and they are stored all the same: raw data is not checked
    // against the definition.
    EffectInstance_SetParameterFromData(instance, "f", EFFECT_PARAM_FLOAT, 3, floats);
    const uint8_t flags[2] = {0, 7};
    EffectInstance_SetParameterFromData(instance, "b", EFFECT_PARAM_BOOL, 2, flags);
    const int32_t one = 9;
    EffectInstance_SetParameterFromData(instance, "i", EFFECT_PARAM_INT, 1, &one);
    RValue* f = EffectInstance_GetHostMember(instance, "f");
    ASSERT_EQ(f->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(RefArray_ElementAt(f->arr, 2)->real, 2.5);
    RValue* b = EffectInstance_GetHostMember(instance, "b");
    // The byte was 7, and any nonzero flag must come back as 1.
    EXPECT_EQ(RValue_ToInt32(RefArray_ElementAt(b->arr, 1)), 1);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetHostMember(instance, "i")), 9);
}

TEST_F(LayerEffectTest, AWholeTargetFilterInvertsWhatWasDrawnAndKeepsAlpha)
{
    Attach("fx_invert", false);
    DrawLayer({0, 0, 8, 16}, kWhite);
    EXPECT_TRUE(ColoursNear(Pixel(2, 5), 0xFF000000, kTolerance)) << std::hex << Pixel(2, 5);
    // Each colour channel of the background is taken from 0xFF: red 0x10 becomes 0xEF, green 0x30
    // becomes 0xCF and blue 0x60 becomes 0x9F, while alpha stays 0xFF. Nothing was drawn here, so
    // this shows that the filter reaches beyond the layer.
    EXPECT_TRUE(ColoursNear(Pixel(12, 5), 0xFF9FCFEF, kTolerance)) << std::hex << Pixel(12, 5);
    // The copy went back to the pool, free for the next frames.
    ASSERT_EQ(g_EffectsManager.TempSurfaces().size(), 1u);
    EXPECT_FALSE(g_EffectsManager.TempSurfaces()[0].inUse);
    // Outside the normal draw event nothing happens.
    ASSERT_TRUE(GR_Surface_SetTarget(0, m_target, -1));
    GR_Draw_ClearAlpha(kBackground & 0xFFFFFF, 1.0);
    // The same hook as in DrawLayer, but with 64 in place of 0 as the event's number. The target
    // holds only the cleared colour, so an inverted pixel would show that the filter had run.
    Layer_RunEffectHook(&m_layer, "layer_end", EVENT_DRAW, 64);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_TRUE(ColoursNear(Pixel(12, 5), kBackground, kTolerance));
    // Switched off for the frame: nothing either.
    m_layer.effectActive = 0;
    DrawLayer({}, kWhite);
    EXPECT_TRUE(ColoursNear(Pixel(12, 5), kBackground, kTolerance));
}

TEST_F(LayerEffectTest, ASingleLayerFilterTintsOnlyItsLayer)
{
    Attach("fx_tint", true);
    // Only the left half is drawn. Red is the low byte of a read-back word, so white under the
    // default tint (1, 0, 0, 1) gives 0xFF0000FF there.
    DrawLayer({0, 0, 8, 16}, kWhite);
    // The layer's white is tinted red over the target; the background below is untouched.
    EXPECT_TRUE(ColoursNear(Pixel(2, 5), 0xFF0000FF, kTolerance)) << std::hex << Pixel(2, 5);
    EXPECT_TRUE(ColoursNear(Pixel(12, 5), kBackground, kTolerance)) << std::hex << Pixel(12, 5);
    // A parameter set by script takes effect.
    EffectInstance* instance = EffectInstance_FromValue(m_layer.effect);
    const float greenFloats[4] = {0, 1, 0, 1};
    EffectInstance_SetParameterFromData(instance, "g_Tint", EFFECT_PARAM_FLOAT, 4, greenFloats);
    DrawLayer({0, 0, 8, 16}, kWhite);
    EXPECT_TRUE(ColoursNear(Pixel(2, 5), 0xFF00FF00, kTolerance)) << std::hex << Pixel(2, 5);
    // The capture was handed back: one pooled surface in all.
    EXPECT_EQ(static_cast<FilterHost*>(instance->host)->layerSurface, -1);
    // Two draws have each taken a capture surface, so a pool of one shows that the second draw
    // reused the surface of the first.
    EXPECT_EQ(g_EffectsManager.TempSurfaces().size(), 1u);
}

TEST_F(LayerEffectTest, TheTimeAndSizeUniformsFollowTheHostsSteps)
{
    EffectInstance* instance = Attach("fx_timed", false);
    KVObjectBase* host = instance->host;
    // The first step sets the start of the host's time. Moving the clock afterwards changes
    // nothing by itself: the draw sends the time of the latest step, so the second step is needed
    // before the 2.5 s show.
    FilterHost_CallMethod(host, "step", 0, nullptr);
    g_Now += 2500000;
    DrawLayer({}, 0);
    // The frame of the first step sends 0.
    EXPECT_TRUE(ColoursNear(Pixel(1, 1), 0xFF101000, kTolerance)) << std::hex << Pixel(1, 1);
    FilterHost_CallMethod(host, "step", 0, nullptr);
    DrawLayer({}, 0);
    // 2.5 s / 10 is 64 of 255; the surface is 16 x 16.
    EXPECT_TRUE(ColoursNear(Pixel(1, 1), 0xFF101040, kTolerance)) << std::hex << Pixel(1, 1);
}

TEST_F(LayerEffectTest, APeriodTurnsAFloatParameterIntoAPhaseOfTheHostsTime)
{
    // Period 2 s: a value of 1 cycles every 2 s, a value of 0.5 every 4 s, 0 stays 0. The definition
    // is named fx_tint inside, so it draws with fx_tint_shader.
    Define("fx_pulse", R"({"name":"fx_tint","type":"filter","parameters":[)"
                       R"({"name":"g_Tint","type":"float","elements":4,"defaults":[1,0.5,0,1],)"
                       R"("convertValueToTimeModulated":2}]})");
    // Attached as a single-layer effect, so the tinted capture is laid over the background and the
    // result depends on the tint's alpha as well.
    EffectInstance* instance = Attach("fx_pulse", true);
    KVObjectBase* host = instance->host;
    FilterHost_CallMethod(host, "step", 0, nullptr);
    g_Now += 1500000;
    FilterHost_CallMethod(host, "step", 0, nullptr);
    DrawLayer({0, 0, 16, 16}, kWhite);
    // At 1.5 s: red 0.75, green 1.5 / 4 = 0.375, alpha fmod(1.5, 2) / 2 = 0.75 over the background.
    const uint32_t pixel = Pixel(4, 4);
    // Picks one byte of a word: shift 0 is red, 8 green and 16 blue.
    const auto channel = [](uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); };
    // Alpha is the fourth element of the parameter and so becomes a phase too. The tint is added
    // as it is and the background is scaled by 1 - alpha: red is 0.75 * 255 + 0.25 * 16 = 195.25,
    // and blue, with no tint, is 0.25 * 96 = 24.
    const double alpha = 0.75;
    EXPECT_NEAR(channel(pixel, 0), 0.75 * 255 + (1 - alpha) * 0x10, kTolerance) << std::hex << pixel;
    EXPECT_NEAR(channel(pixel, 8), 0.375 * 255 + (1 - alpha) * 0x30, kTolerance) << std::hex << pixel;
    EXPECT_NEAR(channel(pixel, 16), (1 - alpha) * 0x60, kTolerance) << std::hex << pixel;
}

TEST_F(LayerEffectTest, ASamplerParameterBindsItsSpritesFirstFrame)
{
    // Red is 0x80, green 0xC0 and blue 0. That leaves blue free for the sprite's width, so 4
    // texels read back as 0x04 in the expected word.
    const uint32_t texel = 0xFF00C080;
    std::vector<uint32_t> texels(4 * 4, texel);
    const int32_t page = GR_Texture_Create(4, 4, reinterpret_cast<const uint8_t*>(texels.data()),
                                           static_cast<uint32_t>(texels.size() * 4), 6, 0);
    ASSERT_GE(page, 0);
    TPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    TPageEntry* list[1] = {&entry};
    Sprite_ListenForDeletes();
    // The sprite has to exist before Attach, which turns the default text "spr_pattern" into this
    // index.
    const int32_t index = Sprite_AddNew("spr_pattern");
    CSprite* sprite = Sprite_Get(index);
    sprite->tpes = list;
    sprite->frameCount = 1;
    sprite->width = 4;
    sprite->height = 4;
    EffectInstance* instance = Attach("fx_pattern", false);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetHostMember(instance, "g_Pattern")), index);
    DrawLayer({}, 0);
    // Red and green of the pattern, its width in blue.
    EXPECT_TRUE(ColoursNear(Pixel(3, 3), 0xFF04C080, kTolerance)) << std::hex << Pixel(3, 3);
    // No sprite binds nothing and the stage keeps its sampler settings.
    RValue none = RValue_MakeInt32(-1);
    EffectInstance_SetParameter(instance, "g_Pattern", &none);
    // Read before the draw and compared after it, to show that a parameter without a sprite leaves
    // stage 1 as it was.
    const uint32_t clamp = g_RenderStateManager.GetSamplerState(1, SF_ClampU);
    DrawLayer({}, 0);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(1, SF_ClampU), clamp);
    // The frame entry and its list are locals of this test, so the sprite must let go of them
    // before it is deleted.
    sprite->tpes = nullptr;
    Sprite_Delete(index);
}

TEST_F(LayerEffectTest, OnlyACapturedLayerIsMarkedPremultiplied)
{
    Attach("fx_premul", false);
    DrawLayer({}, 0);
    // Red carries the mark: 0 here for the whole-target filter, and 0xFF below once the layer is
    // captured. Green follows the source, first the background's 0x30 and then the white
    // rectangle's 0xFF.
    EXPECT_TRUE(ColoursNear(Pixel(1, 1), 0xFF003000, kTolerance)) << std::hex << Pixel(1, 1);
    Attach("fx_premul", true);
    DrawLayer({0, 0, 16, 16}, kWhite);
    EXPECT_TRUE(ColoursNear(Pixel(1, 1), 0xFF00FFFF, kTolerance)) << std::hex << Pixel(1, 1);
}

TEST_F(LayerEffectTest, PooledSurfacesAreReusedByExactSizeAndFreedAtTheThirdStep)
{
    EffectsManager& manager = g_EffectsManager;
    const int32_t a = manager.AcquireTempSurface(8, 8);
    // The same size as a, but a is still in use, so a second surface must be made.
    const int32_t b = manager.AcquireTempSurface(8, 8);
    const int32_t c = manager.AcquireTempSurface(8, 4);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    manager.ReleaseTempSurface(a);
    // Of the free surfaces only one with exactly this width and height will do, and a is the only
    // one free.
    EXPECT_EQ(manager.AcquireTempSurface(8, 8), a);
    manager.ReleaseTempSurface(a);
    manager.ReleaseTempSurface(b);
    manager.ReleaseTempSurface(c);
    {
        ConsoleCapture console(&ErrorConsole);
        // A second release of the same surface only logs a line; the pool is not changed by it.
        manager.ReleaseTempSurface(c);
        EXPECT_EQ(console.Text(), "Trying to release temp surface " + std::to_string(c) + " which isn't in use\n");
    }
    // Released in frame n: kept through the steps of n and n + 1, reusable meanwhile.
    manager.StepLayerEffects(nullptr);
    manager.StepLayerEffects(nullptr);
    // Taking c and giving it back starts its waiting time anew. The next step is the third for a
    // and b, which are freed, but only the first for c, which stays.
    EXPECT_EQ(manager.AcquireTempSurface(8, 4), c);
    manager.ReleaseTempSurface(c);
    EXPECT_EQ(manager.TempSurfaces().size(), 3u);
    manager.StepLayerEffects(nullptr);
    EXPECT_EQ(manager.TempSurfaces().size(), 1u);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_TRUE(GR_Surface_Exists(c));
    // A surface freed elsewhere leaves the pool at the next step.
    GR_Surface_Free(c, false);
    manager.StepLayerEffects(nullptr);
    EXPECT_TRUE(manager.TempSurfaces().empty());
}

class EffectRoomTest : public LayerEffectTest {
protected:
    void SetUp() override
    {
        LayerEffectTest::SetUp();
        Room_Init();
        Layer_InitPools();
        Layer_ResetIds();
        m_room = Room_Get(Room_Add());
        ASSERT_NE(m_room, nullptr);
        g_Steps = 0;
        g_RoomEnds = 0;
    }
    void TearDown() override
    {
        // The effects are taken off the room's layers while those layers still exist. The base
        // class calls Shutdown again afterwards, so Shutdown must stand being called twice.
        g_EffectsManager.Shutdown();
        Room_Free();
        LayerEffectTest::TearDown();
    }
    // A script-effect-like host whose "step" and "room_end" count their calls, in an effect object.
    EffectInstance* CountingEffect()
    {
        // Keeps the new struct alive until the effect object has taken it as its host.
        ScopedRValue holder;
        KVObjectBase* host = Struct_Create(&holder.value);
        host->AddObject("step", CScriptRef_CreateNative(&CountStep, 0, false));
        host->AddObject("room_end", CScriptRef_CreateNative(&CountRoomEnd, 0, false));
        // No definition has this name, so a default script info is made from its prefix. The host
        // is passed in ready-made, so no script of that name is needed.
        return new EffectInstance(host, g_EffectsManager.GetInfo("effect_counting"));
    }
    CLayer* EffectLayer(const char* name, int32_t depth, EffectInstance* instance)
    {
        CLayer* layer = Layer_Create(m_room, depth, name, LAYER_KIND_ROOM);
        RValue value = RValue_MakeUndefined();
        RValue_SetObject(&value, instance);
        layer->SetEffect(&value);
        RValue_Free(&value);
        // Setting the effect on the layer is not enough: the layer must also be listed with the
        // room for broadcasts to reach it.
        m_room->AddEffectLayer(static_cast<uint32_t>(layer->id));
        return layer;
    }
    CRoom* m_room = nullptr;
};

TEST_F(EffectRoomTest, TheGameStartGivesNamedLayersAndLayersWithEffectDataTheirEffects)
{
    // Four ways a layer can start: an effect from the prefix of its name, one from stored effect
    // data, none at all, and a name whose script does not exist.
    CLayer* named = Layer_Create(m_room, 0, "filter_x", LAYER_KIND_ROOM);
    CLayer* tinted = Layer_Create(m_room, 10, "Tinted", LAYER_KIND_ROOM);
    CLayer* plain = Layer_Create(m_room, 20, "Plain", LAYER_KIND_ROOM);
    CLayer* missing = Layer_Create(m_room, 30, "effect_nothing", LAYER_KIND_ROOM);
    float green[4] = {0, 1, 0, 1};
    LayerEffectParam param{const_cast<char*>("g_Tint"), LAYER_EFFECT_FLOAT, 4, green};
    LayerEffectInfo data;
    data.typeName = const_cast<char*>("fx_tint");
    data.paramCount = 1;
    data.params = &param;
    data.flag = 1;
    // The layer gets a copy of its own, because data, param and green are locals of this test.
    tinted->effectInfo = LayerEffectInfo_Copy(&data);

    g_EffectsManager.Init();
    EXPECT_TRUE(g_EffectsManager.Prepared());
    // filter_x takes the default filter _filter_x over the shader _filter_x_shader, for the whole target.
    EffectInstance* x = EffectInstance_FromValue(named->effect);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->info->name, "_filter_x");
    EXPECT_STREQ(static_cast<FilterHost*>(x->host)->shader->name, "_filter_x_shader");
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetHostMember(x, "tdAffectsSingleLayerOnly")), 0);
    // The stored values replace the defaults; the data's flag makes it a single-layer effect.
    EffectInstance* tint = EffectInstance_FromValue(tinted->effect);
    ASSERT_NE(tint, nullptr);
    // Element 1 is green. The default tint has 0 there, so 1 shows that the stored values won.
    EXPECT_EQ(RefArray_ElementAt(EffectInstance_GetHostMember(tint, "g_Tint")->arr, 1)->real, 1.0);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetHostMember(tint, "tdAffectsSingleLayerOnly")), 1);
    // No script effect_nothing: no effect. Only the two are listed.
    EXPECT_EQ(plain->effect.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(missing->effect.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(m_room->effectLayerCount, 2);

    // Shutdown undoes what Init did to the room: the layers lose their effects and the room's list
    // is emptied.
    g_EffectsManager.Shutdown();
    EXPECT_FALSE(g_EffectsManager.Prepared());
    EXPECT_EQ(named->effect.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(tinted->effect.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(m_room->effectLayerCount, 0);
}

TEST_F(EffectRoomTest, EachFrameStepsASharedEffectOnceAndSkipsDisabledAndHiddenLayers)
{
    EffectInstance* shared = CountingEffect();
    CLayer* first = EffectLayer("First", 0, shared);
    EffectLayer("Second", 10, shared);
    Run_SetCurrentRoom(m_room);
    // Null stands for the current room, set just above. Two layers hold the same effect object,
    // yet the count rises by 1 and not by 2.
    g_EffectsManager.StepLayerEffects(nullptr);
    EXPECT_EQ(g_Steps, 1);
    g_EffectsManager.StepLayerEffects(m_room);
    EXPECT_EQ(g_Steps, 2);

    EffectInstance* own = CountingEffect();
    CLayer* hidden = EffectLayer("Hidden", 20, own);
    hidden->visible = 0;
    // The effect on the hidden layer has a "step" that counts as well, so a rise from 2 to 3 means
    // that only the shared effect was stepped.
    g_EffectsManager.StepLayerEffects(m_room);
    EXPECT_EQ(g_Steps, 3);
    // Disabled from the next step on: the frame copy follows the switch.
    hidden->visible = 1;
    hidden->effectEnabled = 0;
    first->effectEnabled = 0;
    g_EffectsManager.StepLayerEffects(m_room);
    EXPECT_EQ(hidden->effectActive, 0);
    EXPECT_EQ(first->effectActive, 0);
    EXPECT_EQ(g_Steps, 4) << "the shared effect still steps through its second layer";

    // Broadcasts reach every listed layer, hidden ones unless asked.
    g_EffectsManager.BroadcastToLayerEffects("room_end", m_room, true);
    // A broadcast differs from a step: it calls once per layer, not once per effect object, and
    // ignores effectEnabled. The shared effect gets two calls and the other one, making 3. With
    // the layer hidden and skipped, 2 more give 5; with hidden layers included, 3 more give 8.
    EXPECT_EQ(g_RoomEnds, 3);
    hidden->visible = 0;
    g_EffectsManager.BroadcastToLayerEffects("room_end", m_room, true);
    EXPECT_EQ(g_RoomEnds, 5);
    g_EffectsManager.BroadcastToLayerEffects("room_end", m_room, false);
    EXPECT_EQ(g_RoomEnds, 8);
    // The room is freed in TearDown, so it must stop being the current one first.
    Run_SetCurrentRoom(nullptr);
}

class EffectRowsTest : public LayerEffectTest {
protected:
    void SetUp() override
    {
        LayerEffectTest::SetUp();
        int32_t id = -1;
        // The function table outlives a single test, so the rows are registered only when they are
        // not there yet.
        if (!Function_Find("fx_create", &id)) {
            Function_Resource_Register();
        }
    }
    // A row's result, owned by the caller's scope.
    struct Result {
        RValue value = RValue_MakeUndefined();
        // Frees the value even when a failed ASSERT leaves the test early. A Result must not be
        // copied, or the same value would be freed twice.
        ~Result() { RValue_Free(&value); }
    };
    static RValue Str(const char* text) { return RowArg_Text(text); }
    // GraphicsTest_CallBuiltin frees the arguments it is given. Handing it fx.value itself would
    // release the effect that the test still holds, so each call gets a copy.
    static RValue Copy(const RValue& value)
    {
        RValue copy = RValue_MakeUndefined();
        RValue_CopyInit(&copy, &value);
        return copy;
    }
};

TEST_F(EffectRowsTest, EffectsAreCreatedByNameAndConfiguredThroughTheirParameters)
{
    Result fx;
    fx.value = GraphicsTest_CallBuiltin("fx_create", {Str("fx_tint")});
    ASSERT_TRUE(EffectInstance_IsValue(fx.value));
    Result unknown;
    unknown.value = GraphicsTest_CallBuiltin("fx_create", {Str("fx_unknown")});
    // The name gets a default filter info, but there is no fx_unknown_shader, so the row answers
    // the number -1 instead of an object.
    EXPECT_EQ(unknown.value.Kind(), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(unknown.value.real, -1.0);

    Result name;
    name.value = GraphicsTest_CallBuiltin("fx_get_name", {Copy(fx.value)});
    EXPECT_STREQ(RValue_StringText(&name.value), "fx_tint");
    Result names;
    names.value = GraphicsTest_CallBuiltin("fx_get_parameter_names", {Copy(fx.value)});
    ASSERT_EQ(names.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(RefArray_Length(names.value.arr), 1);
    EXPECT_STREQ(RValue_StringText(RefArray_ElementAt(names.value.arr, 0)), "g_Tint");
    // A type without parameters answers -1, not an empty array.
    Result plain;
    plain.value = GraphicsTest_CallBuiltin("fx_create", {Str("fx_invert")});
    Result none;
    none.value = GraphicsTest_CallBuiltin("fx_get_parameter_names", {Copy(plain.value)});
    EXPECT_EQ(none.value.Kind(), static_cast<uint32_t>(KIND_NUMBER));

    // Four values become one array; a name that is no parameter changes nothing.
    Result set;
    set.value = GraphicsTest_CallBuiltin("fx_set_parameter", {Copy(fx.value), Str("g_Tint"), RValue_MakeReal(1),
                                                               RValue_MakeReal(0), RValue_MakeReal(0.5), RValue_MakeReal(1)});
    // A successful set answers -1 as well, so the result says nothing about success; that is
    // checked by reading the parameter back.
    EXPECT_EQ(set.value.real, -1.0);
    GraphicsTest_CallBuiltin("fx_set_parameter", {Copy(fx.value), Str("g_Other"), RValue_MakeReal(3)});
    Result tint;
    tint.value = GraphicsTest_CallBuiltin("fx_get_parameter", {Copy(fx.value), Str("g_Tint")});
    ASSERT_EQ(tint.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(RefArray_Length(tint.value.arr), 4);
    EXPECT_EQ(RefArray_ElementAt(tint.value.arr, 2)->real, 0.5);
    Result other;
    other.value = GraphicsTest_CallBuiltin("fx_get_parameter", {Copy(fx.value), Str("g_Other")});
    EXPECT_EQ(other.value.real, -1.0);
    // Looks at the host itself, to show that the unknown name was not quietly stored there either.
    EXPECT_EQ(EffectInstance_GetHostMember(EffectInstance_FromValue(fx.value), "g_Other"), nullptr);

    // A struct sets the parameters it names.
    Result values;
    KVObjectBase* object = Struct_Create(&values.value);
    // One number for a parameter defined with four elements: it replaces the whole array and is
    // read back below as a plain 0.25.
    object->AddReal("g_Tint", 0.25);
    object->AddReal("g_Other", 7);
    GraphicsTest_CallBuiltin("fx_set_parameters", {Copy(fx.value), Copy(values.value)});
    Result all;
    all.value = GraphicsTest_CallBuiltin("fx_get_parameters", {Copy(fx.value)});
    ASSERT_EQ(all.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(all.value.obj->FindVarByName("g_Tint")->real, 0.25);
    EXPECT_FALSE(all.value.obj->HasVar("g_Other"));

    Result single;
    single.value = GraphicsTest_CallBuiltin("fx_get_single_layer", {Copy(fx.value)});
    EXPECT_EQ(single.value.real, 0.0);
    GraphicsTest_CallBuiltin("fx_set_single_layer", {Copy(fx.value), RValue_MakeBool(true)});
    // The earlier result is a plain number with nothing to free, so it may be overwritten here.
    single.value = GraphicsTest_CallBuiltin("fx_get_single_layer", {Copy(fx.value)});
    EXPECT_EQ(single.value.real, 1.0);
}

TEST_F(EffectRowsTest, ArgumentErrorsRaiseTheirTextsAndKeepThePresets)
{
    Result fx;
    fx.value = GraphicsTest_CallBuiltin("fx_create", {Str("fx_tint")});
    struct Case {
        const char* name;
        int argc;
        bool effectFirst;  // the first argument is the effect (else a number)
        const char* error;
        // The value the row answers when its arguments are refused: 0 for fx_get_single_layer and
        // -1 for the other rows.
        double preset;
    };
    const Case cases[] = {
        {"fx_create", 0, false, "fx_create() - wrong number of arguments", -1},
        {"fx_get_name", 1, false, "fx_get_name() - parameter should be an FX object", -1},
        {"fx_get_name", 2, true, "fx_get_name() - wrong number of arguments", -1},
        {"fx_get_parameter_names", 1, false, "fx_get_parameter_names() - parameter should be an FX object", -1},
        {"fx_get_parameter", 2, false, "fx_get_parameter() - first parameter should be an FX object", -1},
        {"fx_get_parameter", 1, true, "fx_get_parameter() - wrong number of arguments", -1},
        {"fx_get_parameters", 1, false, "fx_get_parameters() - parameter should be an FX object", -1},
        {"fx_get_single_layer", 1, false, "fx_get_single_layer() - parameter should be an FX object", 0},
        {"fx_get_single_layer", 0, false, "fx_get_single_layer() - wrong number of arguments", 0},
        {"fx_set_parameter", 2, true, "fx_set_parameter() - wrong number of arguments", -1},
        {"fx_set_parameter", 3, false, "fx_set_parameter() - first parameter should be an FX object", -1},
        {"fx_set_parameters", 2, false, "fx_set_parameters() - first parameter should be an FX object", -1},
        {"fx_set_parameters", 2, true, "fx_set_parameters() - second parameter should be a parameter struct", -1},
        {"fx_set_single_layer", 2, false, "fx_set_single_layer() - first parameter should be an FX object", -1},
        {"fx_set_single_layer", 3, true, "fx_set_single_layer() - wrong number of arguments", -1},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the last error cannot be one left by an earlier case.
        ScriptErrorCapture errors;
        std::vector<RValue> args;
        for (int i = 0; i < c.argc; ++i) {
            // Argument 0 is the effect or the number 4, argument 1 the text "g_Tint" and later
            // ones the number 4. The text is also the wrong type that fx_set_parameters must
            // refuse where it wants a struct.
            args.push_back(i == 0 && c.effectFirst ? Copy(fx.value) : i == 1 ? Str("g_Tint") : RValue_MakeReal(4));
        }
        Result result;
        result.value = GraphicsTest_CallBuiltin(c.name, std::move(args));
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
        EXPECT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_NUMBER)) << c.name;
        EXPECT_EQ(result.value.real, c.preset) << c.name;
    }
}

TEST_F(EffectRoomTest, TheFilterDrawIsCutToTheViewBeingDrawn)
{
    Attach("fx_tint", true);
    ASSERT_NE(m_room->views[0], nullptr);
    RoomView& view = *m_room->views[0];
    view.portX = 4;
    view.portY = 2;
    view.portWidth = 10;
    view.portHeight = 6;
    m_room->viewsEnabled = true;
    Run_SetCurrentRoom(m_room);
    Room_SetCurrentView(0);
    // The port ends at (4 + 10, 2 + 6) = (14, 8), which scales to (28, 12). As 28 lies beyond the
    // 16-wide target, only the left, top and bottom cuts can show: (10, 5) is inside, (2, 2) is
    // left of and above the area, and (10, 13) is below it.
    Window_SetPortScale(2.0f, 1.5f);
    // Through the port, scaled and truncated: (8, 3) to (28, 12); the layer shows only there.
    DrawLayer({0, 0, 16, 16}, kWhite);
    EXPECT_TRUE(ColoursNear(Pixel(10, 5), 0xFF0000FF, kTolerance)) << std::hex << Pixel(10, 5);
    EXPECT_TRUE(ColoursNear(Pixel(2, 2), kBackground, kTolerance)) << std::hex << Pixel(2, 2);
    EXPECT_TRUE(ColoursNear(Pixel(10, 13), kBackground, kTolerance)) << std::hex << Pixel(10, 13);
    // A view drawing into a surface of its own: that surface's whole size, (0, 0) to (12, 10).
    const int32_t viewSurface = GR_Surface_Create(12, 10, -1, 6);
    // From here the port and its scale no longer count: (2, 2), cut off before, is now tinted,
    // while (14, 14) lies beyond 12 x 10.
    view.surfaceId = viewSurface;
    DrawLayer({0, 0, 16, 16}, kWhite);
    EXPECT_TRUE(ColoursNear(Pixel(2, 2), 0xFF0000FF, kTolerance)) << std::hex << Pixel(2, 2);
    EXPECT_TRUE(ColoursNear(Pixel(14, 14), kBackground, kTolerance)) << std::hex << Pixel(14, 14);
    // The view, the port scale and the current room are put back, as the last two are global
    // state. The surface itself is left to TearDown, which frees all surfaces.
    view.surfaceId = -1;
    Window_SetPortScale(1.0f, 1.0f);
    Room_SetCurrentView(0);
    Run_SetCurrentRoom(nullptr);
}

// A script effect's constructor as scripts write one: it gives the new struct "step" and "cleanup".
int g_Cleanups = 0;
BUILTIN_FUNCTION(CountCleanup)
{
    ++g_Cleanups;
}
BUILTIN_FUNCTION(RippleConstructor)
{
    // self is the struct under construction. It gets only these two members, so whatever else the
    // host has later was added by the effect code.
    KVObjectBase* made = Instance_AsObject(self);
    made->AddObject("step", CScriptRef_CreateNative(&CountStep, 0, false));
    made->AddObject("cleanup", CScriptRef_CreateNative(&CountCleanup, 0, false));
}

class ScriptEffectTest : public EffectRoomTest {
protected:
    void SetUp() override
    {
        EffectRoomTest::SetUp();
        if (Function_FindBuiltin("@@NewTDLObject@@") < 0) {
            InternalBuiltins_Register();
        }
        // The global scope made next takes the place of this object, so it is kept for TearDown to
        // put back.
        m_savedGlobal = g_pGlobalObject;
        Script_CreateGlobalScope(8);
        Script_Init();
        Script_ResizeTable(1);
        // The script has to be known in three places: as entry 0 of the table, in the list of
        // names, and as a member of the global object that holds the constructor to call.
        Script_SetScript(0, new CScript("effect_ripple"));
        Script_AddName("effect_ripple");
        g_pGlobalObject->AddObject("effect_ripple", CScriptRef_CreateNative(&RippleConstructor, 0, true));
        g_Cleanups = 0;
    }
    void TearDown() override
    {
        // The scripts go first, while the global object made for this test is still the current
        // one.
        Script_Free();
        g_pGlobalObject = m_savedGlobal;
        EffectRoomTest::TearDown();
    }
    KVObjectBase* m_savedGlobal = nullptr;
};

TEST_F(ScriptEffectTest, AnEffectNameWithoutDefinitionConstructsItsScriptsStruct)
{
    EffectInstance* instance = g_EffectsManager.CreateEffect("effect_ripple");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->info->kind, EFFECT_KIND_SCRIPT);
    ASSERT_NE(instance->host, nullptr);
    EXPECT_NE(instance->host->kind, OBJECT_KIND_FILTER_HOST);
    // The constructor does not set this member, so creating the effect must have added it, with 0
    // as for a filter.
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetHostMember(instance, "tdAffectsSingleLayerOnly")), 0);
    // Its own methods run through the layer hooks and the step; dispose runs its cleanup.
    EffectLayer("Ripple", 0, instance);
    g_EffectsManager.StepLayerEffects(m_room);
    EXPECT_EQ(g_Steps, 1);
    // The constructor defines no "@@Dispose@@" either. The host was given one on creation, and it
    // calls the struct's own "cleanup".
    FilterHost_CallMethod(instance->host, "@@Dispose@@", 0, nullptr);
    EXPECT_EQ(g_Cleanups, 1);
}

TEST_F(ScriptEffectTest, AnInfoGlobalDefinesTheEffectOnFirstUse)
{
    // The global's name is the effect's name with "_info" added. It is used before a default info
    // is made from the name's prefix.
    g_pGlobalObject->AddString("fx_glow_info",
                               R"({"name":"fx_glow","type":"filter","parameters":[{"name":"g_Tint","type":"float","elements":4,"defaults":[0,0,1,1]}]})");
    ConsoleCapture console(&ErrorConsole);
    const EffectInfo* info = g_EffectsManager.GetInfo("fx_glow");
    EXPECT_TRUE(console.Contains("Info string found for filter/effect \"fx_glow\":\n{\"name\""));
    EXPECT_EQ(info->program, "fx_glow_shader");
    // A default info would have the same program name but no parameters, so it is this parameter
    // that proves the text was parsed.
    ASSERT_EQ(info->params.size(), 1u);
    EXPECT_EQ(info->params[0].defaults.floats, (std::vector<float>{0, 0, 1, 1}));
}

}  // namespace
