// The game's session listener: whole states saved and loaded back, their dump and summary, compression, and session events raised as the rollback event with their texts, fields and effects.
#include "GameStateTest.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Time.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackPlayers.h"
#include "multiplayer/RollbackSerializer.h"
#include "multiplayer/RollbackState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The default definition gives two-byte records: two players hold four bytes.
const std::vector<uint8_t> kInputs = {0x12, 0x34, 0x56, 0x78};

// Copies of the two buffers a save hands out: the state itself and the id list that goes with it.
// Holding them in vectors lets a test cut, compare and reload them after the listener's buffers
// are freed.
struct SavedState {
    std::vector<uint8_t> state;
    std::vector<uint8_t> ids;
};

// Puts the listener in a known setting for each test: default input definition, two players, four
// known input bytes and one wall that notes rollback events. The helpers go through the listener's
// own save, load and event calls, and read results from the shared rollback state.
class SessionListenerTest : public GameStateTest {
protected:
    // The order matters: the definition fixes the record size and the player count the size of the
    // block, and SetInputs insists on a block of exactly four bytes. As a single wall carries the
    // handler, one raised event gives one note.
    void SetUp() override
    {
        GameStateTest::SetUp();
        Rollback_ResetStateForTests();
        RollbackInput_ResetDefinitionsForTests();
        RollbackInput_ResetRecordsForTests();
        RollbackInput_UseDefaultDefinition();
        RollbackInput_SetPlayerCount(2);
        SetInputs(kInputs);
        // Rollback events are noted by the wall's handler.
        AddHandler(m_wall, EVENT_OTHER, EVENT_OTHER_ROLLBACK);
        Make(kWallObject);
    }
    // A load also sets the run's rollback frame, which is kept apart from the rollback state, so
    // it is set back to 0 by its own call.
    void TearDown() override
    {
        Rollback_ResetStateForTests();
        RollbackInput_ResetDefinitionsForTests();
        RollbackInput_ResetRecordsForTests();
        Run_SetRollbackFrame(0);
        GameStateTest::TearDown();
    }

    // Overwrites the last input block in place without resizing it. On a size mismatch the
    // assertion leaves only this helper: nothing is copied and the calling test goes on, marked as
    // failed.
    static void SetInputs(const std::vector<uint8_t>& bytes)
    {
        InputBuffer& block = RollbackInput_GetLastInputBuffer();
        ASSERT_EQ(InputBuffer_GetSize(block), bytes.size());
        std::memcpy(InputBuffer_GetData(block), bytes.data(), bytes.size());
    }
    static std::vector<uint8_t> Inputs()
    {
        const InputBuffer& block = RollbackInput_GetLastInputBuffer();
        return std::vector<uint8_t>(InputBuffer_GetData(block), InputBuffer_GetData(block) + InputBuffer_GetSize(block));
    }

    // Saves through the listener, copies both buffers and hands them back to FreeBuffer. The
    // pointers start as null, so a save that gives no state yields two empty vectors. EXPECT is
    // used since an ASSERT cannot stand in a function that returns a value.
    static SavedState SaveState()
    {
        uint8_t* state = nullptr;
        uint8_t* ids = nullptr;
        int32_t size = 0;
        int32_t idsSize = 0;
        SavedState saved;
        EXPECT_TRUE(Rollback_GetListener()->SaveGameState(&state, &size, &ids, &idsSize));
        if (state != nullptr) {
            saved.state.assign(state, state + size);
            saved.ids.assign(ids, ids + idsSize);
        }
        Rollback_GetListener()->FreeBuffer(state);
        Rollback_GetListener()->FreeBuffer(ids);
        return saved;
    }
    // Without ids a null list is passed, though its size stays the same; the null pointer is what
    // selects the load that makes managed instances anew.
    static bool LoadState(const SavedState& saved, bool withIds = true)
    {
        return Rollback_GetListener()->LoadGameState(saved.state.data(), static_cast<int32_t>(saved.state.size()),
                                                     withIds ? saved.ids.data() : nullptr,
                                                     static_cast<int32_t>(saved.ids.size()));
    }

    // Zeroes the whole event, padding included, so that fields a test does not fill read as 0 and
    // texts are empty and terminated.
    static SessionEvent Event(int32_t code)
    {
        SessionEvent event;
        std::memset(&event, 0, sizeof event);
        event.code = code;
        return event;
    }
    // The struct of the last rollback event.
    static KVObjectBase* Param()
    {
        const RValue& param = Rollback_GetState().eventParam;
        // Any other kind gives null, which lets tests assert that the last event carried a struct
        // before they look into it.
        return param.Kind() == KIND_OBJECT ? param.obj : nullptr;
    }
    // An absent field reads as NaN. NaN equals nothing, so an EXPECT_EQ against any number fails
    // instead of passing by accident on a default of 0.
    static double Field(const char* name)
    {
        RValue* value = Param() != nullptr ? Param()->FindVarByName(name) : nullptr;
        return value != nullptr ? RValue_ToReal(value) : std::nan("");
    }
    // Counts only notes of the rollback event, so other events handled in the meantime do not
    // disturb a test.
    static size_t RollbackEventsNoted()
    {
        size_t count = 0;
        for (const EventNote& note : g_eventNotes) {
            count += note.event.type == EVENT_OTHER && note.event.subtype == EVENT_OTHER_ROLLBACK ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SessionListenerTest, ASavedStateLoadsBackTheFrameTheInstancesTheInputsAndTheGenerator)
{
    CInstance* player = Make(kPlayerObject, 10.0f, 20.0f);
    SetNumber(Instance_AsObject(player), "hp", 5.0);
    Make(kBulletObject, 1.0f, 2.0f);
    Rollback_GetState().frame = 7;
    Random_SetSeed(77);
    // One number is drawn so that the generator has moved past its fresh seed; a load that merely
    // seeded it with 77 again would not match.
    Random_NextUInt32();
    RandomState generator;
    Random_SaveState(&generator);
    const SavedState saved = SaveState();

    // Frame, room, the instance section, the inputs, the generator.
    ASSERT_GT(saved.state.size(), 12u + kInputs.size() + sizeof generator);
    // The frame is the first eight bytes of the state. It is copied out because a byte buffer
    // promises no alignment for a 64-bit read.
    uint64_t frame = 0;
    std::memcpy(&frame, saved.state.data(), sizeof frame);
    EXPECT_EQ(frame, 7u);
    // The instance section varies in length, so the parts behind it are found from the end: the
    // generator fills the last bytes and the four input bytes lie directly before it.
    const size_t randomAt = saved.state.size() - sizeof generator;
    EXPECT_EQ(std::memcmp(saved.state.data() + randomAt, &generator, sizeof generator), 0);
    EXPECT_EQ(std::vector<uint8_t>(saved.state.begin() + static_cast<ptrdiff_t>(randomAt - kInputs.size()),
                                   saved.state.begin() + static_cast<ptrdiff_t>(randomAt)),
              kInputs);

    // Everything moves on, a bullet more is made; the load puts the saved frame back.
    Rollback_GetState().frame = 9;
    // Each saved part is changed, so that a load which skipped one would show up in the checks
    // below.
    player->x = 50.0f;
    SetNumber(Instance_AsObject(player), "hp", 99.0);
    CInstance* extra = Make(kBulletObject);
    SetInputs({0, 0, 0, 0});
    Random_NextUInt32();
    ASSERT_TRUE(LoadState(saved));
    EXPECT_EQ(Rollback_GetState().frame, 7);
    // The frame number is held in two places, and the load must bring both back to 7.
    EXPECT_EQ(Run_GetRollbackFrame(), 7);
    EXPECT_EQ(player->x, 10.0f);
    EXPECT_EQ(Number(Instance_AsObject(player), "hp"), 5.0);
    EXPECT_TRUE(extra->HasFlag(INSTANCE_FLAG_DESTROYED)) << "an instance the state does not list goes";
    EXPECT_EQ(Inputs(), kInputs);
    RandomState loaded;
    Random_SaveState(&loaded);
    EXPECT_EQ(std::memcmp(&loaded, &generator, sizeof loaded), 0);
    // Saving once more must give the same bytes, which also covers parts of the state that are not
    // checked singly above.
    EXPECT_EQ(SaveState().state, saved.state);
}

TEST_F(SessionListenerTest, WithoutAnIdListTheLoadMakesTheManagedInstancesAnew)
{
    CInstance* player = Make(kPlayerObject, 3.0f, 4.0f);
    // SetUp made the wall before this test made its player, so the wall stands first in the list.
    CInstance* wall = Instances().front();
    const SavedState saved = SaveState();
    ASSERT_TRUE(LoadState(saved, false));
    bool wallKept = false;
    int32_t players = 0;
    for (CInstance* instance : Instances()) {
        wallKept = wallKept || instance == wall;
        if (instance->objectIndex == kPlayerObject) {
            ++players;
            // The old pointer is only compared, never followed, since the load replaced that
            // instance. A different address together with the saved x shows a new instance filled
            // from the state.
            EXPECT_NE(instance, player);
            EXPECT_EQ(instance->x, 3.0f);
        }
    }
    EXPECT_TRUE(wallKept) << "unmanaged instances stay";
    EXPECT_EQ(players, 1);
}

TEST_F(SessionListenerTest, AStateCutShortDoesNotLoad)
{
    Make(kPlayerObject);
    SavedState saved = SaveState();
    // The three lengths are an empty state, one byte less than the twelve bytes of frame and room,
    // and a state lacking only the last byte of its generator.
    for (size_t keep : {size_t{0}, size_t{11}, saved.state.size() - 1}) {
        SCOPED_TRACE(keep);
        // Each round cuts a new copy, so a shorter cut does not spoil the next, and the id list
        // stays whole.
        SavedState cut = saved;
        cut.state.resize(keep);
        ScriptErrorCapture errors;
        EXPECT_FALSE(LoadState(cut));
    }
}

TEST_F(SessionListenerTest, AStateCompressesAndDecompressesToItsBytes)
{
    Make(kPlayerObject);
    const SavedState saved = SaveState();
    Rollback::TDSessionListener* listener = Rollback_GetListener();
    uint8_t* packed = nullptr;
    int32_t packedSize = 0;
    // Asserted, not just expected, because the decompression below reads the buffer this call
    // hands out.
    ASSERT_TRUE(listener->CompressState(saved.state.data(), static_cast<int32_t>(saved.state.size()), &packed, &packedSize));
    uint8_t* unpacked = nullptr;
    int32_t unpackedSize = 0;
    ASSERT_TRUE(listener->DecompressState(packed, packedSize, &unpacked, &unpackedSize));
    EXPECT_EQ(std::vector<uint8_t>(unpacked, unpacked + unpackedSize), saved.state);
    listener->FreeBuffer(packed);
    listener->FreeBuffer(unpacked);
    EXPECT_FALSE(listener->DecompressState(saved.state.data(), static_cast<int32_t>(saved.state.size()), &unpacked,
                                           &unpackedSize))
        << "bytes that are no compressed stream";
}

TEST_F(SessionListenerTest, TheLogDumpsThirtyTwoBytesALine)
{
    // One byte more than a full row: bytes 00 to 1f fill the first line and the single byte 20 has
    // to start a second.
    std::vector<uint8_t> state(33);
    for (size_t i = 0; i < state.size(); ++i) {
        state[i] = static_cast<uint8_t>(i);
    }
    ConsoleCapture console(&ErrorConsole);
    ScriptErrorCapture errors;
    // The call is expected to return false even though its text reaches the error console.
    EXPECT_FALSE(Rollback_GetListener()->LogGameState("state-original.log", state.data(), 33));
    const std::string text = console.Text();
    std::string row;
    // Each byte prints as two digits and a space, the last one in a row too, so the row ends in a
    // space before its line break. With the terminator that makes the four characters of the
    // buffer.
    for (int i = 0; i < 32; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", i);
        row += hex;
    }
    EXPECT_EQ(text.rfind("--------------------------\n** state summary **\n", 0), 0u) << text;
    EXPECT_NE(text.find("size: 33 bytes\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + row + "\n20 \n--------------------------\n"), std::string::npos) << text;
}

TEST_F(SessionListenerTest, TheSummaryListsInstancesInputsAndTheGenerator)
{
    // Both positions are exact in single precision, so their six printed decimals can be compared
    // as text. The wall from SetUp is unmanaged and not counted, hence one instance in the
    // summary.
    Make(kPlayerObject, 12.5f, 3.0f);
    Rollback_GetState().frame = 4;
    // Nothing is drawn after seeding, which is why the summary is expected to show index 0.
    Random_SetSeed(9);
    const SavedState saved = SaveState();
    ConsoleCapture console(&ErrorConsole);
    Rollback_DumpStateSummary(saved.state.data(), static_cast<int32_t>(saved.state.size()));
    const std::string text = console.Text();
    for (const std::string& part :
         {std::string("current frame: 4, current room: "), std::string("number of instances: 1\n"),
          std::string("- obj_player, x: 12.500000, y: 3.000000\n"), std::string("\ninput data:\n12 34 56 78 \n"),
          std::string("random state:\nseed: 9\nindex: 0\nstate: ")}) {
        // Only parts are searched for, as the room number and the generator's words are not fixed
        // by this test.
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin:\n" << text;
    }
}

TEST_F(SessionListenerTest, SessionEventsBecomeTheRollbackEventWithTheirFields)
{
    struct Case {
        const char* name;
        // A function fills the event because each code uses a different member of it.
        std::function<void(SessionEvent&)> fill;
        std::string line;  // empty: nothing on the error console
        std::vector<std::pair<const char*, double>> fields;
    };
    // The first synchronising row is at step 1 of 4, which prints as 25%. The second differs only
    // in its count of 2: it prints no line but still raises the event with all three fields. Codes
    // 999 and 1017 fall outside the table, yet they too raise the event, with an empty struct.
    const Case cases[] = {
        {"connected", [](SessionEvent& e) { e.code = 1000; e.playerEvent.player = 2; }, "Connected to player 2.\n",
         {{"player_id", 2}}},
        {"synchronising, first step",
         [](SessionEvent& e) { e.code = 1001; e.synchronizing = {1, 1, 4}; },
         "Synchronizing with player 1, progress: 25%\n", {{"player_id", 1}, {"count", 1}, {"total", 4}}},
        {"synchronising, second step: no line",
         [](SessionEvent& e) { e.code = 1001; e.synchronizing = {1, 2, 4}; }, "",
         {{"player_id", 1}, {"count", 2}, {"total", 4}}},
        {"synchronized", [](SessionEvent& e) { e.code = 1002; e.playerEvent.player = 3; },
         "Synchronized with player 3.\n", {{"player_id", 3}}},
        {"interrupted", [](SessionEvent& e) { e.code = 1006; e.interrupted = {1, 250}; },
         "Connection to player 1 interrupted, timeout: 250\n", {{"player_id", 1}, {"timeout", 250}}},
        {"resumed", [](SessionEvent& e) { e.code = 1007; e.playerEvent.player = 1; },
         "Connection to player 1 resumed.\n", {{"player_id", 1}}},
        {"player number", [](SessionEvent& e) { e.code = 1009; e.playerNumber = {1, 3, -1}; },
         "Server says you are player 1 of total 3 players.\n", {{"player_id", 1}, {"num_players", 3}}},
        {"a code below the table", [](SessionEvent& e) { e.code = 999; }, "", {}},
        {"a code above the table", [](SessionEvent& e) { e.code = 1017; }, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionEvent event = Event(0);
        c.fill(event);
        // Notes are cleared for each row so that the count of one below belongs to this event
        // alone.
        g_eventNotes.clear();
        ConsoleCapture console(&ErrorConsole);
        EXPECT_TRUE(Rollback_GetListener()->OnEvent(event));
        EXPECT_EQ(console.Text(), c.line);
        EXPECT_EQ(RollbackEventsNoted(), 1u);
        EXPECT_EQ(Rollback_GetState().eventId, event.code);
        ASSERT_NE(Param(), nullptr);
        // The number of variables is compared as well, so a field that the row does not list makes
        // the test fail.
        EXPECT_EQ(Param()->VariableCount(), static_cast<int32_t>(c.fields.size()));
        for (const auto& [name, value] : c.fields) {
            EXPECT_EQ(Field(name), value) << name;
        }
    }
    // The player number's effects.
    EXPECT_EQ(Rollback_GetState().localPlayer, 1);
    // These values come from the player number row, {1, 3, -1}. The two rows after it carry
    // unknown codes and must leave them as they are.
    EXPECT_EQ(Rollback_GetState().playerCount, 3);
    EXPECT_TRUE(Rollback_GetState().connected);
    EXPECT_EQ(RollbackInput_GetPlayerCount(), 3);
}

TEST_F(SessionListenerTest, EventsThatEndTheGameRequestTheReset)
{
    const struct {
        const char* name;
        int32_t code;
        const char* text;
        std::string line;
        bool leaves;  // the game is left (the managed checks off)
    } cases[] = {
        {"game full", 1008, "", "Game is full!\n", false},
        {"client version", 1010, "", "Client version unsupported\n", false},
        {"protocol version", 1011, "bad v9", "Unsupported protocol version. Error: bad v9\n", false},
        {"game ended", 1012, "host left", "The game has ended. Error: host left\n", true},
        {"latency", 1015, "", "Latency too high, not allowed to join game.\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RollbackState& state = Rollback_GetState();
        // An ending event changes these flags, so every row sets them again; otherwise a later row
        // could pass on what an earlier one left.
        state.running = true;
        state.resetRequested = false;
        Rollback_SetActive(true);
        SessionEvent event = Event(c.code);
        // Code 1011 has its text in the protocol member. The other rows use gameEnded, where only
        // 1012 has a text to store and the rest copy an empty one.
        char* text = c.code == 1011 ? event.protocol.text : event.gameEnded.text;
        // The copy stops one byte short of the field, and the event was zeroed, so the text stays
        // terminated.
        std::strncpy(text, c.text, SESSION_TEXT_BYTES - 1);
        ConsoleCapture console(&ErrorConsole);
        g_eventNotes.clear();
        EXPECT_TRUE(Rollback_GetListener()->OnEvent(event));
        EXPECT_EQ(console.Text(), c.line);
        EXPECT_TRUE(state.resetRequested);
        EXPECT_FALSE(state.running);
        // Only the game ended row turns rollback off. The others request the reset and stop
        // running but stay active, with the managed checks still on.
        EXPECT_EQ(state.active, !c.leaves);
        EXPECT_EQ(Rollback_ManagedChecksOn, !c.leaves);
        EXPECT_EQ(RollbackEventsNoted(), 1u);
    }
    // The last row leaves rollback active, so it is switched off here.
    Rollback_SetActive(false);
}

TEST_F(SessionListenerTest, TextsAreReadWithinTheirFields)
{
    SessionEvent chat = Event(1013);
    chat.chat.from = 1;
    chat.chat.to = -1;
    // Every byte of the field is filled, so a reader that waits for a terminator would run past
    // its end. The expected text is exactly SESSION_CHAT_BYTES long.
    std::memset(chat.chat.text, 'a', sizeof chat.chat.text);  // no terminator
    ConsoleCapture console(&ErrorConsole);
    EXPECT_TRUE(Rollback_GetListener()->OnEvent(chat));
    const std::string full(SESSION_CHAT_BYTES, 'a');
    EXPECT_EQ(console.Text(), "Received chat message from player 1 to everyone: \"" + full + "\".\n");
    RValue* message = Param()->FindVarByName("message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(RValue_StringText(message)), full);
    EXPECT_EQ(Field("from"), 1.0);
    // The target -1 is printed as "everyone", while scripts still get the number -1 in the struct.
    EXPECT_EQ(Field("to"), -1.0);

    console.Clear();
    chat.chat.to = 2;
    // Only the first three bytes change, two letters and the terminator. The old letters behind
    // them must not appear in the next line.
    std::strcpy(chat.chat.text, "hi");
    EXPECT_TRUE(Rollback_GetListener()->OnEvent(chat));
    EXPECT_EQ(console.Text(), "Received chat message from player 1 to 2: \"hi\".\n");
}

TEST_F(SessionListenerTest, PreferencesAreStoredPerPlayerAndReplaced)
{
    // Packs a number the way preferences travel: serialised to a blob, whose used bytes and size
    // are then copied into an event for player 1.
    const auto send = [](double value) {
        PlayerPrefsBlob blob = {};
        RValue number = RValue_MakeReal(value);
        EXPECT_TRUE(Rollback_SerializeToBlob(&blob, &number));
        SessionEvent event = Event(1014);
        event.preferences.player = 1;
        event.preferences.size = blob.size;
        std::memcpy(event.preferences.data, blob.value, blob.size);
        return Rollback_GetListener()->OnEvent(event);
    };
    ConsoleCapture console(&ErrorConsole);
    // Both values go to the same player, so the second round shows replacement: the stored blob
    // must read 8.5 and the map still hold a single entry.
    for (double value : {7.0, 8.5}) {
        SCOPED_TRACE(value);
        console.Clear();
        EXPECT_TRUE(send(value));
        EXPECT_EQ(console.Text(), "Preferences set for player 1.\n");
        EXPECT_EQ(Field("preferences"), value);
        EXPECT_EQ(Field("player_id"), 1.0);
        ASSERT_EQ(Rollback_GetState().prefs.count(1), 1u);
        // The state keeps the preferences in serialised form, so the stored blob is turned back
        // into a value before it is compared.
        RValue stored = Rollback_DeserializeFromBlob(Rollback_GetState().prefs.at(1));
        EXPECT_EQ(RValue_ToReal(&stored), value);
    }
    EXPECT_EQ(Rollback_GetState().prefs.size(), 1u);

    // More than a session carries is refused: no record, no event.
    SessionEvent large = Event(1014);
    large.preferences.player = 2;
    // One byte over the limit, the smallest size that has to be refused.
    large.preferences.size = SESSION_PREFS_MAX_BYTES + 1;
    g_eventNotes.clear();
    EXPECT_FALSE(Rollback_GetListener()->OnEvent(large));
    EXPECT_EQ(Rollback_GetState().prefs.count(2), 0u);
    EXPECT_EQ(RollbackEventsNoted(), 0u);
}

TEST_F(SessionListenerTest, TheGameRunsEventStartsTheLocalPlayers)
{
    RollbackState& state = Rollback_GetState();
    state.mode = RollbackMode::SyncTest;
    state.playerCount = 3;
    state.localPlayer = 0;
    state.frame = 5;
    CInstance* player = Make(kPlayerObject);
    // Image index, seed and frame start at values other than the expected results, so the checks
    // below can only pass if the event changes or passes them on.
    player->imageIndex = 2.5f;
    Random_SetSeed(1234);
    g_eventNotes.clear();
    ConsoleCapture console(&ErrorConsole);
    EXPECT_TRUE(Rollback_GetListener()->OnEvent(Event(SESSION_EVENT_RUNNING)));
    EXPECT_EQ(console.Text(), "Game is running! You are player 0.\n");
    EXPECT_EQ(RollbackEventsNoted(), 0u) << "scripts see the start event instead";
    EXPECT_TRUE(state.running);
    EXPECT_EQ(Run_GetRollbackFrame(), 5);
    // With a player count of 3, each of the three players gets an entry in the instance map.
    EXPECT_EQ(state.playerInstances.size(), 3u);
    EXPECT_EQ(RollbackInput_GetPlayerCount(), 3);
    EXPECT_EQ(Random_GetSeed(), 0u) << "the session seed";
    EXPECT_EQ(player->imageIndex, 0.0f);
}

TEST_F(SessionListenerTest, ADisconnectedPlayersObjectIsDestroyed)
{
    CInstance* player = Make(kPlayerObject);
    RollbackState& state = Rollback_GetState();
    // Player 1 needs both an entry in the instance map and an info record, because the event acts
    // on each: it destroys the mapped object and writes the status.
    state.playerInstances[1] = player->id;
    Rollback_AddLocalPlayerInfo(1, true);
    SessionEvent event = Event(SESSION_EVENT_DISCONNECTED);
    event.playerEvent.player = 1;
    ConsoleCapture console(&ErrorConsole);
    EXPECT_TRUE(Rollback_GetListener()->OnEvent(event));
    EXPECT_EQ(console.Text(), "Disconnected from player 1.\n");
    EXPECT_TRUE(player->HasFlag(INSTANCE_FLAG_DESTROYED));
    // The map entry goes, but the info record stays and tells of the disconnection.
    EXPECT_EQ(state.playerInstances.count(1), 0u);
    EXPECT_EQ(state.playerInfo.at(1).status, "DISCONNECTED");
    EXPECT_EQ(Field("player_id"), 1.0);
}

TEST_F(SessionListenerTest, TheTimeSyncWaitIsAtMostOneSecond)
{
    // Waits are in microseconds at 60 frames a second: 6 frames are 6 / 60 s, or 100000, and 60
    // frames are exactly one second. 2200 frames would be over 36 seconds and are held to one;
    // times a million they also exceed a 32-bit integer. A negative lead gives no wait.
    const struct {
        int32_t framesAhead;
        int64_t wait;
    } cases[] = {{0, 0}, {6, 100000}, {60, 1000000}, {2200, 1000000}, {-5, 0}};
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesAhead);
        SessionEvent event = Event(SESSION_EVENT_TIME_SYNC);
        event.timeSync.framesAhead = c.framesAhead;
        g_eventNotes.clear();
        // The clock is read before the event, and the handler reads it a little later. The result
        // may therefore exceed the exact wait, but by no more than the time that has passed since
        // this reading.
        const int64_t before = Time_GetMicroseconds();
        EXPECT_TRUE(Rollback_GetListener()->OnEvent(event));
        const int64_t wait = Rollback_GetState().waitUntil - before;
        EXPECT_GE(wait, c.wait);
        EXPECT_LE(wait, c.wait + (Time_GetMicroseconds() - before));
        EXPECT_EQ(RollbackEventsNoted(), 0u);
    }
    // The game speed is shared by the whole program, so the 60 set above is undone.
    GameSpeed_Reset(&g_GameSpeed);
}

TEST_F(SessionListenerTest, AvatarsAreReadyOnceEveryPlayersSpriteIsDrawn)
{
    RollbackState& state = Rollback_GetState();
    Rollback::TDSessionListener* listener = Rollback_GetListener();
    EXPECT_TRUE(listener->ArePlayerAvatarsReady()) << "no players";
    // The player is listed but has no info record yet, so there is no avatar to look at and the
    // answer must be no.
    state.playerInstances[0] = ROLLBACK_NO_INSTANCE;
    EXPECT_FALSE(listener->ArePlayerAvatarsReady()) << "a player without a record";
    Rollback_AddLocalPlayerInfo(0, false);
    const int32_t avatar = state.playerInfo.at(0).avatarSprite;
    ASSERT_TRUE(Sprite_Exists(avatar));
    // The size is set by hand to stand for an avatar not yet drawn, then raised to 64 x 64 for one
    // that is.
    Sprite_Get(avatar)->width = 1;
    Sprite_Get(avatar)->height = 1;
    EXPECT_FALSE(listener->ArePlayerAvatarsReady()) << "a 1 x 1 placeholder";
    Sprite_Get(avatar)->width = 64;
    Sprite_Get(avatar)->height = 64;
    EXPECT_TRUE(listener->ArePlayerAvatarsReady());
    // The record takes its own sprite again.
    Rollback_AddLocalPlayerInfo(0, false);
    // Adding the same player again must reuse the sprite index instead of taking up another
    // sprite.
    EXPECT_EQ(state.playerInfo.at(0).avatarSprite, avatar);
    state.running = true;
    // The width drops back to 1, yet the answer stays yes because the game is already running.
    Sprite_Get(avatar)->width = 1;
    EXPECT_TRUE(listener->ArePlayerAvatarsReady()) << "a running game";
}

}  // namespace
