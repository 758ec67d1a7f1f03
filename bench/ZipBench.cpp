// Benchmark of unpacking a 100 MB archive into the save area against libzip's own read loop writing the same files.
#include <benchmark/benchmark.h>

#include "Files/Base/LoadSave.h"
#include "Files/Builtins/ZipExtract.h"
#include "Harness/ScratchFolder.h"

#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// 100 entries of one megabyte: 100 MB unpacked.
constexpr int kEntries = 100;
constexpr size_t kEntryBytes = 1 << 20;
// Bytes of one anchor read.
constexpr zip_uint64_t kReadBytes = 64 * 1024;

ScratchFolder& Area()
{
    static ScratchFolder folder("zipbench");
    return folder;
}

// Text-like bytes: deflate shrinks them to roughly a third, as game data files often do.
std::string EntryBytes(int entry)
{
    std::string bytes(kEntryBytes, ' ');
    uint32_t state = 2463534242u + static_cast<uint32_t>(entry);
    for (size_t i = 0; i < bytes.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>('a' + state % 12);
    }
    return bytes;
}

// The archive, written once.
const std::string& Archive()
{
    static const std::string path = [] {
        const std::string archivePath = Area() / "big.zip";
        int error = 0;
        zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        std::vector<std::string> contents;
        contents.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            contents.push_back(EntryBytes(i));
            zip_source_t* source = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
            zip_file_add(archive, ("data/file" + std::to_string(i) + ".bin").c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        zip_close(archive);
        return archivePath;
    }();
    return path;
}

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

void BM_ZipUnzip(benchmark::State& state)
{
    const std::string& archive = Archive();
    AreaSetting area;
    const std::string destination = Area().Path() + "ours";
    for (auto _ : state) {
        benchmark::DoNotOptimize(Command_ZipUnzip(archive.c_str(), destination.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries * kEntryBytes));
}

// libzip's own loop: open the file, read every entry in blocks into one reused block, and write it
// through the same file layer (whose safe replace is not unzipping work).
void BM_ZipUnzip_Anchor(benchmark::State& state)
{
    const std::string& archivePath = Archive();
    AreaSetting area;
    const std::string destination = Area().Path() + "anchor/";
    std::vector<uint8_t> data(kEntryBytes);
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
            data.resize(stat.size);
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            zip_uint64_t read = 0;
            while (read < stat.size) {
                const zip_int64_t got = zip_fread(file, data.data() + read, std::min(kReadBytes, stat.size - read));
                if (got <= 0) break;
                read += static_cast<zip_uint64_t>(got);
            }
            zip_fclose(file);
            LoadSave_WriteSaveFile((destination + stat.name).c_str(), data.data(), static_cast<uint32_t>(read));
        }
        zip_discard(archive);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries * kEntryBytes));
}

}  // namespace

BENCHMARK(BM_ZipUnzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipUnzip_Anchor)->Unit(benchmark::kMillisecond);
