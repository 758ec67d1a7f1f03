// Benchmarks of the file digests: md5_file and sha1_file of a save-area file against the same digest over the bytes in memory.
#include <benchmark/benchmark.h>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/MD5.h"
#include "Files/Buffer/SHA1.h"
#include "Files/Builtins/DigestBuiltins.h"
#include "Harness/ScratchFolder.h"

#include <string>

namespace {

// The file of both benchmarks.
constexpr size_t kFileBytes = 100u << 20;
constexpr int64_t kMd5 = 0;
constexpr int64_t kSha1 = 1;

ScratchFolder& Area()
{
    static ScratchFolder folder("digest-bench");
    return folder;
}

// The file's bytes, made for each run rather than kept for the program's life (100 MB).
std::string MakeBytes()
{
    std::string b(kFileBytes, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 2654435761u) >> 24);
    return b;
}

// Writes the file to the save area once; the folder keeps it for the program's life.
void EnsureFile()
{
    static const bool written = [] {
        Area().WriteFile("digest.bin", MakeBytes());
        return true;
    }();
    (void)written;
}

void BM_DigestFile(benchmark::State& state)
{
    EnsureFile();
    LoadSave_Reset();
    LoadSave_SetGamePath((Area() / "game.win").c_str());
    LoadSave_SetSavePrefix(Area().Path().c_str());
    for (auto _ : state) {
        const std::string text = state.range(0) == kMd5 ? Kavo_Md5File("digest.bin") : Kavo_Sha1File("digest.bin");
        if (text.empty()) {
            state.SkipWithError("the file was not found");
            break;
        }
        benchmark::DoNotOptimize(text.data());
    }
    LoadSave_Reset();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}

// The same digest over the bytes already in memory, in one step.
void BM_DigestFile_Anchor(benchmark::State& state)
{
    const std::string bytes = MakeBytes();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (auto _ : state) {
        char text[41] = {};
        if (state.range(0) == kMd5) {
            MD5Context context;
            MD5Init(&context);
            MD5Update(&context, data, static_cast<uint32_t>(bytes.size()));
            MD5Final(&context);
            MD5_DigestText(&context, text);
        } else {
            SHA1Context context;
            SHA1Reset(&context);
            SHA1Input(&context, data, static_cast<int32_t>(bytes.size()));
            SHA1Result(&context);
            SHA1_DigestText(&context, text);
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}

}  // namespace

BENCHMARK(BM_DigestFile)->Arg(kMd5)->Arg(kSha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestFile_Anchor)->Arg(kMd5)->Arg(kSha1)->Unit(benchmark::kMillisecond);
