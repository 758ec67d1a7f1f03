// The live-wallpaper link against a companion on the loopback: the settings built from definitions, the framed messages both ways, the events and the mouse hook switch.
#include "wallpaper/WallpaperLink.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Files/IO/Json/JsonText.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Time.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "WallpaperTestSupport.h"
#include "wallpaper/WallpaperConfig.h"
#include "wallpaper/WallpaperFunctions.h"
#include "wallpaper/WallpaperVariables.h"

namespace {

// Connects to a missing listener give up quickly here.
constexpr int32_t kShortConnectMs = 1000;

int64_t g_now = 0;
// The time stands still at g_now until a test moves it, so real sleeps never bring a ping due. The
// second callback does nothing.
const TimeTestHook kClock{[] { return g_now; }, [](int64_t, bool) {}};

std::vector<bool> g_mouseSwitches;

// Gives each test one object with handlers for both wallpaper events and one instance of it, so
// that a raised event leaves a note in g_eventNotes for Events to count.
class WallpaperTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        int32_t index = -1;
        if (!Function_Find("wallpaper_set_config", &index)) {
            Wallpaper_RegisterFunctions();
        }
        if (Variable_BuiltIn_Find("wallpaper_config") < 0) {
            Wallpaper_RegisterVariables();
        }
        Run_SetCurrentRoom(m_room);
        m_object = AddObject(0, "obj_wallpaper");
        AddHandler(m_object, EVENT_OTHER, kWallpaperConfigEvent);
        AddHandler(m_object, EVENT_OTHER, kWallpaperSubscriptionEvent);
        Object_LinkAll();
        ObjectLists_Init();
        MakeInstance(0, 0, 0);
        g_now = 1;
        m_previousClock = Time_SetTestHook(&kClock);
        g_mouseSwitches.clear();
        Wallpaper_SetMouseHookSwitch([](bool on) { g_mouseSwitches.push_back(on); });
        m_previousTimeout = g_network_connect_timeout;
        g_network_connect_timeout = kShortConnectMs;
    }
    void TearDown() override
    {
        // The link and its settings are reached through free functions, not held by the fixture,
        // so they are ended and reset here. Otherwise a test that expects wallpaper_config to be
        // unreadable at its start could find an earlier test's settings.
        g_network_connect_timeout = m_previousTimeout;
        Wallpaper_EndLink();
        Wallpaper_ResetConfig();
        Wallpaper_SetMouseHookSwitch(nullptr);
        Time_SetTestHook(m_previousClock);
        ObjectLists_Free();
        DispatchTest::TearDown();
    }

    int Events(int32_t subtype) const
    {
        int n = 0;
        for (const EventNote& note : g_eventNotes) {
            n += note.event.type == EVENT_OTHER && note.event.subtype == subtype ? 1 : 0;
        }
        return n;
    }
    // Calls the builtin through its row with a copy, so the caller's definition can be used again.
    // Under a throwing capture the script error leaves this method as ScriptErrorThrown.
    static void SetConfig(const OwnedValue& definition)
    {
        RValue result = Builtin_CallRow("wallpaper_set_config", {Copy(definition)});
        RValue_Free(&result);
    }
    static void SetSubscriptions(const OwnedValue& names)
    {
        RValue result = Builtin_CallRow("wallpaper_set_subscriptions", {Copy(names)});
        RValue_Free(&result);
    }
    static RValue Copy(const OwnedValue& v)
    {
        RValue copy = RValue_MakeUndefined();
        RValue_CopyInit(&copy, &v.value);
        return copy;
    }
    // The variable's value as JSON text, "<unreadable>" when the read fails.
    static std::string Read(const char* variable)
    {
        RValue out = RValue_MakeUndefined();
        if (!Variable_BuiltIn_Get(nullptr, Variable_BuiltIn_Find(variable), 0, &out)) {
            return "<unreadable>";
        }
        std::string text = JSON_StringifyPlain(&out);
        RValue_Free(&out);
        return text;
    }
    // Starts the link against a companion that accepts it.
    void Connect(Companion& companion)
    {
        // StartLink comes first: its connect finishes against the listener's queue, so one thread
        // can play both ends and call Accept afterwards. A failed ASSERT here leaves only this
        // helper, not the calling test.
        Wallpaper_StartLink(companion.Port());
        ASSERT_NE(Wallpaper_GetState()->socket, nullptr);
        ASSERT_TRUE(companion.Accept());
    }
    // One step with the clock before the next ping, after the runner's bytes could arrive.
    static void Step()
    {
        // Real time for the loopback to deliver the bytes. It leaves g_now alone, so no ping mixes
        // with the messages a test reads next.
        Sleep(50);
        Wallpaper_Process();
    }

    CObject* m_object = nullptr;
    const TimeTestHook* m_previousClock = nullptr;
    int32_t m_previousTimeout = 0;
};

OwnedValue Setting(const char* name, OwnedValue value)
{
    return ScriptStruct({{"name", ScriptText(name)}, {"value", value}});
}

OwnedValue Section(const char* name, const std::vector<OwnedValue>& children)
{
    return ScriptStruct({{"type", ScriptText("section")}, {"name", ScriptText(name)}, {"children", ScriptArray(children)}});
}

TEST_F(WallpaperTest, DefinitionsBuildNestedSettingsWithBoolsAsNumbers)
{
    EXPECT_EQ(Read("wallpaper_config"), "<unreadable>");
    SetConfig(ScriptArray({Section("colors", {Setting("hue", ScriptNumber(0.5))}), Setting("glow", ScriptBool(true)),
                           ScriptStruct({}), ScriptStruct({{"label", ScriptText("no name or value")}}),
                           Setting("title", ScriptText("sky"))}));
    // The bool true comes out as 1.0, and the two structs without a name and value leave no member
    // behind.
    EXPECT_EQ(Read("wallpaper_config"), "{\"colors\":{\"hue\":0.5},\"glow\":1.0,\"title\":\"sky\"}");
    EXPECT_EQ(Events(kWallpaperConfigEvent), 1);
    EXPECT_EQ(Wallpaper_ConfigValuesText(), "{\"colors\":{\"hue\":0.5},\"glow\":1.0,\"title\":\"sky\"}");
    // Outside wallpaper mode the subscriptions do nothing.
    SetSubscriptions(ScriptArray({ScriptText("desktop_mouse")}));
    EXPECT_TRUE(g_mouseSwitches.empty());
    EXPECT_EQ(Read("wallpaper_subscription_data"), "<unreadable>");
}

TEST_F(WallpaperTest, MalformedDefinitionsRaiseAndKeepTheOldSettings)
{
    SetConfig(ScriptArray({Setting("speed", ScriptNumber(2))}));
    OwnedValue deep = Setting("leaf", ScriptNumber(1));
    // The loop runs kWallpaperDefinitionDepth + 1 times, which puts the leaf one section beyond
    // the limit. With a limit of 3, for example, i goes from 0 to 3 and makes four sections.
    for (int i = 0; i <= kWallpaperDefinitionDepth; ++i) {
        OwnedValue outer = Section("s", {deep});
        deep = outer;
    }
    struct Case {
        const char* what;
        OwnedValue definition;
        const char* error;
    } const cases[] = {
        {"not an array", ScriptNumber(3), "Expected array."},
        {"member not an object", ScriptArray({ScriptNumber(1)}), "Array members should be objects."},
        {"children not an array",
         ScriptArray({ScriptStruct({{"type", ScriptText("section")}, {"name", ScriptText("a")}, {"children", ScriptNumber(1)}})}),
         "Expected array in children property in section."},
        {"value of an array", ScriptArray({Setting("list", ScriptArray({}))}),
         "Unsupported value of property 'list' of kind '2'."},
        {"sections nested too deeply", ScriptArray({deep}), "Sections nest too deeply."},
    };
    for (const Case& c : cases) {
        // A fresh capture per case turns the script error into a C++ exception, so ADD_FAILURE is
        // reached only when none was raised.
        ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
        try {
            SetConfig(c.definition);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ScriptErrorThrown& thrown) {
            EXPECT_NE(thrown.text.find(c.error), std::string::npos) << c.what << ": " << thrown.text;
        }
        // The speed set before the loop has to survive each case, even where the bad part lies
        // deep inside a section.
        EXPECT_EQ(Read("wallpaper_config"), "{\"speed\":2.0}") << c.what;
    }
}

TEST_F(WallpaperTest, ConnectedSendsDefinitionConfigAndSubscriptionsInOrder)
{
    Companion companion;
    Connect(companion);
    SetConfig(ScriptArray({Setting("speed", ScriptNumber(2))}));
    // Receive takes one frame at a time, so these lines check order as well as content: the
    // definition goes out before the values built from it.
    EXPECT_EQ(companion.Receive(), "{\"type\":\"config_definition\",\"value\":[{\"name\":\"speed\",\"value\":2.0}]}");
    EXPECT_EQ(companion.Receive(), "{\"type\":\"config\",\"value\":{\"speed\":2.0}}");
    SetSubscriptions(ScriptArray({ScriptText("desktop_mouse"), ScriptText("cpu")}));
    const std::string subscriptions =
        "{\"type\":\"subscriptions\",\"value\":{\"subscriber\":\"win_runner\",\"subscriptions\":[\"desktop_mouse\",\"cpu\"]}}";
    EXPECT_EQ(companion.Receive(), subscriptions);

    // The companion's greeting carries its own values. They replace the runner's, 5.0 over 2.0,
    // and then the link repeats definition, values and subscriptions.
    companion.SendRaw(Companion::Frame("{\"type\":\"connected\",\"value\":{\"speed\":5.0}}"));
    Step();
    EXPECT_EQ(Read("wallpaper_config"), "{\"speed\":5.0}");
    // The definition still says 2.0, because incoming values change the settings and not the
    // definition. That is what lets the reset below return to 2.0.
    EXPECT_EQ(companion.Receive(), "{\"type\":\"config_definition\",\"value\":[{\"name\":\"speed\",\"value\":2.0}]}");
    EXPECT_EQ(companion.Receive(), "{\"type\":\"config\",\"value\":{\"speed\":5.0}}");
    EXPECT_EQ(companion.Receive(), subscriptions);

    // A reset goes back to the definition's settings and resends them.
    companion.SendRaw(Companion::Frame("{\"type\":\"config_reset\"}"));
    Step();
    EXPECT_EQ(Read("wallpaper_config"), "{\"speed\":2.0}");
    EXPECT_EQ(companion.Receive(), "{\"type\":\"config\",\"value\":{\"speed\":2.0}}");
}

TEST_F(WallpaperTest, MessagesTogetherSplitAndMalformedArriveWhole)
{
    Companion companion;
    Connect(companion);
    SetConfig(ScriptArray({Setting("speed", ScriptNumber(2))}));
    SetSubscriptions(ScriptArray({ScriptText("cpu")}));
    // Drops the note left by SetConfig, so that the counts and positions below cover incoming
    // messages only.
    g_eventNotes.clear();

    // Two in one read, handled in order.
    companion.SendRaw(Companion::Frame("{\"type\":\"config_update\",\"value\":{\"speed\":3.0}}") +
                      Companion::Frame("{\"type\":\"subscription_data\",\"value\":{\"cpu\":40.0}}"));
    Step();
    EXPECT_EQ(Read("wallpaper_config"), "{\"speed\":3.0}");
    EXPECT_EQ(Read("wallpaper_subscription_data"), "{\"cpu\":40.0}");
    ASSERT_EQ(g_eventNotes.size(), 2u);
    EXPECT_EQ(g_eventNotes[0].event.subtype, kWallpaperConfigEvent);
    EXPECT_EQ(g_eventNotes[1].event.subtype, kWallpaperSubscriptionEvent);

    // One split over two steps: its first bytes are kept until the rest arrives.
    const std::string split = Companion::Frame("{\"type\":\"config_update\",\"value\":{\"speed\":4.0}}");
    // The frame is 50 bytes: 4 of length and 46 of text. The first send holds only half of the
    // length, the second completes it and adds 18 bytes of text, and the last brings the remaining
    // 28.
    companion.SendRaw(split.substr(0, 2));
    Step();
    companion.SendRaw(split.substr(2, 20));
    Step();
    EXPECT_EQ(Read("wallpaper_config"), "{\"speed\":3.0}");
    companion.SendRaw(split.substr(22));
    Step();
    EXPECT_EQ(Read("wallpaper_config"), "{\"speed\":4.0}");

    // Malformed ones are dropped without a script error; what follows them still counts.
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    g_eventNotes.clear();
    // In turn: text that isn't JSON, an array, a value that isn't an object, nesting one level
    // past the limit, a missing value and an unknown type. Only the update at the end may change
    // the settings, hence the single event below.
    companion.SendRaw(Companion::Frame("{not json") + Companion::Frame("[1,2]") +
                      Companion::Frame("{\"type\":\"config_update\",\"value\":7.0}") +
                      Companion::Frame(std::string(kWallpaperJsonDepth + 1, '[') + std::string(kWallpaperJsonDepth + 1, ']')) +
                      Companion::Frame("{\"type\":\"config_update\"}") + Companion::Frame("{\"type\":\"mystery\",\"value\":{}}") +
                      Companion::Frame("{\"type\":\"config_update\",\"value\":{\"speed\":6.0}}"));
    Step();
    EXPECT_TRUE(capture.Errors().empty());
    EXPECT_EQ(Read("wallpaper_config"), "{\"speed\":6.0}");
    EXPECT_EQ(Events(kWallpaperConfigEvent), 1);
}

TEST_F(WallpaperTest, TheLinkWaitsForItsConnectionWhateverScriptsSetForTheirs)
{
    Companion companion;
    // Asks for asynchronous connects only while the link starts. The link must still come back
    // with a finished connection, so that messages can be sent straight away.
    g_network_async_connect = true;
    Wallpaper_StartLink(companion.Port());
    g_network_async_connect = false;
    ASSERT_NE(Wallpaper_GetState()->socket, nullptr);
    EXPECT_FALSE(Wallpaper_GetState()->socket->isConnecting());
    ASSERT_TRUE(companion.Accept());
    SetConfig(ScriptArray({Setting("speed", ScriptNumber(1))}));
    EXPECT_EQ(companion.Receive(), "{\"type\":\"config_definition\",\"value\":[{\"name\":\"speed\",\"value\":1.0}]}");
}

TEST_F(WallpaperTest, ALengthOverTheLimitDropsTheConnection)
{
    Companion companion;
    Connect(companion);
    // Adding the 4 length bytes gives 0x100000001, which 32 bits cut down to 1. A limit check on
    // that sum would let the length through, so the check must not depend on it.
    const uint32_t huge = 0xFFFFFFFDu;  // 4 + N wraps in 32 bits
    companion.SendRaw(std::string(reinterpret_cast<const char*>(&huge), sizeof(huge)) + "{}");
    Step();
    EXPECT_EQ(Wallpaper_GetState()->socket, nullptr);
    EXPECT_EQ(Wallpaper_SendText(Wallpaper_GetState(), "{}", 2), -1);
}

TEST_F(WallpaperTest, AnAbsentCompanionIsTriedAgainEveryTenSeconds)
{
    // Bound but not listening yet: the first connect is refused.
    Companion companion(false);
    Wallpaper_StartLink(companion.Port());
    WallpaperLink* link = Wallpaper_GetState();
    EXPECT_EQ(link->socket, nullptr);
    companion.Listen();
    // The clock now stands at kWallpaperPingInterval and lastPing at 1, so one unit less than the
    // interval has passed. The later step of 1 makes the difference exactly the interval, which is
    // already enough to try again.
    g_now += kWallpaperPingInterval - 1;
    link->lastPing = 1;
    Wallpaper_Process();
    EXPECT_EQ(link->socket, nullptr) << "tried again before ten seconds";
    g_now += 1;
    Wallpaper_Process();
    ASSERT_NE(link->socket, nullptr);
    ASSERT_TRUE(companion.Accept());
    EXPECT_EQ(companion.Receive(), "{\"type\":\"ping\"}");
}

TEST_F(WallpaperTest, SubscriptionsSwitchTheDesktopMouseHook)
{
    Companion absent(false);
    Wallpaper_StartLink(absent.Port());
    // No companion is listening, yet the switch is driven: starting the link is enough, a
    // connection isn't needed.
    SetSubscriptions(ScriptArray({ScriptText("cpu"), ScriptText("desktop_mouse")}));
    SetSubscriptions(ScriptArray({}));
    SetSubscriptions(ScriptArray({ScriptText("desktop_mouse_x")}));
    // One switch call per list: desktop_mouse is found in second place, the empty list gives
    // false, and desktop_mouse_x shows that the whole name has to match.
    EXPECT_EQ(g_mouseSwitches, (std::vector<bool>{true, false, false}));
    // Once the link has been started, the data reads as an empty object before any arrives,
    // whereas without a link the read fails.
    EXPECT_EQ(Read("wallpaper_subscription_data"), "{}");
    ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
    EXPECT_THROW(SetSubscriptions(ScriptArray({ScriptNumber(1)})), ScriptErrorThrown);
    EXPECT_EQ(g_mouseSwitches.size(), 3u);
}

TEST_F(WallpaperTest, OutgoingTextsAreFramedWhateverTheirLength)
{
    Companion companion;
    Connect(companion);
    // With its two quotes the text is kWallpaperBufferSize + 102 characters long. The count
    // returned by the send includes the length bytes too.
    const std::string longText = "\"" + std::string(kWallpaperBufferSize + 100, 'x') + "\"";
    EXPECT_EQ(Wallpaper_SendText(Wallpaper_GetState(), longText.c_str(), static_cast<int32_t>(longText.size())),
              static_cast<int32_t>(longText.size()) + kWallpaperLengthBytes);
    EXPECT_EQ(companion.Receive(), longText);
    // Only the claimed length is over the limit, as the text is a single character. The refusal
    // has to come before the text is read.
    EXPECT_EQ(Wallpaper_SendText(Wallpaper_GetState(), "x", static_cast<int32_t>(kWallpaperMessageLimit) + 1), -1);
}

}  // namespace
