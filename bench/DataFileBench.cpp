// Benchmark of loading a generated 50 MB data.win (pre-scan and main pass) against only reading it into memory.
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Base/LoadSave.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/GameFile.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <string>

namespace {

// Size of the generated file's texture data and its code entries: a 50 MB game, most of it page
// images as in real games, with enough byte code that binding its names shows.
constexpr size_t TEXTURE_BYTES = 44u * 1024 * 1024;
constexpr uint32_t TEXTURE_PAGES = 22;
constexpr int CODE_ENTRIES = 20000;
constexpr int VARIABLE_NAMES = 2000;

std::string TempFile()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring wide = std::wstring(folder) + L"tandrel_bench_data.win";
    std::string path(wide.begin(), wide.end());
    return path;
}

const std::string& BenchFile()
{
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    DataFileWriter writer;
    DataFileHeader header;
    writer.AddHeader(header);
    std::vector<DataFileCode> code;
    for (int i = 0; i < CODE_ENTRIES; ++i) {
        std::string text;
        for (int k = 0; k < 4; ++k) {
            std::string name = "v";
            name.append(std::to_string((i * 7 + k) % VARIABLE_NAMES));
            text.append("push.v self @").append(name).append("\npop.v.v self @").append(name).append("\n");
        }
        text.append("call.i @debug_get_callstack 0\nret.v\n");
        std::string entry = "tdl_Script_";
        entry.append(std::to_string(i));
        code.push_back(Asm_DataFileCode(entry.c_str(), text));
    }
    writer.SetCode(std::move(code), true);
    writer.AddCode();
    writer.AddVariables(0, VARIABLE_NAMES, 0);
    writer.AddFunctions();
    std::vector<DataFilePage> pages(TEXTURE_PAGES);
    for (DataFilePage& page : pages) {
        page.width = page.height = 2048;
        page.data.assign(TEXTURE_BYTES / TEXTURE_PAGES, 0x5A);
    }
    std::vector<DataFileTPageEntry> entries(4000);
    for (size_t k = 0; k < entries.size(); ++k) {
        entries[k].values[10] = static_cast<int16_t>(k % TEXTURE_PAGES);
    }
    writer.AddTexturePageEntries(entries);
    writer.AddTextures(pages);
    path = TempFile();
    DataFile_Save(writer.Finish(), path);
    return path;
}

// Loads the image as the start-up does; the caller unloads it.
bool Load(const std::string& path)
{
    uint32_t size = 0;
    void* image = LoadSave_ReadBundleFile(path.c_str(), &size);
    if (image == nullptr) {
        return false;
    }
    GameFile_SetImage(static_cast<const uint8_t*>(image), size, true);
    return GameFile_PreLoad(static_cast<const uint8_t*>(image), size) &&
           GameFile_LoadChunks(static_cast<const uint8_t*>(image), size);
}

void Unload()
{
    Code_FreeList();
    GameFile_Unload();
}

// The file as the game's path and the collector without its thread (the loader makes the global
// scope, which would start it) while it lives; both as they were after.
class LoadSetting {
public:
    explicit LoadSetting(const std::string& path) : m_threaded(GC_GetState().threaded)
    {
        LoadSave_SetGamePath(path.c_str());
        GC_GetState().threaded = false;
        VM_Init();
    }
    ~LoadSetting()
    {
        GC_GetState().threaded = m_threaded;
        LoadSave_Reset();
    }
    LoadSetting(const LoadSetting&) = delete;
    LoadSetting& operator=(const LoadSetting&) = delete;

private:
    bool m_threaded;
};

void BM_DataFileLoad_Anchor(benchmark::State& state)
{
    const std::string& path = BenchFile();
    LoadSetting setting(path);
    for (auto _ : state) {
        uint32_t size = 0;
        void* image = LoadSave_ReadBundleFile(path.c_str(), &size);
        if (image == nullptr) {
            state.SkipWithError("the generated file was not read");
            break;
        }
        benchmark::DoNotOptimize(image);
        MEMORY_FREE(image);
    }
}
BENCHMARK(BM_DataFileLoad_Anchor)->Unit(benchmark::kMillisecond);

void BM_DataFileLoad(benchmark::State& state)
{
    const std::string& path = BenchFile();
    BenchScriptScope scope;
    LoadSetting setting(path);
    // Each run of the program registers the built-ins before its game loads.
    Function_FreeAll();
    InitTDLFunctions();
    for (auto _ : state) {
        if (!Load(path)) {
            state.SkipWithError("the generated file did not load");
        }
        Unload();
    }
}
BENCHMARK(BM_DataFileLoad)->Unit(benchmark::kMillisecond);

}  // namespace
