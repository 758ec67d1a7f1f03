// The mutator: seeded damage of bytes, texts and chunked containers.
#include "MutationDamage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The byte values a set writes: the ends of the signed and unsigned ranges.
constexpr uint8_t kExtremeBytes[] = {0x00, 0xFF, 0x7F, 0x80};
// The 32-bit values a length or count is set to (the input's own size is added at run time).
constexpr uint32_t kExtremeWords[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFu, 0x10000u, 0x7FFFFFF0u};
constexpr uint16_t kExtremeHalves[] = {0u, 0xFFFFu, 0x7FFFu, 0x8000u, 1u};
// Inserted runs are short, with now and then a long one (a text past a fixed buffer, say).
constexpr size_t kShortRun = 64;
constexpr size_t kLongRun = 4096;
// One input in this many gets a long run.
constexpr uint64_t kLongRunOdds = 16;
// Most damaged containers get their outer length and checksums mended, so that the damage passes
// the first check; the rest keep them wrong, so that the check itself is tried.
constexpr uint64_t kMendOdds = 4;
// Bytes of a FORM and a RIFF header, and of a PNG signature.
constexpr size_t kFormHeader = 8;
constexpr size_t kRiffHeader = 12;
constexpr size_t kPngSignature = 8;
// An Ogg page header before its segment table, and where in it the checksum and the segment count lie.
constexpr size_t kOggHeader = 27;
constexpr size_t kOggChecksum = 22;
constexpr size_t kOggSegments = 26;

struct Span {
    size_t at;
    size_t length;
};

uint64_t Draw(std::mt19937_64* random, uint64_t bound)
{
    return bound == 0 ? 0 : (*random)() % bound;
}

uint32_t ReadU32(const MutationBytes& d, size_t at, bool bigEndian)
{
    if (at + 4 > d.size()) return 0;
    return bigEndian ? (uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3])
                     : (uint32_t{d[at + 3]} << 24 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 1]} << 8 | d[at]);
}

void WriteU32(MutationBytes& d, size_t at, uint32_t value, bool bigEndian)
{
    if (at + 4 > d.size()) return;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shift);
    }
}

// The chunks of a container as spans of whole chunks (header included), in file order; empty when
// the shape has none or the bytes no longer parse.
// Ogg pages: "OggS", the header, the segment table and the segments it counts.
std::vector<Span> OggPages(const MutationBytes& d)
{
    std::vector<Span> spans;
    size_t at = 0;
    while (at + kOggHeader <= d.size() && std::memcmp(d.data() + at, "OggS", 4) == 0) {
        const size_t segments = d[at + kOggSegments];
        if (at + kOggHeader + segments > d.size()) break;
        size_t whole = kOggHeader + segments;
        for (size_t s = 0; s < segments; ++s) whole += d[at + kOggHeader + s];
        if (at + whole > d.size()) break;
        spans.push_back({at, whole});
        at += whole;
    }
    return spans;
}

std::vector<Span> Chunks(const MutationBytes& d, MutationShape shape)
{
    if (shape == MutationShape::OggPages) return OggPages(d);
    std::vector<Span> spans;
    size_t at = 0;
    size_t header = 8;
    size_t trailer = 0;
    bool bigEndian = false;
    if (shape == MutationShape::FormChunks) {
        at = kFormHeader;
    } else if (shape == MutationShape::RiffChunks) {
        at = kRiffHeader;
    } else if (shape == MutationShape::PngChunks) {
        at = kPngSignature;
        trailer = 4;
        bigEndian = true;
    } else {
        return spans;
    }
    while (at + header <= d.size()) {
        const size_t length = bigEndian ? ReadU32(d, at, true) : ReadU32(d, at + 4, false);
        size_t whole = header + length + trailer;
        if (shape == MutationShape::RiffChunks) whole += length & 1;
        if (length > d.size() || at + whole > d.size()) break;
        spans.push_back({at, whole});
        at += whole;
    }
    return spans;
}

// Random spans for shapes without chunks: a run of up to a quarter of the input.
Span RandomSpan(const MutationBytes& d, std::mt19937_64* random)
{
    const size_t length = 1 + Draw(random, d.size() / 4 + 1);
    const size_t at = Draw(random, d.size() - std::min(length, d.size()) + 1);
    return {at, std::min(length, d.size() - at)};
}

void CutChunk(MutationBytes& d, const std::vector<Span>& chunks, std::mt19937_64* random)
{
    const Span s = chunks.empty() ? RandomSpan(d, random) : chunks[Draw(random, chunks.size())];
    d.erase(d.begin() + static_cast<std::ptrdiff_t>(s.at), d.begin() + static_cast<std::ptrdiff_t>(s.at + s.length));
}

void DuplicateChunk(MutationBytes& d, const std::vector<Span>& chunks, std::mt19937_64* random)
{
    const Span s = chunks.empty() ? RandomSpan(d, random) : chunks[Draw(random, chunks.size())];
    const MutationBytes copy(d.begin() + static_cast<std::ptrdiff_t>(s.at),
                             d.begin() + static_cast<std::ptrdiff_t>(s.at + s.length));
    // A chunk lands at a chunk boundary (its own end), a random span anywhere.
    const size_t to = chunks.empty() ? Draw(random, d.size() + 1) : s.at + s.length;
    d.insert(d.begin() + static_cast<std::ptrdiff_t>(to), copy.begin(), copy.end());
}

void SwapChunks(MutationBytes& d, const std::vector<Span>& chunks, std::mt19937_64* random)
{
    if (chunks.size() < 2) {
        // Two random runs of one length trade places.
        const size_t length = 1 + Draw(random, std::max<size_t>(d.size() / 8, 1));
        if (d.size() < 2 * length) return;
        const size_t a = Draw(random, d.size() - 2 * length + 1);
        const size_t b = a + length + Draw(random, d.size() - a - 2 * length + 1);
        std::swap_ranges(d.begin() + static_cast<std::ptrdiff_t>(a), d.begin() + static_cast<std::ptrdiff_t>(a + length),
                         d.begin() + static_cast<std::ptrdiff_t>(b));
        return;
    }
    size_t i = Draw(random, chunks.size());
    size_t j = Draw(random, chunks.size() - 1);
    if (j >= i) ++j;
    if (i > j) std::swap(i, j);
    const Span a = chunks[i];
    const Span b = chunks[j];
    MutationBytes out(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(a.at));
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(b.at), d.begin() + static_cast<std::ptrdiff_t>(b.at + b.length));
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(a.at + a.length), d.begin() + static_cast<std::ptrdiff_t>(b.at));
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(a.at), d.begin() + static_cast<std::ptrdiff_t>(a.at + a.length));
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(b.at + b.length), d.end());
    d.swap(out);
}

// A chunk's length field, or a random word, set to an extreme.
void ExtremeLength(MutationBytes& d, const std::vector<Span>& chunks, MutationShape shape, std::mt19937_64* random)
{
    const bool bigEndian = shape == MutationShape::PngChunks;
    uint32_t value = kExtremeWords[Draw(random, std::size(kExtremeWords))];
    if (Draw(random, 4) == 0) value = static_cast<uint32_t>(d.size() + Draw(random, 3));
    if (!chunks.empty() && Draw(random, 2) == 0) {
        const Span s = chunks[Draw(random, chunks.size())];
        WriteU32(d, bigEndian ? s.at : s.at + 4, value, bigEndian);
        return;
    }
    if (d.size() < 4) return;
    size_t at = Draw(random, d.size() - 3);
    if (Draw(random, 2) == 0) at &= ~size_t{3};
    WriteU32(d, at, value, bigEndian);
}

void ExtremeHalf(MutationBytes& d, std::mt19937_64* random)
{
    if (d.size() < 2) return;
    size_t at = Draw(random, d.size() - 1);
    if (Draw(random, 2) == 0) at &= ~size_t{1};
    const uint16_t value = kExtremeHalves[Draw(random, std::size(kExtremeHalves))];
    d[at] = static_cast<uint8_t>(value);
    d[at + 1] = static_cast<uint8_t>(value >> 8);
}

void FlipBits(MutationBytes& d, std::mt19937_64* random)
{
    const uint64_t flips = 1 + Draw(random, 8);
    for (uint64_t i = 0; i < flips && !d.empty(); ++i) {
        d[Draw(random, d.size())] ^= static_cast<uint8_t>(1u << Draw(random, 8));
    }
}

void SetBytes(MutationBytes& d, std::mt19937_64* random)
{
    const uint64_t sets = 1 + Draw(random, 4);
    for (uint64_t i = 0; i < sets && !d.empty(); ++i) {
        d[Draw(random, d.size())] = kExtremeBytes[Draw(random, std::size(kExtremeBytes))];
    }
}

void InsertRun(MutationBytes& d, std::mt19937_64* random)
{
    const size_t length = 1 + Draw(random, Draw(random, kLongRunOdds) == 0 ? kLongRun : kShortRun);
    const size_t at = Draw(random, d.size() + 1);
    MutationBytes run(length);
    const bool repeated = Draw(random, 2) == 0;
    const uint8_t fill = d.empty() ? kExtremeBytes[Draw(random, std::size(kExtremeBytes))] : d[Draw(random, d.size())];
    for (uint8_t& b : run) b = repeated ? fill : static_cast<uint8_t>((*random)());
    d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
}

void DeleteRun(MutationBytes& d, std::mt19937_64* random)
{
    if (d.empty()) return;
    const size_t at = Draw(random, d.size());
    const size_t length = 1 + Draw(random, std::min(kShortRun, d.size() - at));
    d.erase(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(std::min(d.size(), at + length)));
}

void CutEnd(MutationBytes& d, std::mt19937_64* random)
{
    d.resize(Draw(random, d.size() + 1));
}

// The outer length of a FORM or RIFF made to match the bytes again.
void MendOuterLength(MutationBytes& d, MutationShape shape)
{
    if ((shape == MutationShape::FormChunks || shape == MutationShape::RiffChunks) && d.size() >= kFormHeader) {
        WriteU32(d, 4, static_cast<uint32_t>(d.size() - kFormHeader), false);
    }
}

uint32_t Crc32(const uint8_t* data, size_t length)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Ogg's checksum: CRC-32 of the generator 0x04C11DB7, most significant bit first, from 0, over the
// page with its checksum field zeroed.
uint32_t OggCrc(const uint8_t* data, size_t length)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
            table[n] = c;
        }
        made = true;
    }
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

void MendOggChecksums(MutationBytes& d)
{
    for (const Span& s : OggPages(d)) {
        WriteU32(d, s.at + kOggChecksum, 0, false);
        WriteU32(d, s.at + kOggChecksum, OggCrc(d.data() + s.at, s.length), false);
    }
}

// Every PNG chunk that still parses gets its checksum over its type and data again.
void MendPngChecksums(MutationBytes& d)
{
    for (const Span& s : Chunks(d, MutationShape::PngChunks)) {
        const size_t body = s.length - 12;
        WriteU32(d, s.at + 8 + body, Crc32(d.data() + s.at + 4, body + 4), true);
    }
}

}  // namespace

MutationBytes Mutation_Damage(const MutationBytes& good, MutationShape shape, std::mt19937_64* random)
{
    MutationBytes d = good;
    const uint64_t steps = 1 + Draw(random, 3);
    for (uint64_t step = 0; step < steps; ++step) {
        const std::vector<Span> chunks = Chunks(d, shape);
        switch (Draw(random, 11)) {
        case 0: FlipBits(d, random); break;
        case 1: SetBytes(d, random); break;
        case 2: InsertRun(d, random); break;
        case 3: DeleteRun(d, random); break;
        case 4:
        case 5: ExtremeLength(d, chunks, shape, random); break;
        case 6: ExtremeHalf(d, random); break;
        case 7: CutChunk(d, chunks, random); break;
        case 8: DuplicateChunk(d, chunks, random); break;
        case 9: SwapChunks(d, chunks, random); break;
        default: CutEnd(d, random); break;
        }
    }
    if (Draw(random, kMendOdds) != 0) {
        MendOuterLength(d, shape);
        if (shape == MutationShape::PngChunks) MendPngChecksums(d);
        if (shape == MutationShape::OggPages) MendOggChecksums(d);
    }
    return d;
}

std::mt19937_64 Mutation_Generator(uint64_t seed, const char* row, uint64_t index)
{
    // FNV-1a of the row's name, mixed with the seed and the index (splitmix64's finaliser).
    uint64_t h = 14695981039346656037ull;
    for (const char* p = row; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
    uint64_t z = h ^ (seed * 0x9E3779B97F4A7C15ull) ^ (index + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::mt19937_64(z ^ (z >> 31));
}
