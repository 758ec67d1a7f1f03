// Ogg Vorbis test files: raw samples written to a scratch folder, encoded by the host's oggenc, read back.
#include "Harness/OggEncoder.h"

#include "Harness/ScratchFolder.h"

#include <windows.h>

#include <string>

namespace {

// The stream serial every file gets, so that equal samples give equal files.
constexpr int kSerial = 7;

}  // namespace

bool OggEncoder_Available()
{
    return GetFileAttributesA("Z:\\usr\\bin\\oggenc") != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> OggEncoder_Encode(const std::vector<int16_t>& samples, int channels, int rate)
{
    if (!OggEncoder_Available()) {
        return {};
    }
    ScratchFolder folder("ogg");
    const std::string raw(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t));
    if (!folder.WriteFile("in.raw", raw)) {
        return {};
    }
    const std::string script = "cd '" + ScratchFolder_HostPath(folder.Path()) +
                               "' && /usr/bin/oggenc -Q -r -B 16 --raw-endianness 0 -C " + std::to_string(channels) +
                               " -R " + std::to_string(rate) + " -s " + std::to_string(kSerial) +
                               " -o out.tmp in.raw && mv out.tmp out.ogg";
    if (!ScratchFolder_RunHostShell(script, folder / "out.ogg")) {
        return {};
    }
    const std::string bytes = ScratchFolder::ReadFile(folder / "out.ogg");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
