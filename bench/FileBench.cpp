// Benchmarks of the file layer: INI parse and write, handle reads against the C runtime's, and the safe save against a plain write.
#include <benchmark/benchmark.h>

#include "Files/Base/IniFile.h"
#include "Files/Base/LoadSave.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Harness/ScratchFolder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An INI of about a megabyte: 100 sections of 100 keys.
constexpr int kIniSections = 100;
constexpr int kIniKeysPerSection = 100;
// File sizes of the read benchmarks.
constexpr int64_t kOneMegabyte = 1 << 20;
constexpr int64_t kHundredMegabytes = 100 << 20;
// Bytes per block read.
constexpr size_t kBlockBytes = 64 * 1024;
// Bytes of one save.
constexpr uint32_t kSaveBytes = 64 * 1024;

// The folder of every benchmark here, made once.
ScratchFolder& Area()
{
    static ScratchFolder folder("bench");
    return folder;
}

// The folder as the game's bundle and save area while it lives; the file layer's settings are reset after.
class AreaSetting {
public:
    AreaSetting()
    {
        LoadSave_Reset();
        LoadSave_SetGamePath((Area() / "game.win").c_str());
        LoadSave_SetSavePrefix(Area().Path().c_str());
    }
    ~AreaSetting() { LoadSave_Reset(); }
    AreaSetting(const AreaSetting&) = delete;
    AreaSetting& operator=(const AreaSetting&) = delete;
};

const std::string& IniText()
{
    static const std::string text = [] {
        std::string t;
        for (int s = 0; s < kIniSections; ++s) {
            t += "[section" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < kIniKeysPerSection; ++k) {
                t += "key" + std::to_string(k) + "=\"value number " + std::to_string(k) +
                     " with some padding text to make the line longer and a little more\"\r\n";
            }
        }
        return t;
    }();
    return text;
}

void BM_IniParse(benchmark::State& state)
{
    const std::string& text = IniText();
    for (auto _ : state) {
        IniFile ini;
        ini.ParseText(text.data(), text.size());
        benchmark::DoNotOptimize(ini.FirstSection());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The least any parser does: find every line and its equals sign.
void BM_IniParse_Anchor(benchmark::State& state)
{
    const std::string& text = IniText();
    for (auto _ : state) {
        size_t keys = 0;
        for (const char* line = text.c_str(); *line != 0;) {
            const char* end = std::strchr(line, '\n');
            const char* equals = std::strchr(line, '=');
            keys += equals != nullptr && (end == nullptr || equals < end) ? 1 : 0;
            line = end != nullptr ? end + 1 : line + std::strlen(line);
        }
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_IniWrite(benchmark::State& state)
{
    IniFile ini;
    ini.ParseText(IniText().data(), IniText().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.Serialise());
    }
}

// The same bytes copied into a text of the same size.
void BM_IniWrite_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        std::string copy(IniText());
        benchmark::DoNotOptimize(copy.data());
    }
}

const std::string& ReadFile(int64_t size)
{
    static std::string paths[2];
    std::string& path = paths[size == kOneMegabyte ? 0 : 1];
    if (path.empty()) {
        path = Area() / ("read-" + std::to_string(size) + ".bin");
        FILE* file = std::fopen(path.c_str(), "wb");
        std::vector<char> block(kBlockBytes, 'r');
        for (int64_t written = 0; written < size; written += kBlockBytes) {
            std::fwrite(block.data(), 1, block.size(), file);
        }
        std::fclose(file);
    }
    return path;
}

// Range argument 0: file size; 1: 1 reads byte by byte, 0 in blocks.
void BM_FileRead(benchmark::State& state)
{
    AreaSetting setting;
    const std::string& path = ReadFile(state.range(0));
    const bool bytes = state.range(1) != 0;
    std::vector<char> block(kBlockBytes);
    for (auto _ : state) {
        LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("the file layer refused the benchmark's file");
            break;
        }
        int64_t total = 0;
        if (bytes) {
            char c = 0;
            while (LoadSave_fread(&c, 1, 1, file) == 1) {
                total += c;
            }
        } else {
            size_t got = 0;
            while ((got = LoadSave_fread(block.data(), 1, block.size(), file)) > 0) {
                total += static_cast<int64_t>(got);
            }
        }
        LoadSave_fclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_FileRead_Anchor(benchmark::State& state)
{
    const std::string& path = ReadFile(state.range(0));
    const bool bytes = state.range(1) != 0;
    std::vector<char> block(kBlockBytes);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        int64_t total = 0;
        if (bytes) {
            char c = 0;
            while (std::fread(&c, 1, 1, file) == 1) {
                total += c;
            }
        } else {
            size_t got = 0;
            while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
                total += static_cast<int64_t>(got);
            }
        }
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_SaveFile(benchmark::State& state)
{
    AreaSetting setting;
    std::vector<char> bytes(kSaveBytes, 's');
    for (auto _ : state) {
        if (!LoadSave_WriteSaveFile("save.bin", bytes.data(), kSaveBytes)) {
            state.SkipWithError("the save was not written");
            break;
        }
    }
}

// A plain write in place: no temporary, no flush to the disk, no replace.
void BM_SaveFile_Anchor(benchmark::State& state)
{
    const std::string path = Area() / "plain.bin";
    std::vector<char> bytes(kSaveBytes, 's');
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

}  // namespace

BENCHMARK(BM_IniParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniParse_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniWrite_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead)->Args({kOneMegabyte, 1})->Args({kOneMegabyte, 0})->Args({kHundredMegabytes, 0})->Args({kHundredMegabytes, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead_Anchor)->Args({kOneMegabyte, 1})->Args({kOneMegabyte, 0})->Args({kHundredMegabytes, 0})->Args({kHundredMegabytes, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFile_Anchor)->Unit(benchmark::kMicrosecond);
