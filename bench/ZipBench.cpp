// Zip benchmarks: unpacking a 100 MB archive into the save area against libzip's own read loop writing the same files, and zip_save of 100 MB of sources to its event against libzip writing them directly.
#include <benchmark/benchmark.h>

#include "Files/Base/LoadSave.h"
#include "Files/Builtins/KVZipFile.h"
#include "Files/Builtins/ZipExtract.h"
#include "Files/Builtins/ZipSave.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/Script.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Harness/ScratchFolder.h"
#include "Platform/JobManager.h"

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

// The source files of the saves, written once: the entries' bytes as files of the save area.
std::string SourceName(int entry)
{
    return "src\\file" + std::to_string(entry) + ".bin";
}

void WriteSources()
{
    static const bool written = [] {
        AreaSetting area;
        for (int i = 0; i < kEntries; ++i) {
            const std::string bytes = EntryBytes(i);
            LoadSave_WriteSaveFile(SourceName(i).c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        return true;
    }();
    benchmark::DoNotOptimize(written);
}

RValue Text(const std::string& text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text.c_str());
    return value;
}

// One zip of the 100 sources, saved again in every iteration until its event 72 has been delivered.
void BM_ZipSave(benchmark::State& state)
{
    WriteSources();
    AreaSetting area;
    JobManager_Create();
    RValue zip = RValue_MakeUndefined();
    F_ZipCreate(zip, nullptr, nullptr, 0, nullptr);
    KVZipFile* object = KVZipFile_FromValue(&zip);
    GC_AddRoot(object);
    for (int i = 0; i < kEntries; ++i) {
        RValue args[3] = {zip, Text("data/file" + std::to_string(i) + ".bin"), Text(SourceName(i))};
        RValue ignored = RValue_MakeUndefined();
        F_ZipAddFile(ignored, nullptr, nullptr, 3, args);
        RValue_Free(&args[1]);
        RValue_Free(&args[2]);
    }
    RValue args[2] = {zip, Text("ours.zip")};
    for (auto _ : state) {
        RValue id = RValue_MakeUndefined();
        F_ZipSave(id, nullptr, nullptr, 2, args);
        if (id.real < 0) {
            state.SkipWithError("zip_save started nothing");
            break;
        }
        // The frame's two steps that move a save on: main-thread jobs and the asynchronous pass.
        while (object->saving.load()) {
            JobManager_UpdateMainThread(1000);
            AsyncList_ProcessPass();
        }
        AsyncList_ProcessPass();  // delivers event 72
        if (object->status.load() != 0) {
            state.SkipWithError("zip_save failed");
            break;
        }
    }
    RValue_Free(&args[1]);
    GC_RemoveRoot(object);
    GC_CollectAll();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries * kEntryBytes));
}

// libzip reading the same files and writing the archive to disk itself.
void BM_ZipSave_Anchor(benchmark::State& state)
{
    WriteSources();
    const std::string target = Area() / "anchor.zip";
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (int i = 0; i < kEntries; ++i) {
            zip_source_t* source = zip_source_file(archive, (Area() / SourceName(i)).c_str(), 0, -1);
            zip_file_add(archive, ("data/file" + std::to_string(i) + ".bin").c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        if (zip_close(archive) != 0) {
            state.SkipWithError("libzip could not write the archive");
            zip_discard(archive);
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries * kEntryBytes));
}

}  // namespace

BENCHMARK(BM_ZipSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipSave_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipUnzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipUnzip_Anchor)->Unit(benchmark::kMillisecond);
