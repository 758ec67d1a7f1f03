// SyncTestBackend: local players, random input for the simulated ones, and every frame simulated twice and compared.
#include "multiplayer/lib/SyncTestBackend.h"

#include "Files/Support/Support_Assert.h"
#include "multiplayer/lib/SessionListener.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs a session in which every player is on this machine and checks that the game is
// deterministic. The game takes a frame's bytes from SynchronizeInput, simulates, then calls
// AdvanceFrame, which records the result and hands over to Verify. Verify loads the last verified
// frame, has the listener simulate it again with the recorded inputs and compares the two results.
// The replay comes back through the same SynchronizeInput and AdvanceFrame, and m_rollingBack
// tells them which run they serve.
SyncTestMismatchHandler g_MismatchHandler = nullptr;

// The low byte of the C library's generator: the simulated players' input.
uint8_t RandomInputByte()
{
    return static_cast<uint8_t>(std::rand() & 0xFF);
}

void WriteMismatchLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    // Flushed at once, because ReportMismatch may then stop in the debugger or run a handler that
    // ends the game.
    std::fflush(stderr);
}

}  // namespace

SyncTestMismatchHandler SyncTest_SetMismatchHandler(SyncTestMismatchHandler handler)
{
    const SyncTestMismatchHandler previous = g_MismatchHandler;
    g_MismatchHandler = handler;
    return previous;
}

SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                 bool prefsRequired)
    : LocalBackend(listener, manualStart, prefsRequired), m_players(players), m_inputSize(inputSize)
{
    SUPPORT_ASSERT(players >= 1 && players <= SYNC_TEST_MAX_PLAYERS);
    SyncConfig config;
    config.listener = listener;
    config.predictionWindow = SYNC_TEST_PREDICTION_WINDOW;
    config.playerCount = 0;  // no input queues: every input is known on this machine
    config.inputSize = inputSize;
    m_sync.Init(config);
    m_currentInputs.resize(static_cast<size_t>(players));
    for (GameInput& input : m_currentInputs) {
        input.Init(nullptr, inputSize);
    }
    m_lastInputs = m_currentInputs;
}

SyncTestBackend::~SyncTestBackend() = default;

SessionResult SyncTestBackend::AddPlayer(const SessionPlayer& player, uint32_t* handle)
{
    // Number 0 is refused first, so the subtraction below cannot wrap. With two players, 1 and 2
    // become handles 0 and 1, and 3 is out of range.
    if (player.number < 1 || player.number > static_cast<uint32_t>(m_players)) {
        return SESSION_PLAYER_OUT_OF_RANGE;
    }
    *handle = player.number - 1;
    return SESSION_OK;
}

SessionResult SyncTestBackend::AddLocalInput(uint32_t handle, const uint8_t* bytes, int32_t size)
{
    if (!m_running) {
        return SESSION_NOT_RUNNING;
    }
    if (handle >= static_cast<uint32_t>(m_players)) {
        return SESSION_PLAYER_OUT_OF_RANGE;
    }
    GameInput& input = m_currentInputs[handle];
    const int32_t count = std::clamp(size, 0, GAMEINPUT_BYTES);
    for (int32_t i = 0; i < count; ++i) {
        // OR merges several calls within one frame: 0x01 followed by 0x04 leaves 0x05.
        // AdvanceFrame zeroes the bytes so that nothing carries over into the next frame.
        input.bytes[i] |= bytes[i];
    }
    return SESSION_OK;
}

SessionResult SyncTestBackend::SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    if (!m_rollingBack) {
        // Frame 0 is not reached through an advance, so its state is saved here for the first
        // replay to load.
        if (m_sync.GetFrameCount() == 0) {
            m_sync.SaveCurrentFrame();
        }
        // Handle 0 keeps its real input; the bytes of the other handles are overwritten, including
        // what AddLocalInput put there.
        if (m_randomInput && m_players >= 2) {
            for (int32_t handle = 1; handle < m_players; ++handle) {
                for (int32_t i = 0; i < m_inputSize; ++i) {
                    m_currentInputs[static_cast<size_t>(handle)].bytes[i] = RandomInputByte();
                }
            }
        }
        m_lastInputs = m_currentInputs;
    } else if (m_checked.inputs.size() == m_lastInputs.size()) {
        // The replay must see the recorded bytes, as newly drawn random ones would make the two
        // runs differ.
        m_lastInputs = m_checked.inputs;
    }
    // Each player's bytes at its offset, as far as the caller's block reaches.
    const int32_t perPlayer = std::min(m_inputSize, GAMEINPUT_BYTES);
    for (int32_t handle = 0; handle < m_players; ++handle) {
        const int32_t offset = handle * m_inputSize;
        // With 4 bytes per player and a block of 6, player 0 fills offsets 0 to 3, player 1 gets 2
        // bytes at offset 4, and a third player would get none.
        const int32_t count = std::min(perPlayer, size - offset);
        if (count <= 0) {
            break;
        }
        std::memcpy(out + offset, m_lastInputs[static_cast<size_t>(handle)].bytes, static_cast<size_t>(count));
    }
    *disconnectFlags = 0;
    return SESSION_OK;
}

SessionResult SyncTestBackend::AdvanceFrame()
{
    const int32_t before = m_sync.GetFrameCount();
    m_sync.IncrementFrame();
    for (GameInput& input : m_currentInputs) {
        std::memset(input.bytes, 0, sizeof input.bytes);
    }
    // A replay's advance ends here; going on would overwrite the recorded first run and start
    // Verify inside Verify.
    if (m_rollingBack) {
        return SESSION_OK;
    }
    const int32_t frame = m_sync.GetFrameCount();
    RecordFrame(frame);
    // SyncOnFrame at count 10 lets the advances to 11 and 12 pass. m_lastVerified still moves
    // along, so the advance to 13 replays from 12.
    if (before == m_syncOnFrame || before == m_syncOnFrame + 1) {
        // The game asked for these frames to pass unchecked (its state changed outside the simulation).
        m_lastVerified = frame;
        return SESSION_OK;
    }
    if (frame > m_lastVerified) {
        Verify(frame);
    }
    return SESSION_OK;
}

SessionResult SyncTestBackend::SetRandomInput(bool on)
{
    m_randomInput = on;
    return SESSION_OK;
}

SessionResult SyncTestBackend::SyncOnFrame(bool)
{
    m_syncOnFrame = m_sync.GetFrameCount();
    return SESSION_OK;
}

SessionResult SyncTestBackend::SetPlayerPrefsFor(const uint8_t* bytes, uint32_t size, int32_t player)
{
    return SendPrefs(bytes, size, player);
}

int32_t SyncTestBackend::GetConfirmedFrame()
{
    return std::max(0, m_sync.GetFrameCount() - (m_rollingBack ? 0 : 1));
}

void SyncTestBackend::RecordFrame(int32_t frame)
{
    const SavedFrame& saved = m_sync.GetLastSavedFrame();
    m_checked.frame = frame;
    m_checked.checksum = saved.checksum;
    m_checked.inputs = m_lastInputs;
    // The bytes are copied so that the replay's own save cannot alter the first run's side of the
    // comparison.
    m_checked.state.assign(saved.state, saved.state + saved.stateSize);
}

void SyncTestBackend::Verify(int32_t frame)
{
    // m_lastVerified is one behind frame, since each advance outside a replay moves it, so a
    // single step is enough: a replay loaded at 5 is expected to end at 6.
    m_sync.LoadFrame(m_lastVerified);
    m_rollingBack = true;
    // Simulates the frame again; its advance saves the frame's state once more.
    m_listener->AdvanceFrame();
    std::vector<std::string> mismatches;
    if (m_checked.frame != m_sync.GetFrameCount()) {
        mismatches.push_back("Frame number " + std::to_string(m_checked.frame) + " does not match saved frame number " +
                             std::to_string(m_sync.GetFrameCount()));
        WriteMismatchLine(mismatches.back());
    }
    const SavedFrame& again = m_sync.GetLastSavedFrame();
    if (again.checksum != m_checked.checksum) {
        const int32_t checkedSize = static_cast<int32_t>(m_checked.state.size());
        m_listener->LogGameState("state-original.log", m_checked.state.data(), checkedSize);
        m_listener->LogGameState("state-rollback.log", again.state, again.stateSize);
        m_listener->CompareStates(m_checked.state.data(), checkedSize, again.state, again.stateSize);
        mismatches.push_back("Checksum for frame " + std::to_string(frame) + " does not match saved (" +
                             std::to_string(again.checksum) + " != " + std::to_string(m_checked.checksum) + ")");
        WriteMismatchLine(mismatches.back());
    }
    // Moved on even after a mismatch, so the next check starts from this frame.
    m_lastVerified = frame;
    m_rollingBack = false;
    // The session is back in its normal state before anyone is told: a handler may stop the game.
    for (const std::string& line : mismatches) {
        ReportMismatch(line.c_str());
    }
}

void SyncTestBackend::ReportMismatch(const char* line)
{
    // An attached debugger takes precedence and the handler is then not called; the text has gone
    // to stderr in either case.
    if (IsDebuggerPresent()) {
        DebugBreak();
    } else if (g_MismatchHandler != nullptr) {
        g_MismatchHandler(line);
    }
}
