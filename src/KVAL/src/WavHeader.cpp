// The WAV header walk: the RIFF header, the 'fmt ' checks and the 'data' chunk, bounded by the file's size.
#include "KVAL/src/WavHeader.h"
#include "KVAL/src/KVALPlatform.h"

#include <algorithm>
#include <cstring>

namespace {

// Walks a RIFF file chunk by chunk and accepts it only if it describes PCM that the stream can
// play. Parse measures the file, checks the RIFF header, then reads chunk after chunk: ParseFormat
// validates 'fmt ', Skip steps over what is not needed, and the walk ends at 'data' with the file
// on the first sample. Problems end in Refuse, whose message is how callers learn of a failure,
// since Parse returns nothing. The file handle is borrowed throughout and never closed here.
constexpr uint32_t FourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// The first letter sits in the lowest byte, as U32 reads it from the file: "RIFF" becomes
// 0x46464952 on both sides of the comparison.
constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kWave = FourCC("WAVE");
constexpr uint32_t kFmt = FourCC("fmt ");
constexpr uint32_t kData = FourCC("data");
// The RIFF header: identifier, size and the form type.
constexpr size_t kRiffHeaderBytes = 12;
// The part of 'fmt ' the reader uses; any further bytes are skipped.
constexpr uint32_t kFormatBytes = 16;
constexpr uint16_t kFormatPcm = 1;
constexpr uint32_t kSampleRates[] = {5512, 11025, 22050, 32000, 44100, 48000};
// SEEK_CUR and SEEK_END of the platform seek.
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;
constexpr int kSeekStart = 0;

// Built from single bytes, so neither the machine's byte order nor alignment matters: 0x44 0xAC
// gives 0xAC44, which is 44100.
uint16_t U16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
uint32_t U32(const uint8_t* bytes) { return uint32_t(U16(bytes)) | uint32_t(U16(bytes + 2)) << 16; }

// With an element size of 1 the result counts bytes, so callers detect a short read by comparing
// it with count.
size_t ReadBytes(void* file, void* into, size_t count) { return KVAL_Files().Read(into, 1, count, file); }

// The file's size in bytes; the position is kept.
int64_t FileSize(void* file)
{
    const KVALFilesystemFunctions& files = KVAL_Files();
    const int32_t here = files.Tell(file);
    // A size of 0 makes the Skip after 'fmt ' fail, so a file that cannot be measured is refused
    // instead of being walked without a bound.
    if (files.Seek(file, 0, kSeekEnd) != 0) {
        return 0;
    }
    const int64_t size = files.Tell(file);
    files.Seek(file, here, kSeekStart);
    return std::max<int64_t>(size, 0);
}

}  // namespace

// Resets the measured file size as well, so Parse has to clear before it stores the handle and the
// size.
void WavHeader::Clear() { *this = WavHeader(); }

// Numbers parsed so far stay in place, so only errorMessage tells a refused header from a good
// one. The constant false lets ParseFormat refuse and return in one statement.
bool WavHeader::Refuse(const char* message)
{
    if (errorMessage.empty()) {
        errorMessage = message;
    }
    file = nullptr;
    return false;
}

bool WavHeader::Skip(uint32_t bytes, uint32_t chunkSize)
{
    // Chunks are padded to an even length: a 27-byte chunk takes a step of 28. The sum is 64-bit
    // because the largest 32-bit size plus its pad byte would wrap to 0.
    const int64_t step = int64_t(bytes) + (chunkSize & 1u);
    const int64_t here = KVAL_Files().Tell(file);
    // A size past the end would seek backwards through the 32-bit offset for ever.
    if (here < 0 || here + step > m_FileSize) {
        return false;
    }
    return step == 0 || KVAL_Files().Seek(file, int32_t(step), kSeekCurrent) == 0;
}

bool WavHeader::ParseFormat(uint32_t chunkSize)
{
    uint8_t bytes[kFormatBytes];
    // The size is tested first, so a chunk that is too short is refused without reading into the
    // one after it.
    if (chunkSize < kFormatBytes || ReadBytes(file, bytes, kFormatBytes) < kFormatBytes) {
        return Refuse("Failed to read 'fmt' subchunk\n");
    }
    formatTag = U16(bytes);
    channels = U16(bytes + 2);
    sampleRate = U32(bytes + 4);
    byteRate = U32(bytes + 8);
    blockAlign = U16(bytes + 12);
    bitsPerSample = U16(bytes + 14);
    const uint32_t bytesPerSample = bitsPerSample / 8u;
    if (formatTag != kFormatPcm) {
        return Refuse("Invalid 'fmt' subchunk: Format is not uncompressed PCM\n");
    }
    if (channels != 1 && channels != 2) {
        return Refuse("Invalid 'fmt' subchunk: Number of channels is not supported\n");
    }
    if (std::find(std::begin(kSampleRates), std::end(kSampleRates), sampleRate) == std::end(kSampleRates)) {
        return Refuse("Invalid 'fmt' subchunk: Sample rate is not supported\n");
    }
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        return Refuse("Invalid 'fmt' subchunk: Bit depth is not supported\n");
    }
    // 16-bit stereo at 44100 must state 2 * 44100 * 2 = 176400. The checks above limit all three
    // factors, so the product cannot overflow.
    if (byteRate != channels * sampleRate * bytesPerSample) {
        return Refuse("Invalid 'fmt' subchunk: Byte rate is invalid\n");
    }
    // Leaves blockAlign at 1, 2 or 4. WavFileStream divides by it without a test of its own and
    // relies on this.
    if (blockAlign != bytesPerSample * channels) {
        return Refuse("Invalid 'fmt' subchunk: Block align is invalid\n");
    }
    return true;
}

void WavHeader::Parse(void* handle)
{
    Clear();
    file = handle;
    m_FileSize = FileSize(file);
    uint8_t riff[kRiffHeaderBytes];
    if (ReadBytes(file, riff, kRiffHeaderBytes) < kRiffHeaderBytes) {
        Refuse("Failed to read RIFF header\n");
        return;
    }
    riffId = U32(riff);
    riffSize = U32(riff + 4);
    waveId = U32(riff + 8);
    if (riffId != kRiff) {
        Refuse("File is not of RIFF format\n");
        return;
    }
    // The RIFF size counts the 4-byte form type, so less than 4 is impossible. Beyond this test it
    // is not used; the walk is bounded by the measured file size.
    if (riffSize < 4) {
        Refuse("RIFF chunk size is invalid\n");
        return;
    }
    if (waveId != kWave) {
        Refuse("File is not of WAV format\n");
        return;
    }
    bool haveFormat = false;
    bool haveData = false;
    // Each round consumes at least the 8 bytes of a chunk header, so the walk ends at 'data' or at
    // the file's end. Chunks after 'data' are not looked at.
    while (!haveData) {
        uint8_t chunk[8];
        if (ReadBytes(file, chunk, 4) < 4 || ReadBytes(file, chunk + 4, 4) < 4) {
            break;
        }
        const uint32_t id = U32(chunk);
        const uint32_t size = U32(chunk + 4);
        if (id == kFmt) {
            if (!ParseFormat(size)) {
                return;
            }
            haveFormat = true;
            // The subtraction cannot wrap, as ParseFormat refused sizes under 16. An 18-byte 'fmt
            // ' leaves 2 bytes to skip.
            if (!Skip(size - kFormatBytes, size)) {
                break;
            }
        } else if (id == kData) {
            // Without the format the samples cannot be read, and the walk would read them as chunks.
            if (!haveFormat) {
                break;
            }
            haveData = true;
            dataOffset = uint32_t(KVAL_Files().Tell(file));
            // A size larger than the file is cut to what is there: 1000000 claimed in a file of
            // 500044 bytes with the data at 44 gives 500000. With nothing left the size is 0,
            // which is accepted as an empty sound.
            dataSize = uint32_t(std::min<int64_t>(size, std::max<int64_t>(m_FileSize - dataOffset, 0)));
        } else if (!Skip(size, size)) {
            break;
        }
    }
    // The walk's breaks meet here, and the flags choose the message. A 'data' chunk ahead of 'fmt
    // ' is therefore reported as a missing 'fmt'.
    if (!haveFormat) {
        Refuse("Failed to find 'fmt' subchunk\n");
    } else if (!haveData) {
        Refuse("Failed to find 'data' subchunk\n");
    }
}
