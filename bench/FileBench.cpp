// Benchmarks of the file layer and the file built-ins: INI parse and write, handle reads, the safe save, text lines, byte writes and searches against the C runtime's and the system's.
#include <benchmark/benchmark.h>

#include "BenchScript.h"
#include "Files/Base/IniFile.h"
#include "Files/Base/LoadSave.h"
#include "Files/Builtins/FileFamily.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/WideText.h"
#include "Harness/ScratchFolder.h"

#include <windows.h>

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
// Line length (line end included) of the text read line by line: a typical text line.
constexpr int64_t kTextLineBytes = 80;
// Longest line the C runtime's anchor reads in one call; longer lines take several.
constexpr int kAnchorLineBuffer = 4096;
// Bytes written one by one.
constexpr int kWrittenBytes = 1 << 20;
// Files in the searched folder: a large save folder.
constexpr int kSearchFiles = 10000;

// The folder of every benchmark here, made once.
ScratchFolder& Area()
{
    static ScratchFolder folder("bench");
    return folder;
}

// The folder as the game's bundle and save area while it lives; the file layer's settings are reset after.
class AreaSetting {
public:
    AreaSetting() : AreaSetting(Area().Path(), Area().Path()) {}
    // The bundle and the save area in two folders (paths with a trailing separator).
    AreaSetting(const std::string& bundle, const std::string& save)
    {
        LoadSave_Reset();
        LoadSave_SetGamePath((bundle + "game.win").c_str());
        LoadSave_SetSavePrefix(save.c_str());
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

// A text of about 100 MB in lines of lineBytes (CR LF included); a line as long as the file has no end.
const std::string& TextFile(int64_t lineBytes)
{
    static std::string paths[2];
    std::string& path = paths[lineBytes == kTextLineBytes ? 0 : 1];
    if (path.empty()) {
        path = Area() / ("text-" + std::to_string(lineBytes) + ".txt");
        // Whole lines per block, so that the blocks join into whole lines.
        std::string block;
        if (lineBytes < kHundredMegabytes) {
            for (int64_t line = 0; line < static_cast<int64_t>(kBlockBytes) / lineBytes; ++line) {
                for (int64_t at = 0; at < lineBytes - 2; ++at) {
                    block += static_cast<char>('a' + (line + at) % 26);
                }
                block += "\r\n";
            }
        } else {
            for (size_t at = 0; at < kBlockBytes; ++at) {
                block += static_cast<char>('a' + at % 26);
            }
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        for (int64_t written = 0; written < kHundredMegabytes; written += static_cast<int64_t>(block.size())) {
            std::fwrite(block.data(), 1, block.size(), file);
        }
        std::fclose(file);
    }
    return path;
}

// The file built-ins through the registry; false (the benchmark skipped) when one is missing.
struct FileRows {
    const FunctionRecord* rows[8] = {};
    bool Find(benchmark::State& state, std::initializer_list<const char*> names)
    {
        int i = 0;
        for (const char* name : names) {
            rows[i] = BenchScript_Builtin(state, name);
            if (rows[i++] == nullptr) {
                return false;
            }
        }
        return true;
    }
    // Calls row i with count arguments into result.
    void Call(int i, RValue& result, int count, RValue* args) const
    {
        rows[i]->function(result, nullptr, nullptr, count, args);
    }
};

// Range argument: the line length. Each line as a script reads it: file_text_eof, file_text_read_string
// and file_text_readln.
void BM_TextFileReadLines(benchmark::State& state)
{
    AreaSetting setting;
    BenchScriptScope scope;
    File_RegisterBuiltins();
    FileRows file;
    if (!file.Find(state, {"file_text_open_read", "file_text_eof", "file_text_read_string", "file_text_readln",
                           "file_text_close"})) {
        return;
    }
    RValue name = RValue_MakeUndefined();
    RValue_SetString(&name, TextFile(state.range(0)).c_str());
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        file.Call(0, result, 1, &name);
        RValue id = RValue_MakeReal(result.real);
        if (result.real < 0) {
            state.SkipWithError("the text file did not open");
            break;
        }
        int64_t bytes = 0;
        for (file.Call(1, result, 1, &id); result.real == 0; file.Call(1, result, 1, &id)) {
            file.Call(2, result, 1, &id);
            bytes += result.str->Length();
            file.Call(3, result, 1, &id);
            bytes += result.str->Length();
        }
        file.Call(4, result, 1, &id);
        benchmark::DoNotOptimize(bytes);
    }
    RValue_Free(&result);
    RValue_Free(&name);
    state.SetBytesProcessed(state.iterations() * kHundredMegabytes);
}

void BM_TextFileReadLines_Anchor(benchmark::State& state)
{
    const std::string& path = TextFile(state.range(0));
    std::vector<char> line(kAnchorLineBuffer);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        int64_t bytes = 0;
        while (std::fgets(line.data(), kAnchorLineBuffer, file) != nullptr) {
            bytes += static_cast<int64_t>(std::strlen(line.data()));
        }
        std::fclose(file);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * kHundredMegabytes);
}

// A megabyte written byte by byte with file_bin_write_byte, then closed (the safe save).
void BM_BinaryFileWriteBytes(benchmark::State& state)
{
    AreaSetting setting;
    BenchScriptScope scope;
    File_RegisterBuiltins();
    FileRows file;
    if (!file.Find(state, {"file_bin_open", "file_bin_write_byte", "file_bin_close"})) {
        return;
    }
    RValue name = RValue_MakeUndefined();
    RValue_SetString(&name, "bytes.bin");
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        RValue openArgs[2] = {name, RValue_MakeReal(1)};
        file.Call(0, result, 2, openArgs);
        RValue write[2] = {RValue_MakeReal(result.real), RValue_MakeReal(0)};
        for (int i = 0; i < kWrittenBytes; ++i) {
            write[1].real = i & 0xFF;
            file.Call(1, result, 2, write);
        }
        file.Call(2, result, 1, write);
        if (result.real != 1) {
            state.SkipWithError("the bytes were not written");
            break;
        }
    }
    RValue_Free(&name);
    state.SetBytesProcessed(state.iterations() * kWrittenBytes);
}

void BM_BinaryFileWriteBytes_Anchor(benchmark::State& state)
{
    const std::string path = Area() / "bytes-plain.bin";
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < kWrittenBytes; ++i) {
            std::fputc(i & 0xFF, file);
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * kWrittenBytes);
}

// The searched save area (its files made once, by the host's shell under Wine: there each new name
// is first looked for in the whole folder, so making them one by one from here is quadratic).
const std::string& SearchFolder()
{
    static ScratchFolder folder("bench-find");
    static const std::string path = [] {
        const std::string files = folder / "files\\";
        const std::string host = ScratchFolder_HostPath(folder.Path());
        const std::string script = "cd '" + host + "' && mkdir files && cd files && i=0 && while [ $i -lt " +
                                   std::to_string(kSearchFiles) + " ]; do : > file-$i.dat; i=$((i+1)); done && " +
                                   "mkdir ../made";
        if (host.empty() || !ScratchFolder_RunHostShell(script, folder / "made")) {
            CreateDirectoryA(files.c_str(), nullptr);
            for (int i = 0; i < kSearchFiles; ++i) {
                folder.WriteFile("files\\file-" + std::to_string(i) + ".dat", "");
            }
        }
        return files;
    }();
    return path;
}

const ScratchFolder& EmptyFolder()
{
    static ScratchFolder folder("bench-empty");
    return folder;
}

// Every name of the save area through file_find_first and file_find_next (the empty bundle searched too).
void BM_FileFind(benchmark::State& state)
{
    AreaSetting setting(EmptyFolder().Path(), SearchFolder());
    BenchScriptScope scope;
    File_RegisterBuiltins();
    FileRows file;
    if (!file.Find(state, {"file_find_first", "file_find_next", "file_find_close"})) {
        return;
    }
    RValue mask = RValue_MakeUndefined();
    RValue_SetString(&mask, "*");
    RValue result = RValue_MakeUndefined();
    RValue first[2] = {mask, RValue_MakeReal(0)};
    for (auto _ : state) {
        int64_t names = 0;
        for (file.Call(0, result, 2, first); result.str->Length() > 0; file.Call(1, result, 0, nullptr)) {
            ++names;
        }
        file.Call(2, result, 0, nullptr);
        if (names != kSearchFiles) {
            state.SkipWithError("the search missed files");
            break;
        }
    }
    RValue_Free(&result);
    RValue_Free(&mask);
    state.SetItemsProcessed(state.iterations() * kSearchFiles);
}

// The system's search of the same folder, each name kept as UTF-8.
void BM_FileFind_Anchor(benchmark::State& state)
{
    const std::wstring pattern = WideText_FromUTF8((SearchFolder() + "*").c_str());
    for (auto _ : state) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        do {
            names.push_back(WideText_ToUTF8(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations() * kSearchFiles);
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
BENCHMARK(BM_TextFileReadLines)->Arg(kTextLineBytes)->Arg(kHundredMegabytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFileReadLines_Anchor)->Arg(kTextLineBytes)->Arg(kHundredMegabytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryFileWriteBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryFileWriteBytes_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileFind_Anchor)->Unit(benchmark::kMillisecond);
