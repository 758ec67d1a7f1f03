// The predicting test back end: scripted inputs, the remote player's delayed arrival, and the rollback on a misprediction.
#include "PredictingBackend.h"

#include <algorithm>
#include <cstring>

// Plays a two-player session without a network, feeding scripted inputs and delaying the remote
// ones to force mispredictions. For each frame SynchronizeInput hands out the inputs and notes the
// remote bytes used; AdvanceFrame then compares the newly arrived input with that note and rolls
// back on a difference. A rollback runs the listener's AdvanceFrame, which has to come back
// through these two methods, so m_rollingBack keeps it from starting another.
PredictingBackend::PredictingBackend(SessionListener* listener, int32_t inputSize, Script local, Script remote,
                                     int32_t delay)
    : m_listener(listener),
      m_inputSize(inputSize),
      m_local(std::move(local)),
      m_remote(std::move(remote)),
      m_delay(delay),
      m_arrived(std::max(0, 1 - delay))
{
    SyncConfig config;
    config.listener = listener;
    config.inputSize = inputSize;
    m_sync.Init(config);
}

SessionResult PredictingBackend::Poll()
{
    if (!m_running) {
        SessionEvent event;
        std::memset(&event, 0, sizeof event);
        event.code = SESSION_EVENT_RUNNING;
        m_listener->OnEvent(event);
        // Set after the event, so input added from inside the handler still gets
        // SESSION_NOT_RUNNING.
        m_running = true;
    }
    return SESSION_OK;
}

SessionResult PredictingBackend::AddPlayer(const SessionPlayer& player, uint32_t* handle)
{
    // Player numbers start at 1 and handles at 0: number 2 gets handle 1.
    if (player.number < 1 || player.number > 2) {
        return SESSION_PLAYER_OUT_OF_RANGE;
    }
    *handle = player.number - 1;
    return SESSION_OK;
}

SessionResult PredictingBackend::AddLocalInput(uint32_t, const uint8_t*, int32_t)
{
    return m_running ? SESSION_OK : SESSION_NOT_RUNNING;
}

SessionResult PredictingBackend::SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    const int32_t frame = m_sync.GetFrameCount();
    // Frame 0 is saved before it is first simulated, so that a rollback to it has a state to load.
    if (frame == 0 && !m_rollingBack && m_sync.GetLastSavedFrameNumber() < 0) {
        m_sync.SaveCurrentFrame();
    }
    static const std::vector<uint8_t> kNothing(GAMEINPUT_BYTES, 0);
    // With 3 remote frames arrived, frame 2 takes entry 2 and frame 5 repeats entry 2 as its
    // prediction.
    const std::vector<uint8_t>& remote =
        frame < m_arrived ? Entry(m_remote, frame) : m_arrived > 0 ? Entry(m_remote, m_arrived - 1) : kNothing;
    // Written again during a rollback, so the note matches the latest simulation of the frame.
    m_used[frame] = std::vector<uint8_t>(remote.begin(), remote.begin() + m_inputSize);
    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out, Entry(m_local, frame).data(), static_cast<size_t>(std::min(m_inputSize, size)));
    if (size >= 2 * m_inputSize) {
        std::memcpy(out + m_inputSize, remote.data(), static_cast<size_t>(m_inputSize));
    }
    *disconnectFlags = 0;
    return SESSION_OK;
}

SessionResult PredictingBackend::AdvanceFrame()
{
    m_sync.IncrementFrame();
    if (m_rollingBack) {
        return SESSION_OK;
    }
    const int32_t now = m_sync.GetFrameCount();
    // With a delay of 2 at frame 5, frames 0 to 3 are known and frame 3 is new. This is updated
    // before RollBack, so the repeated frames use the true input.
    m_arrived = std::max(0, now - m_delay + 1);
    const int32_t arrived = now - m_delay;
    if (m_delay > 0 && arrived >= 0) {
        const std::vector<uint8_t>& truth = Entry(m_remote, arrived);
        if (m_used[arrived] != std::vector<uint8_t>(truth.begin(), truth.begin() + m_inputSize)) {
            RollBack(arrived, now);
        }
    }
    return SESSION_OK;
}

int32_t PredictingBackend::GetConfirmedFrame()
{
    return m_arrived - 1;
}

const std::vector<uint8_t>& PredictingBackend::Entry(const Script& script, int32_t frame) const
{
    // Three entries and frame 7 give entry 2. A script needs at least one entry.
    return script[static_cast<size_t>(std::min<int32_t>(frame, static_cast<int32_t>(script.size()) - 1))];
}

void PredictingBackend::RollBack(int32_t from, int32_t to)
{
    m_sync.LoadFrame(from);
    loadedFrames.push_back(from);
    m_rollingBack = true;
    // From 3 to 5 repeats frames 3 and 4. The loop ends only because the listener's call moves the
    // frame count on.
    while (m_sync.GetFrameCount() < to) {
        m_listener->AdvanceFrame();
        ++resimulatedFrames;
    }
    m_rollingBack = false;
}
