// The output channel layout of a device.
#include "KVAL/src/RUZizeDO/DevicePanning.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

namespace {

// The "layout" value is read into a buffer of this size (cut to one less).
constexpr size_t kLayoutBytes = 256;
// Keeps a configured angle within half a turn either side of the front, the same -pi to pi span
// that EntryAngle produces.
constexpr long kMaxSpeakerDegrees = 180;
// The panning table's quarter circle, in entries.
constexpr int kQuarterEntries = kPanningEntries / 4;

struct Speaker {
    uint32_t Position;
    float Degrees;
};

// One down-mix route: the gain with which position From is added to position To. A source split
// over two outputs uses sqrt(0.5) for each, so its power stays 0.5 + 0.5 = 1.
struct MatrixEntry {
    uint32_t From;
    uint32_t To;
    bool Half;  // sqrt(0.5), else 1.0
};

// Fixed description of one output format. Speakers must be listed by rising angle, because
// FillPanningEntry looks for neighbouring pairs in that order. The first PannedCount of them take
// part in panning and LFE comes after those: k51 has 6 speakers but pans 5. EntryCount must match
// the length of the matrix it goes with, as the copying loop relies on it.
struct Layout {
    bool Stereodup;  // DuplicateStereo follows the "stereodup" setting
    const MatrixEntry* Entries;
    int EntryCount;
    uint32_t NumChan;
    Speaker Speakers[kChannelPositions];
    int SpeakerCount;
    int PannedCount;
    int LayoutEntries;  // 0: "layout" is not read
};

// These tables hold only the routes added to the identity matrix, for positions the layout has no
// speaker for. None of them routes LFE.
constexpr MatrixEntry kMonoMatrix[] = {
    {FRONT_LEFT, FRONT_CENTER, true}, {FRONT_RIGHT, FRONT_CENTER, true}, {BACK_LEFT, FRONT_CENTER, true},
    {BACK_RIGHT, FRONT_CENTER, true}, {SIDE_LEFT, FRONT_CENTER, true},   {SIDE_RIGHT, FRONT_CENTER, true},
    {BACK_CENTER, FRONT_CENTER, false}};
constexpr MatrixEntry kStereoMatrix[] = {
    {FRONT_CENTER, FRONT_LEFT, true}, {FRONT_CENTER, FRONT_RIGHT, true}, {BACK_LEFT, FRONT_LEFT, false},
    {BACK_RIGHT, FRONT_RIGHT, false}, {SIDE_LEFT, FRONT_LEFT, false},    {SIDE_RIGHT, FRONT_RIGHT, false},
    {BACK_CENTER, FRONT_LEFT, true},  {BACK_CENTER, FRONT_RIGHT, true}};
// A side channel falls between the front and back speakers of its own side, so it is split over
// both. In the stereo table above it has a single target and keeps full gain.
constexpr MatrixEntry kQuadMatrix[] = {
    {FRONT_CENTER, FRONT_LEFT, true}, {FRONT_CENTER, FRONT_RIGHT, true}, {SIDE_LEFT, FRONT_LEFT, true},
    {SIDE_LEFT, BACK_LEFT, true},     {SIDE_RIGHT, FRONT_RIGHT, true},   {SIDE_RIGHT, BACK_RIGHT, true},
    {BACK_CENTER, BACK_LEFT, true},   {BACK_CENTER, BACK_RIGHT, true}};
constexpr MatrixEntry k51Matrix[] = {
    {SIDE_LEFT, FRONT_LEFT, true},  {SIDE_LEFT, BACK_LEFT, true},  {SIDE_RIGHT, FRONT_RIGHT, true},
    {SIDE_RIGHT, BACK_RIGHT, true}, {BACK_CENTER, BACK_LEFT, true}, {BACK_CENTER, BACK_RIGHT, true}};
constexpr MatrixEntry k61Matrix[] = {{BACK_LEFT, BACK_CENTER, true},
                                     {BACK_LEFT, SIDE_LEFT, true},
                                     {BACK_RIGHT, BACK_CENTER, true},
                                     {BACK_RIGHT, SIDE_RIGHT, true}};
constexpr MatrixEntry k71Matrix[] = {{BACK_CENTER, BACK_LEFT, true}, {BACK_CENTER, BACK_RIGHT, true}};

constexpr Layout kMono = {false, kMonoMatrix, 7, 1, {{FRONT_CENTER, 0}}, 1, 1, 0};
constexpr Layout kStereo = {false, kStereoMatrix, 8, 2, {{FRONT_LEFT, -90}, {FRONT_RIGHT, 90}}, 2, 2, 2};
constexpr Layout kQuad = {true, kQuadMatrix, 8, 4,
                          {{BACK_LEFT, -135}, {FRONT_LEFT, -45}, {FRONT_RIGHT, 45}, {BACK_RIGHT, 135}}, 4, 4, 4};
constexpr Layout k51 = {true, k51Matrix, 6, 6,
                        {{BACK_LEFT, -110}, {FRONT_LEFT, -30}, {FRONT_CENTER, 0}, {FRONT_RIGHT, 30},
                         {BACK_RIGHT, 110}, {LFE, 0}},
                        6, 5, 6};
constexpr Layout k61 = {true, k61Matrix, 4, 7,
                        {{SIDE_LEFT, -90}, {FRONT_LEFT, -30}, {FRONT_CENTER, 0}, {FRONT_RIGHT, 30},
                         {SIDE_RIGHT, 90}, {BACK_CENTER, 180}, {LFE, 0}},
                        7, 6, 7};
constexpr Layout k71 = {true, k71Matrix, 2, 8,
                        {{BACK_LEFT, -150}, {SIDE_LEFT, -90}, {FRONT_LEFT, -30}, {FRONT_CENTER, 0},
                         {FRONT_RIGHT, 30}, {SIDE_RIGHT, 90}, {BACK_RIGHT, 150}, {LFE, 0}},
                        8, 7, 8};

// Picks the layout by format number. The ranges for four and more channels rely on the 8, 16 and
// 32 variants of a layout having consecutive values. Any other format, the double ones included,
// gives null, which Device_InitPanning must check.
const Layout* LayoutFor(uint32_t format)
{
    if (format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_MONO_FLOAT32) {
        return &kMono;
    }
    if (format == AL_FORMAT_STEREO8 || format == AL_FORMAT_STEREO16 || format == AL_FORMAT_STEREO_FLOAT32) {
        return &kStereo;
    }
    if (format >= AL_FORMAT_QUAD8 && format <= AL_FORMAT_QUAD32) {
        return &kQuad;
    }
    if (format >= AL_FORMAT_51CHN8 && format <= AL_FORMAT_51CHN32) {
        return &k51;
    }
    if (format >= AL_FORMAT_61CHN8 && format <= AL_FORMAT_61CHN32) {
        return &k61;
    }
    if (format >= AL_FORMAT_71CHN8 && format <= AL_FORMAT_71CHN32) {
        return &k71;
    }
    return nullptr;
}

struct SpeakerName {
    const char* Short;
    const char* Long;
    uint32_t Position;
};

// LFE has no name here, so a configured list cannot give it an angle; such an entry is logged as
// unknown.
constexpr SpeakerName kSpeakerNames[] = {
    {"fl", "front-left", FRONT_LEFT}, {"fr", "front-right", FRONT_RIGHT}, {"fc", "front-center", FRONT_CENTER},
    {"bl", "back-left", BACK_LEFT},   {"br", "back-right", BACK_RIGHT},   {"bc", "back-center", BACK_CENTER},
    {"sl", "side-left", SIDE_LEFT},   {"sr", "side-right", SIDE_RIGHT}};

bool FindSpeaker(const char* name, uint32_t* position)
{
    for (const SpeakerName& speaker : kSpeakerNames) {
        if (strcmp(name, speaker.Short) == 0 || strcmp(name, speaker.Long) == 0) {
            *position = speaker.Position;
            return true;
        }
    }
    return false;
}

// Handles one "speaker=degrees" piece and edits it in place. For "fl = -45" the name is cut to
// "fl", the number is read after the equals sign, and the stored angle is about -0.785 radians. A
// piece without an equals sign, or with nothing before it, is dropped without a log entry.
void ApplyEntry(const char* key, char* entry, uint32_t* positions, float* angles, int count)
{
    char* equals = strchr(entry, '=');
    if (!equals || equals == entry) {
        return;
    }
    char* nameEnd = equals;
    // Drops the spaces before the equals sign, since FindSpeaker compares whole strings.
    while (nameEnd > entry && nameEnd[-1] == ' ') {
        --nameEnd;
    }
    *nameEnd = '\0';
    uint32_t position = 0;
    if (!FindSpeaker(entry, &position)) {
        KVAL_Log(KVAL_LOG_WARNING, "Unknown speaker for %s: \"%s\"\n", key, entry);
        return;
    }
    int index = 0;
    while (index < count && positions[index] != position) {
        ++index;
    }
    // A known speaker that this layout lacks, such as "sl" on a quad device, is no error.
    if (index == count) {
        return;
    }
    const char* number = equals + 1;
    while (*number == ' ') {
        ++number;
    }
    const long degrees = strtol(number, nullptr, 10);
    // Checked in whole degrees before the conversion, so a rejected value leaves the speaker's
    // earlier angle in place.
    if (degrees < -kMaxSpeakerDegrees || degrees > kMaxSpeakerDegrees) {
        KVAL_Log(KVAL_LOG_WARNING, "Invalid angle for speaker \"%s\": %ld\n", entry, degrees);
        return;
    }
    angles[index] = float(double(degrees) * std::numbers::pi / 180.0);
}

// Turns a table index into an angle in radians, with 0 at the front and positive to the right.
// Each quarter of the table covers 90 degrees through atan(a / (q - a)), where a is the offset
// into the quarter: a = 0 gives 0 and a = q / 2 gives 45 degrees. The second quarter runs up
// towards pi, then the third restarts at -pi and the fourth climbs back towards 0. The divisor
// cannot be 0, because each branch ends before its quarter does.
double EntryAngle(int i)
{
    using std::numbers::pi;
    const double q = kQuarterEntries;
    if (i < kQuarterEntries) {
        return std::atan(i / (q - i));
    }
    if (i < 2 * kQuarterEntries) {
        return pi / 2 + std::atan((i - q) / (2 * q - i));
    }
    if (i < 3 * kQuarterEntries) {
        return std::atan((i - 2 * q) / (3 * q - i)) - pi;
    }
    return std::atan((i - 3 * q) / (4 * q - i)) - pi / 2;
}

// Writes the speaker gains for one direction. It finds the two neighbouring speakers around the
// angle and shares the sound as cosine and sine, whose squares add up to 1, so the loudness stays
// even between them. The first panned angles must be sorted, and ChannelOrder[k] must name the
// speaker at angles[k].
void FillPanningEntry(ALCdevice_struct* device, int entry, const float* angles, int panned)
{
    using std::numbers::pi;
    float* gains = device->PanningTable[entry];
    std::fill(gains, gains + kChannelPositions, 0.0f);
    // A single speaker has no neighbour to share with, so it gets full gain for every direction.
    if (panned == 1) {
        gains[device->ChannelOrder[0]] = 1.0f;
        return;
    }
    double theta = EntryAngle(entry);
    for (int k = 0; k + 1 < panned; ++k) {
        // The upper bound is exclusive, so two speakers at the same angle form an empty interval
        // and the division below never sees a zero width here.
        if (angles[k] <= theta && theta < angles[k + 1]) {
            const double x = (theta - angles[k]) * (pi / 2) / (double(angles[k + 1]) - angles[k]);
            gains[device->ChannelOrder[k]] = float(std::cos(x));
            gains[device->ChannelOrder[k + 1]] = float(std::sin(x));
            return;
        }
    }
    // The pair across the back: the last speaker and the first.
    const double first = angles[0], last = angles[panned - 1];
    // Angles left of the first speaker are moved up a full turn to lie beyond the last one. On
    // stereo, straight behind is -180, which becomes 180; it is 90 past the right speaker in a gap
    // of 180, so x is pi / 4 and both sides get about 0.707.
    if (first > theta) {
        theta += 2 * pi;
    }
    const double x = (theta - last) * (pi / 2) / (first + 2 * pi - last);
    gains[device->ChannelOrder[panned - 1]] = float(std::cos(x));
    gains[device->ChannelOrder[0]] = float(std::sin(x));
}

// Scales the whole matrix by its largest column sum, the most that can add up in one output. With
// the mono table the front center column sums to 1 + 6 * 0.707 + 1, about 6.24, so each gain is
// multiplied by about 0.16. One common factor keeps the balance between the routes.
void ScaleMix(ALCdevice_struct* device)
{
    // Starting at 1 means the matrix is only ever reduced, never raised.
    float largest = 1.0f;
    for (int column = 0; column < kChannelPositions; ++column) {
        float sum = 0.0f;
        for (int row = 0; row < kChannelPositions; ++row) {
            sum += device->ChannelMatrix[row][column];
        }
        largest = std::max(largest, sum);
    }
    for (auto& row : device->ChannelMatrix) {
        for (float& gain : row) {
            gain *= 1.0f / largest;
        }
    }
}

}  // namespace

// Returns the caller's own pointer, so the result lives as long as the default that was passed in.
const char* kvalConfigGetString(const char*, const char*, const char* defaultValue) { return defaultValue; }

bool kvalConfigGetBool(const char*, const char*, bool defaultValue) { return defaultValue; }

void Device_ApplySpeakerLayout(const char* key, const char* value, uint32_t* positions, float* angles, int count,
                               int pannedCount)
{
    // Returning here also skips the sort, so the given order stands.
    if (!value || !*value) {
        return;
    }
    char text[kLayoutBytes] = {};
    // The buffer starts zeroed and its last byte is never written, so an overlong list is cut but
    // still terminated.
    strncpy(text, value, sizeof text - 1);
    char* cursor = text;
    while (*cursor) {
        while (*cursor == ' ' || *cursor == ',') {
            ++cursor;
        }
        char* end = cursor;
        while (*end && *end != ',') {
            ++end;
        }
        // Has to be noted before the separator is overwritten, or each piece would look like the
        // last one.
        const bool last = *end == '\0';
        *end = '\0';
        // Blank pieces, as in "fl=-30,,fr=30" or after a closing comma, are passed over.
        if (*cursor) {
            ApplyEntry(key, cursor, positions, angles, count);
        }
        if (last) {
            break;
        }
        cursor = end + 1;
    }
    // Selection sort of the panned speakers by angle; the low-frequency channel stays after them, so
    // a moved speaker never trades places with it.
    for (int place = 0; place < pannedCount; ++place) {
        int smallest = place;
        for (int i = place + 1; i < pannedCount; ++i) {
            if (angles[i] < angles[smallest]) {
                smallest = i;
            }
        }
        // Both arrays are swapped together, so index k keeps naming one speaker and its angle.
        std::swap(angles[place], angles[smallest]);
        std::swap(positions[place], positions[smallest]);
    }
}

// Builds the device's mix state in a fixed order: identity matrix and empty table, extra routes,
// speaker order with angles, the configured overrides, and last the panning table, which depends
// on all the angles being final and sorted.
void Device_InitPanning(ALCdevice_struct* device)
{
    const float half = float(std::sqrt(0.5));
    for (int row = 0; row < kChannelPositions; ++row) {
        for (int column = 0; column < kChannelPositions; ++column) {
            device->ChannelMatrix[row][column] = row == column ? 1.0f : 0.0f;
        }
    }
    for (auto& entry : device->PanningTable) {
        std::fill(entry, entry + kChannelPositions, 0.0f);
    }
    const Layout* layout = LayoutFor(device->Format);
    // An unknown format keeps the identity matrix and an all-zero panning table; NumChan,
    // ChannelOrder and DuplicateStereo are not touched.
    if (!layout) {
        return;
    }
    device->DuplicateStereo = layout->Stereodup ? kvalConfigGetBool(nullptr, "stereodup", false) : false;
    for (int i = 0; i < layout->EntryCount; ++i) {
        const MatrixEntry& entry = layout->Entries[i];
        device->ChannelMatrix[entry.From][entry.To] = entry.Half ? half : 1.0f;
    }
    device->NumChan = layout->NumChan;
    float angles[kChannelPositions] = {};
    for (int i = 0; i < layout->SpeakerCount; ++i) {
        device->ChannelOrder[i] = layout->Speakers[i].Position;
        angles[i] = float(double(layout->Speakers[i].Degrees) * std::numbers::pi / 180.0);
    }
    if (layout->LayoutEntries > 0) {
        Device_ApplySpeakerLayout("layout", kvalConfigGetString(nullptr, "layout", ""), device->ChannelOrder, angles,
                                  layout->LayoutEntries, layout->PannedCount);
    }
    if (kvalConfigGetBool(nullptr, "scalemix", false)) {
        ScaleMix(device);
    }
    for (int entry = 0; entry < kPanningEntries; ++entry) {
        FillPanningEntry(device, entry, angles, layout->PannedCount);
    }
    // FillPanningEntry needs ChannelOrder in step with the sorted angles, so this call waits until
    // the table is complete.
    device->SetDefaultChannelOrder();
}
