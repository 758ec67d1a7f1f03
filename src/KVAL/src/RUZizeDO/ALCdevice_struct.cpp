// The base of every audio device.
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"

#include <algorithm>
#include <iterator>

namespace {

// Entry k names the speaker position of interleaved channel k, so each table's length equals the
// channel count that selects it below.
constexpr uint32_t kQuadOrder[] = {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT};
constexpr uint32_t k51Order[] = {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT};
constexpr uint32_t k61Order[] = {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_CENTER, SIDE_LEFT, SIDE_RIGHT};
constexpr uint32_t k71Order[] = {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE,
                                 BACK_LEFT,  BACK_RIGHT,  SIDE_LEFT,    SIDE_RIGHT};

}  // namespace

// A device made while another came first starts with the flag set; the very first one has nothing
// to catch up on.
ALCdevice_struct::ALCdevice_struct() : CatchUpPending(!Audio_IsFirstDevice()) {}

ALCdevice_struct::~ALCdevice_struct() = default;

// Reads Format, so Format has to be final before the call. Only the entries of the matching table
// are written; the rest of ChannelOrder keeps its old values.
void ALCdevice_struct::SetDefaultChannelOrder()
{
    switch (Format_Channels(Format)) {
    case 4:
        std::copy(std::begin(kQuadOrder), std::end(kQuadOrder), ChannelOrder);
        break;
    case 6:
        std::copy(std::begin(k51Order), std::end(k51Order), ChannelOrder);
        break;
    case 7:
        std::copy(std::begin(k61Order), std::end(k61Order), ChannelOrder);
        break;
    case 8:
        std::copy(std::begin(k71Order), std::end(k71Order), ChannelOrder);
        break;
    default:
        break;  // mono and stereo keep their angle order
    }
}

// The defaults do nothing, so a back end overrides just the operations it has, as the null device
// does with start and stop.
void ALCdevice_struct::OpenPlayback(const char*) {}
void ALCdevice_struct::ClosePlayback() {}
void ALCdevice_struct::ResetPlayback() {}
void ALCdevice_struct::StartPlayback() {}
void ALCdevice_struct::StopPlayback() {}
void ALCdevice_struct::ReservedSlot7() {}
void ALCdevice_struct::ReservedSlot8() {}
void ALCdevice_struct::OpenCapture(uint32_t, uint32_t) {}
void ALCdevice_struct::CloseCapture() {}
void ALCdevice_struct::StartCapture() {}
void ALCdevice_struct::StopCapture() {}
void ALCdevice_struct::CaptureSamples(void*, uint32_t) {}
uint32_t ALCdevice_struct::AvailableSamples() { return 0; }
