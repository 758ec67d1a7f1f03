// Sync: the frame count, the ring of saved states, loading a frame back, and the state checksum.
#include "multiplayer/lib/Sync.h"

#include "Files/Support/Support_Assert.h"
#include "multiplayer/lib/RollbackAssert.h"
#include "multiplayer/lib/RollbackLog.h"
#include "multiplayer/lib/SessionListener.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

// The source name the assertion report shows for the ring's checks.
constexpr const char* kSyncSource = "multiplayer/lib/sync";
// Words summed before both sums are folded back to 16 bits and a carry.
constexpr int32_t kChecksumBlockWords = 360;
// Words summed side by side: one 16-byte load.
constexpr int32_t kChecksumLanes = 8;

// A little-endian signed 16-bit word, sign-extended.
int32_t WordAt(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// (sum & 0xFFFF) + (sum >> 16) with the sum read as signed: the shift is arithmetic, so a negative
// sum folds to a negative value.
uint32_t Fold(uint32_t sum)
{
    const int32_t s = static_cast<int32_t>(sum);
    return static_cast<uint32_t>((s & 0xFFFF) + (s >> 16));
}

// The sum of the four 32-bit lanes, wrapping.
uint32_t LaneTotal(__m128i lanes)
{
    alignas(16) uint32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes);
    return lane[0] + lane[1] + lane[2] + lane[3];
}

// Adds count words (a multiple of the lane count) to the sums exactly as adding them one by one does
// (sum1 += word; sum2 += sum1): word i of the run enters sum2 count - i times. Eight words at a time:
// word l of a chunk enters sum2 8 - l times for its own chunk and 8 times for each later chunk, so
// the run needs the sum of its words, the sum of the running sums before each chunk and the chunks'
// words weighted 8..1. All sums wrap as unsigned 32-bit values, which gives the bits of the
// word-by-word sums.
void AddLanes(const uint8_t* p, int32_t count, uint32_t& sum1, uint32_t& sum2)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i weights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i running = _mm_setzero_si128();
    __m128i runningBefore = _mm_setzero_si128();
    __m128i weighted = _mm_setzero_si128();
    for (int32_t chunk = 0; chunk < count; chunk += kChecksumLanes, p += 2 * kChecksumLanes) {
        // Little-endian signed words; the multiply-adds sign-extend them into pairs of 32-bit lanes.
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        runningBefore = _mm_add_epi32(runningBefore, running);
        running = _mm_add_epi32(running, _mm_madd_epi16(words, ones));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(words, weights));
    }
    sum2 += static_cast<uint32_t>(count) * sum1 + kChecksumLanes * LaneTotal(runningBefore) + LaneTotal(weighted);
    sum1 += LaneTotal(running);
}

}  // namespace

Sync::~Sync()
{
    for (SavedFrame& slot : m_ring) {
        FreeSlot(slot);
    }
    FreeQueues();
}

void Sync::Init(const SyncConfig& config)
{
    SUPPORT_ASSERT(config.listener != nullptr && config.playerCount >= 0);
    m_config = config;
    m_frameCount = 0;
    FreeQueues();
    for (int32_t player = 0; player < config.playerCount; ++player) {
        InputQueue* queue = new InputQueue();
        queue->Init(player, config.inputSize);
        m_queues.push_back(queue);
    }
}

void Sync::IncrementFrame()
{
    ++m_frameCount;
    SaveCurrentFrame();
}

void Sync::SaveCurrentFrame()
{
    SavedFrame& slot = SlotOf(m_frameCount);
    FreeSlot(slot);
    slot.frame = m_frameCount;
    const bool saved = m_config.listener->SaveGameState(&slot.state, &slot.stateSize, &slot.idList, &slot.idListSize);
    if (!saved || slot.state == nullptr || slot.stateSize <= 0) {
        // No size may stand without its bytes: the checksum and a later load would read them.
        const int32_t frame = slot.frame;
        FreeSlot(slot);
        slot.frame = frame;
    }
    slot.checksum = Checksum(slot.state, slot.stateSize);
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", slot.frame, slot.stateSize,
                 static_cast<unsigned>(slot.checksum));
    m_lastSavedFrame = m_frameCount;
}

void Sync::LoadFrame(int32_t frame)
{
    SavedFrame& slot = SlotOf(frame);
    ROLLBACK_ASSERT(slot.frame == frame, "state->frame == frame", kSyncSource);
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", slot.frame, slot.stateSize,
                 static_cast<unsigned>(slot.checksum));
    ROLLBACK_ASSERT(slot.state != nullptr && slot.stateSize != 0, "state->state && state->state_size", kSyncSource);
    m_config.listener->LoadGameState(slot.state, slot.stateSize, slot.idList, slot.idListSize);
    m_frameCount = slot.frame;
    m_lastSavedFrame = slot.frame;
}

const SavedFrame& Sync::GetLastSavedFrame() const
{
    SUPPORT_ASSERT(m_lastSavedFrame >= 0);
    return m_ring[std::max(m_lastSavedFrame, 0) % SYNC_SAVED_FRAMES];
}

const InputQueue& Sync::Queue(int32_t player) const
{
    SUPPORT_ASSERT(player >= 0 && player < InputQueueCount());
    return *m_queues[static_cast<size_t>(player)];
}

int32_t Sync::Checksum(const uint8_t* bytes, int32_t length)
{
    if (bytes == nullptr || length < 0) {
        length = 0;
    }
    uint32_t sum1 = 0xFFFF;
    uint32_t sum2 = 0xFFFF;
    const uint8_t* p = bytes;
    for (int32_t words = length / 2; words > 0;) {
        const int32_t block = std::min(words, kChecksumBlockWords);
        const int32_t laned = block - block % kChecksumLanes;
        AddLanes(p, laned, sum1, sum2);
        for (int32_t i = laned; i < block; ++i) {
            sum1 += static_cast<uint32_t>(WordAt(p + 2 * i));
            sum2 += sum1;
        }
        p += 2 * block;
        words -= block;
        sum1 = Fold(sum1);
        sum2 = Fold(sum2);
    }
    if ((length & 1) != 0) {
        sum1 += bytes[length - 1];
        sum2 += sum1;
    }
    return static_cast<int32_t>((Fold(sum2) << 16) | Fold(sum1));
}

SavedFrame& Sync::SlotOf(int32_t frame)
{
    // Frames are never negative; a negative one still picks a slot inside the ring.
    SUPPORT_ASSERT(frame >= 0);
    return m_ring[((frame % SYNC_SAVED_FRAMES) + SYNC_SAVED_FRAMES) % SYNC_SAVED_FRAMES];
}

void Sync::FreeSlot(SavedFrame& slot)
{
    if (slot.state != nullptr) {
        m_config.listener->FreeBuffer(slot.state);
    }
    if (slot.idList != nullptr) {
        m_config.listener->FreeBuffer(slot.idList);
    }
    slot = SavedFrame{};
}

void Sync::FreeQueues()
{
    for (InputQueue* queue : m_queues) {
        delete queue;
    }
    m_queues.clear();
}
