// The session API and both local back ends: result codes, the start of the game, preferences, chat and frames.
#include "ToyGame.h"

#include "multiplayer/lib/SinglePlayerBackend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Bytes of input per player and frame.
constexpr int32_t kBackendInputSize = 2;

enum class Kind { SinglePlayer, SyncTest };

// A fresh session over the toy for one case.
struct Session {
    // The single-player start takes no player count or input size; for that kind the two values
    // reach only the toy.
    Session(Kind kind, int32_t players, bool manualStart, bool prefsRequired) : toy(session, players, kBackendInputSize)
    {
        RollbackSession_Init(session);
        if (kind == Kind::SinglePlayer) {
            RollbackSession_StartSinglePlayer(session, &toy, manualStart, prefsRequired);
        } else {
            RollbackSession_StartSyncTest(session, &toy, players, kBackendInputSize, manualStart, prefsRequired);
        }
    }
    ~Session()
    {
        // Init destroys the installed back end. It has to happen here, while the toy whose address
        // the back end was given still exists, since the toy is the first member to be destroyed.
        // Only then can the toy's count of live blocks be expected to be 0.
        RollbackSession_Init(session);
        EXPECT_EQ(toy.liveBlocks, 0);
    }

    // Counts the events instead of looking for one, so that a game started twice shows up as 2.
    int32_t RunningEvents() const
    {
        int32_t count = 0;
        for (const SessionEvent& event : toy.events) count += event.code == SESSION_EVENT_RUNNING ? 1 : 0;
        return count;
    }
    // Sends size equal bytes through the call that names no player.
    SessionResult Prefs(uint32_t size)
    {
        const std::vector<uint8_t> bytes(size, 0x5A);
        return RollbackSession_SetPlayerPrefs(session, bytes.data(), size);
    }
    void Advance()
    {
        // Room for four players of two bytes, 8 bytes in all, more than any case here needs. The
        // inputs are read before the frame is advanced and then dropped, as the cases look only at
        // the frame number.
        std::vector<uint8_t> inputs(static_cast<size_t>(kBackendInputSize * 4));
        int32_t flags = 0;
        RollbackSession_SynchronizeInput(session, inputs.data(), static_cast<int32_t>(inputs.size()), &flags);
        RollbackSession_AdvanceFrame(session);
    }

    // Declared before the toy, whose constructor takes it; members are constructed in this order.
    RollbackSession session;
    ToyGame toy;
};

// One row: a session is built from kind, players and the two flags, act runs on it, and what act
// returns must equal expected. That value may be a result code, a number of events or a frame
// number, which is why it is a plain int32_t.
struct BackendCase {
    const char* name;
    Kind kind;
    int32_t players;
    bool manualStart;
    bool prefsRequired;
    std::function<int32_t(Session&)> act;
    int32_t expected;
};

uint32_t AddPlayer(Session& s, uint32_t number, SessionResult* result)
{
    // No case expects 99, so a handle that was never written cannot pass for a right one.
    uint32_t handle = 99;
    *result = RollbackSession_AddPlayer(s.session, SessionPlayer{SESSION_PLAYER_LOCAL, number}, &handle);
    return handle;
}

// Each row runs on a session of its own, so the rows do not depend on their order.
const BackendCase kBackendCases[] = {
    {"single player: player 1 is handle 0", Kind::SinglePlayer, 1, false, false,
     [](Session& s) {
         SessionResult result;
         EXPECT_EQ(AddPlayer(s, 1, &result), 0u);
         return result;
     }, SESSION_OK},
    {"single player: player 2 is out of range", Kind::SinglePlayer, 1, false, false,
     [](Session& s) {
         SessionResult result;
         AddPlayer(s, 2, &result);
         return result;
     }, SESSION_PLAYER_OUT_OF_RANGE},
    {"sync test: players 1..N are handles 0..N-1", Kind::SyncTest, 3, false, false,
     [](Session& s) {
         SessionResult result;
         // Player numbers count from 1 and handles from 0, so player 3 gets handle 2.
         EXPECT_EQ(AddPlayer(s, 3, &result), 2u);
         return result;
     }, SESSION_OK},
    {"sync test: player N + 1 is out of range", Kind::SyncTest, 3, false, false,
     [](Session& s) {
         SessionResult result;
         AddPlayer(s, 4, &result);
         return result;
     }, SESSION_PLAYER_OUT_OF_RANGE},
    {"sync test: player 0 is out of range", Kind::SyncTest, 3, false, false,
     [](Session& s) {
         SessionResult result;
         // The number is unsigned, so taking 1 from 0 would wrap to a huge handle; 0 has to be
         // refused as well as numbers that are too high.
         AddPlayer(s, 0, &result);
         return result;
     }, SESSION_PLAYER_OUT_OF_RANGE},
    {"single player: input before the game runs is refused and lost", Kind::SinglePlayer, 1, false, false,
     [](Session& s) {
         const uint8_t bytes[kBackendInputSize] = {0xFF, 0xFF};
         // No Idle has run yet, so the game is not running and the input is turned away.
         const SessionResult result = RollbackSession_AddLocalInput(s.session, 0, bytes, kBackendInputSize);
         RollbackSession_Idle(s.session);
         // The buffer and the flags start with values other than 0, so the zeros expected below
         // must have been written by the call. They also show that the refused 0xFF bytes were not
         // kept for later.
         uint8_t out[kBackendInputSize] = {1, 1};
         int32_t flags = -1;
         RollbackSession_SynchronizeInput(s.session, out, kBackendInputSize, &flags);
         EXPECT_EQ(out[0], 0);
         EXPECT_EQ(flags, 0);
         return result;
     }, SESSION_NOT_RUNNING},
    {"sync test: input before the game runs is refused", Kind::SyncTest, 2, false, false,
     [](Session& s) {
         const uint8_t bytes[kBackendInputSize] = {1, 2};
         return RollbackSession_AddLocalInput(s.session, 0, bytes, kBackendInputSize);
     }, SESSION_NOT_RUNNING},
    {"sync test: input for a handle past the players is refused", Kind::SyncTest, 2, false, false,
     [](Session& s) {
         // Starts the game first, so that the refusal concerns the handle and not a game that is
         // not running yet. Two players have handles 0 and 1, which makes 2 the first one past the
         // end.
         RollbackSession_Idle(s.session);
         const uint8_t bytes[kBackendInputSize] = {1, 2};
         return RollbackSession_AddLocalInput(s.session, 2, bytes, kBackendInputSize);
     }, SESSION_PLAYER_OUT_OF_RANGE},
    {"single player: added input is OR-ed into the frame and cleared by the advance", Kind::SinglePlayer, 1, false,
     false,
     [](Session& s) {
         RollbackSession_Idle(s.session);
         const uint8_t first[kBackendInputSize] = {0x01, 0x10};
         const uint8_t second[kBackendInputSize] = {0x02, 0x00};
         // Both inputs go to the same frame: 0x01 with 0x02 gives 0x03, and 0x10 with 0x00 stays
         // 0x10. A second call that replaced the first would leave 0x02 and 0x00.
         RollbackSession_AddLocalInput(s.session, 0, first, kBackendInputSize);
         RollbackSession_AddLocalInput(s.session, 0, second, kBackendInputSize);
         uint8_t out[kBackendInputSize] = {};
         int32_t flags = -1;
         RollbackSession_SynchronizeInput(s.session, out, kBackendInputSize, &flags);
         EXPECT_EQ(out[0], 0x03);
         EXPECT_EQ(out[1], 0x10);
         RollbackSession_AdvanceFrame(s.session);
         // The buffer still holds 0x03 from the read before, so a 0 here means the advance cleared
         // the input and this call wrote the empty one.
         RollbackSession_SynchronizeInput(s.session, out, kBackendInputSize, &flags);
         EXPECT_EQ(out[0], 0);
         // One frame has been advanced, so frame 0 is the confirmed one.
         return RollbackSession_GetConfirmedFrame(s.session);
     }, 0},
    {"the first idle starts the game once", Kind::SinglePlayer, 1, false, false,
     [](Session& s) {
         RollbackSession_Idle(s.session);
         // The second Idle finds the game already running and must not announce it again.
         RollbackSession_Idle(s.session);
         return s.RunningEvents();
     }, 1},
    {"a manual start waits for StartGame", Kind::SyncTest, 2, true, false,
     [](Session& s) {
         // With a manual start, Idle alone raises no running event.
         RollbackSession_Idle(s.session);
         EXPECT_EQ(s.RunningEvents(), 0);
         EXPECT_EQ(RollbackSession_StartGame(s.session), SESSION_OK);
         // Idle runs once more before the count, so the event is found there and a second one
         // would be noticed too.
         RollbackSession_Idle(s.session);
         return s.RunningEvents();
     }, 1},
    {"preferences of 800 bytes are accepted", Kind::SinglePlayer, 1, false, true,
     [](Session& s) {
         // The limit itself is still allowed. The last byte, at index 799, is checked as well, so
         // preferences cut short would be noticed.
         const SessionResult result = s.Prefs(SESSION_PREFS_MAX_BYTES);
         EXPECT_EQ(s.toy.events.back().code, SESSION_EVENT_PREFERENCES);
         EXPECT_EQ(s.toy.events.back().preferences.player, 0);
         EXPECT_EQ(s.toy.events.back().preferences.size, SESSION_PREFS_MAX_BYTES);
         EXPECT_EQ(s.toy.events.back().preferences.data[SESSION_PREFS_MAX_BYTES - 1], 0x5A);
         return result;
     }, SESSION_OK},
    {"preferences of 801 bytes are too large", Kind::SyncTest, 2, false, true,
     [](Session& s) {
         const SessionResult result = s.Prefs(SESSION_PREFS_MAX_BYTES + 1);
         // Preferences that are refused must not reach the game as an event either.
         EXPECT_TRUE(s.toy.events.empty());
         return result;
     }, SESSION_PREFS_TOO_LARGE},
    {"preferences nobody required are not allowed", Kind::SinglePlayer, 1, false, false,
     [](Session& s) { return s.Prefs(4); }, SESSION_NOT_ALLOWED},
    {"preferences after the game runs are not allowed", Kind::SyncTest, 2, false, true,
     [](Session& s) {
         // The first preferences are needed for StartGame to be accepted. The same call with the
         // same size is refused at the end, so only the running game makes the difference.
         EXPECT_EQ(s.Prefs(4), SESSION_OK);
         EXPECT_EQ(RollbackSession_StartGame(s.session), SESSION_OK);
         RollbackSession_Idle(s.session);
         EXPECT_EQ(s.RunningEvents(), 1);
         return s.Prefs(4);
     }, SESSION_NOT_ALLOWED},
    {"required preferences: StartGame before any is refused and the game never starts", Kind::SinglePlayer, 1, false,
     true,
     [](Session& s) {
         const SessionResult result = RollbackSession_StartGame(s.session);
         // Idle starts a game by itself when no manual start was asked for, but not while required
         // preferences are missing, however often it is called.
         for (int32_t i = 0; i < 3; ++i) RollbackSession_Idle(s.session);
         EXPECT_EQ(s.RunningEvents(), 0);
         return result;
     }, SESSION_NOT_ALLOWED},
    {"sync test: preferences for another player name that player", Kind::SyncTest, 2, false, true,
     [](Session& s) {
         const uint8_t bytes[3] = {1, 2, 3};
         // The last argument is the player's handle, and the event has to carry it instead of the
         // 0 that the call without a player gives.
         const SessionResult result = RollbackSession_SetPlayerPrefsFor(s.session, bytes, 3, 1);
         EXPECT_EQ(s.toy.events.back().preferences.player, 1);
         return result;
     }, SESSION_OK},
    {"single player: preferences for another player are not supported", Kind::SinglePlayer, 1, false, true,
     [](Session& s) { return RollbackSession_SetPlayerPrefsFor(s.session, nullptr, 0, 1); }, SESSION_NOT_SUPPORTED},
    {"single player: random input is not supported", Kind::SinglePlayer, 1, false, false,
     [](Session& s) { return RollbackSession_SetRandomInput(s.session, false); }, SESSION_NOT_SUPPORTED},
    {"sync test: random input is switched", Kind::SyncTest, 2, false, false,
     [](Session& s) { return RollbackSession_SetRandomInput(s.session, false); }, SESSION_OK},
    {"single player: sync on frame does nothing", Kind::SinglePlayer, 1, false, false,
     [](Session& s) { return RollbackSession_SyncOnFrame(s.session, true); }, SESSION_OK},
    {"frame delay is not supported", Kind::SyncTest, 2, false, false,
     [](Session& s) { return RollbackSession_SetFrameDelay(s.session, 2); }, SESSION_NOT_SUPPORTED},
    {"extra latency is not supported", Kind::SinglePlayer, 1, false, false,
     [](Session& s) { return RollbackSession_SetExtraLatency(s.session, 50); }, SESSION_NOT_SUPPORTED},
    {"single player: confirmed frame -1 before the first advance", Kind::SinglePlayer, 1, false, false,
     [](Session& s) { return RollbackSession_GetConfirmedFrame(s.session); }, -1},
    {"single player: confirmed frame 0 after it", Kind::SinglePlayer, 1, false, false,
     [](Session& s) {
         RollbackSession_Idle(s.session);
         // The first advance moves the confirmed frame from -1 to 0.
         s.Advance();
         return RollbackSession_GetConfirmedFrame(s.session);
     }, 0},
    {"sync test: confirmed frame 0 at frame count 0", Kind::SyncTest, 2, false, false,
     [](Session& s) { return RollbackSession_GetConfirmedFrame(s.session); }, 0},
    {"sync test: confirmed frame 0 at frame count 1", Kind::SyncTest, 2, false, false,
     [](Session& s) {
         // In the sync test the confirmed frame is one less than the frame count but not below 0:
         // counts 0, 1 and 2 give 0, 0 and 1. The single-player back end differs, as it answers -1
         // before the first advance.
         RollbackSession_Idle(s.session);
         s.Advance();
         return RollbackSession_GetConfirmedFrame(s.session);
     }, 0},
    {"sync test: confirmed frame 1 at frame count 2", Kind::SyncTest, 2, false, false,
     [](Session& s) {
         RollbackSession_Idle(s.session);
         s.Advance();
         s.Advance();
         return RollbackSession_GetConfirmedFrame(s.session);
     }, 1},
};

TEST(RollbackBackend, CasesOfBothBackEnds)
{
    for (const BackendCase& c : kBackendCases) {
        SCOPED_TRACE(c.name);
        // Made after the trace and so destroyed before it: a failure in the session's destructor
        // is still reported under the name of its case.
        Session session(c.kind, c.players, c.manualStart, c.prefsRequired);
        EXPECT_EQ(c.act(session), c.expected);
    }
}

TEST(RollbackBackend, ChatTextIsCutAtACharacterBoundaryAndEndsTerminated)
{
    // The kept number is how many bytes of the text should arrive. The event holds at most 127
    // bytes and a terminator. In the fourth row the text is 126 + 2 = 128 bytes long, and a plain
    // cut at 127 would leave the first half of a two-byte character, so the whole character goes
    // and 126 remain.
    const struct {
        const char* name;
        std::string text;
        size_t kept;
    } cases[] = {
        {"short", "hello", 5},
        {"127 bytes fit", std::string(127, 'a'), 127},
        {"128 bytes lose one", std::string(128, 'a'), 127},
        // 126 bytes, then a two-byte character that would end at byte 128.
        {"a character across the end is left out", std::string(126, 'a') + "\xC3\xA9", 126},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(Kind::SyncTest, 2, false, false);
        EXPECT_EQ(RollbackSession_Idle(s.session), SESSION_OK);
        // The chat call goes straight to the back end and not through a session function, so the
        // pointer has to be checked first.
        ASSERT_NE(s.session.backend, nullptr);
        EXPECT_EQ(s.session.backend->Chat(c.text.c_str(), -1), SESSION_OK);
        const SessionEvent& event = s.toy.events.back();
        ASSERT_EQ(event.code, SESSION_EVENT_CHAT);
        EXPECT_EQ(event.chat.from, 0);
        EXPECT_EQ(event.chat.to, -1);
        // Building a string from the event's text reads up to the terminator, so a missing one
        // would show as a wrong length.
        EXPECT_EQ(std::string(event.chat.text), c.text.substr(0, c.kept));
    }
}

TEST(RollbackBackend, ASessionWithoutABackEndAnswersOne)
{
    RollbackSession session;
    // Init alone installs no back end, so the calls below have nothing to pass their work to.
    RollbackSession_Init(session);
    uint32_t handle = 0;
    uint8_t bytes[4] = {};
    int32_t flags = 0;
    const SessionResult answers[] = {
        RollbackSession_AddPlayer(session, SessionPlayer{SESSION_PLAYER_LOCAL, 1}, &handle),
        RollbackSession_AddLocalInput(session, 0, bytes, 4),
        RollbackSession_SynchronizeInput(session, bytes, 4, &flags),
        RollbackSession_AdvanceFrame(session),
        RollbackSession_Idle(session),
        RollbackSession_SetFrameDelay(session, 1),
        RollbackSession_SetRandomInput(session, true),
        RollbackSession_SyncOnFrame(session, true),
        RollbackSession_StartGame(session),
        RollbackSession_SetPlayerPrefsFor(session, bytes, 4, 0),
        RollbackSession_SetPlayerPrefs(session, bytes, 4),
        RollbackSession_SetExtraLatency(session, 1),
    };
    for (SessionResult answer : answers) EXPECT_EQ(answer, SESSION_NO_BACKEND);
    // This call returns a frame number and not a result code, so it has an answer of its own for a
    // missing back end.
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(session), SESSION_NO_FRAME);
}

// A back end that counts what the session asks of it.
class ProbeBackend : public Backend {
public:
    // The counter belongs to the test and not to the probe, so it can still be read after the
    // probe is deleted.
    explicit ProbeBackend(int32_t* destroyed) : m_destroyed(destroyed) {}
    ~ProbeBackend() override { ++*m_destroyed; }
    SessionResult Poll() override
    {
        ++polls;
        // Not the usual success code, so the test can tell that Idle hands on what Poll returned.
        return SESSION_NOT_ALLOWED;
    }
    SessionResult AddPlayer(const SessionPlayer&, uint32_t*) override { return SESSION_OK; }
    SessionResult AddLocalInput(uint32_t, const uint8_t*, int32_t) override { return SESSION_OK; }
    SessionResult SynchronizeInput(uint8_t*, int32_t, int32_t*) override { return SESSION_OK; }
    void GetStats(SessionStats* stats) override
    {
        // Raises its own count and compares it with the polls: a poll without statistics, or
        // statistics asked for twice, makes the two differ.
        EXPECT_EQ(polls, ++statsCalls) << "statistics follow each poll";
        stats->words[0] = statsCalls;
    }
    int32_t polls = 0;
    int32_t statsCalls = 0;

private:
    int32_t* m_destroyed;
};

TEST(RollbackBackend, TheSessionOwnsItsBackEndAndCollectsStatisticsAfterEachIdle)
{
    RollbackSession session;
    RollbackSession_Init(session);
    int32_t destroyed = 0;
    // Install passes ownership to the session. The test may use this pointer only until another
    // back end is installed or Init is called.
    auto* probe = new ProbeBackend(&destroyed);
    RollbackSession_Install(session, probe);
    EXPECT_EQ(RollbackSession_Idle(session), SESSION_NOT_ALLOWED);
    RollbackSession_Idle(session);
    // The second Idle stored its count here, so statistics are collected even though Poll answered
    // with a refusal.
    EXPECT_EQ(session.stats.words[0], 2);
    // The base class's answers for what the probe leaves alone.
    EXPECT_EQ(RollbackSession_AdvanceFrame(session), SESSION_OK);
    EXPECT_EQ(RollbackSession_StartGame(session), SESSION_NOT_SUPPORTED);
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(session), SESSION_NO_FRAME);
    // Called on the probe directly, which has to happen before the next Install deletes it.
    EXPECT_EQ(probe->UnusedSlot6(), SESSION_OK);
    EXPECT_EQ(probe->UnusedSlot18(), SESSION_NOT_SUPPORTED);

    // Installing a new back end destroys the one before it, here the first probe.
    RollbackSession_Install(session, new ProbeBackend(&destroyed));
    EXPECT_EQ(destroyed, 1);
    // Init deletes the second probe, which nobody else holds, and leaves the session without a
    // back end and with its statistics at 0.
    RollbackSession_Init(session);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(session.backend, nullptr);
    EXPECT_EQ(session.stats.words[0], 0);
}

}  // namespace
