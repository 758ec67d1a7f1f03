// The mutation runner: each row's corpus damaged input by input from a seed and fed to its reader, watched for crashes, hangs and broken checks.
//
//   mutation_runner [--reader NAME[,NAME...]] [--seed S] [--count N] [--from I] [--time-limit SECONDS]
//                   [--out FOLDER] [--replay FILE] [--findings FOLDER] [--list] [--corpus FOLDER] [--verbose]
//                   [--keep-inputs]
//
// Without --reader every row runs. --replay feeds one saved input to the one reader named;
// --findings replays every saved input under FOLDER/<row>/ first (the findings that were mended);
// --corpus writes each selected row's corpus there (<row>-<k>.bin) and runs nothing.
#include "MutationDamage.h"
#include "MutationWatch.h"

#include "Files/Code/Error/VMError.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/DummyConsole.h"
#include "Platform/MemoryManager.h"
#include "UILayers/FlexPanelNodes.h"
#include "Win32/RunnerHooks.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// The full run's inputs per reader; CI's short form asks for fewer with --count.
constexpr uint64_t kDefaultCount = 100000;
// Generous for a loaded machine: a reader that needs this long for a few kilobytes is stuck.
constexpr double kDefaultSecondsPerInput = 30.0;
// The exit code of a row whose own corpus its reader refuses (the row would try nothing).
constexpr int kMutationCorpusRefused = 4;
// One input in this many is the corpus input itself, undamaged: the readers' good paths stay in the mix.
constexpr uint64_t kUndamagedOdds = 64;

// The readers' own reports of what they refuse, and the script errors they raise, are their clean
// answers: a run of 100,000 damaged inputs keeps them out of its output.
DummyConsole g_quiet;

void SwallowScriptMessage(VMMessageKind, const char*) {}

void Quieten()
{
    ErrorConsole = &g_quiet;
    ReleaseConsole = &g_quiet;
    DebugConsole = &g_quiet;
    VM_SetErrorHandler(&SwallowScriptMessage);
}

struct Options {
    std::vector<std::string> readers;
    uint64_t seed = 1;
    uint64_t count = kDefaultCount;
    uint64_t from = 0;
    double secondsPerInput = kDefaultSecondsPerInput;
    std::string out = "mutation-findings";
    std::string replay;
    std::string findings;
    std::string corpus;
    bool list = false;
    bool verbose = false;
    bool keepInputs = false;
};

// A Unix path (as the scripts pass them) seen from Wine's drive that maps the root.
std::string WindowsPath(const std::string& path)
{
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto takes = [&](const char* name) { return arg == name && value != nullptr && ++i; };
        if (takes("--reader")) {
            for (const char* p = value; *p != '\0';) {
                const char* comma = std::strchr(p, ',');
                options->readers.emplace_back(p, comma != nullptr ? comma : p + std::strlen(p));
                p = comma != nullptr ? comma + 1 : p + std::strlen(p);
            }
        } else if (takes("--seed")) {
            options->seed = std::strtoull(value, nullptr, 10);
        } else if (takes("--count")) {
            options->count = std::strtoull(value, nullptr, 10);
        } else if (takes("--from")) {
            options->from = std::strtoull(value, nullptr, 10);
        } else if (takes("--time-limit")) {
            options->secondsPerInput = std::strtod(value, nullptr);
        } else if (takes("--out")) {
            options->out = WindowsPath(value);
        } else if (takes("--replay")) {
            options->replay = WindowsPath(value);
        } else if (takes("--findings")) {
            options->findings = WindowsPath(value);
        } else if (takes("--corpus")) {
            options->corpus = WindowsPath(value);
        } else if (arg == "--keep-inputs") {
            options->keepInputs = true;
        } else if (arg == "--verbose") {
            options->verbose = true;
        } else if (arg == "--list") {
            options->list = true;
        } else {
            std::fprintf(stderr, "mutation: unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

bool Selected(const Options& options, const MutationRow& row)
{
    if (options.readers.empty()) return true;
    for (const std::string& name : options.readers) {
        if (name == row.name) return true;
    }
    return false;
}

bool ReadFile(const std::string& path, MutationBytes* bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

// One input through the guard and the watch to the reader; whether the reader took it.
bool Feed(const MutationRow& row, MutationGuard& guard, uint64_t seed, uint64_t index, const MutationBytes& bytes)
{
    const bool text = row.shape == MutationShape::Text;
    const uint8_t* placed = guard.Place(bytes, index % 2 == 1, text);
    MutationWatch_Enter(row, seed, index, bytes);
    bool taken = false;
    try {
        taken = row.feed(placed, bytes.size());
    } catch (const std::exception& e) {
        char kind[256];
        std::snprintf(kind, sizeof kind, "exception out of the reader (%s)", e.what());
        MutationWatch_Report(kind);
    } catch (...) {
        MutationWatch_Report("exception out of the reader");
    }
    MutationWatch_Leave();
    return taken;
}

// Every saved input of the row under folder/<row>/ (the mended findings), each once.
uint64_t ReplayFindings(const MutationRow& row, MutationGuard& guard, const std::string& folder)
{
    const std::string pattern = folder + "\\" + row.name + "\\*.bin";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    uint64_t replayed = 0;
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        MutationBytes bytes;
        if (ReadFile(folder + "\\" + row.name + "\\" + found.cFileName, &bytes)) {
            Feed(row, guard, 0, replayed++, bytes);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return replayed;
}

void KeepInput(const std::string& folder, const char* row, uint64_t seed, uint64_t index, const MutationBytes& input)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\" + row + "-" + std::to_string(seed) + "-" + std::to_string(index) + ".input";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), file);
        std::fclose(file);
    }
}

void RunRow(const MutationRow& row, const Options& options)
{
    MutationGuard guard;
    const auto start = std::chrono::steady_clock::now();
    if (row.begin != nullptr) row.begin();
    const std::vector<MutationBytes> corpus = row.corpus();
    uint64_t replayed = 0;
    if (!options.findings.empty()) replayed = ReplayFindings(row, guard, options.findings);
    // Every corpus input must be taken as it is: a row whose good inputs are refused tries nothing.
    uint64_t taken = 0;
    for (size_t k = 0; k < corpus.size(); ++k) {
        if (!Feed(row, guard, options.seed, k, corpus[k])) {
            std::fprintf(stderr, "mutation: %s refuses its corpus input %zu\n", row.name, k);
            std::exit(kMutationCorpusRefused);
        }
    }
    for (uint64_t index = options.from; index < options.from + options.count && !corpus.empty(); ++index) {
        std::mt19937_64 random = Mutation_Generator(options.seed, row.name, index);
        const MutationBytes& good = corpus[random() % corpus.size()];
        const MutationBytes input = random() % kUndamagedOdds == 0 ? good : Mutation_Damage(good, row.shape, &random);
        // --keep-inputs writes each input where findings go, as a finding would be saved (to keep one
        // that was mended before it was saved).
        if (options.keepInputs) KeepInput(options.out, row.name, options.seed, index, input);
        taken += Feed(row, guard, options.seed, index, input) ? 1 : 0;
    }
    if (row.end != nullptr) row.end();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-16s %7llu inputs (%llu taken) from %zu corpus inputs, %llu saved findings replayed, %.1f s\n",
                row.name, static_cast<unsigned long long>(corpus.empty() ? 0 : options.count),
                static_cast<unsigned long long>(taken), corpus.size(), static_cast<unsigned long long>(replayed), seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    MemoryManager::Init();
    // The program's own wiring of the lower tiers, as the test programs start.
    Win32_InstallHooks();
    FlexPanel_Init();
    Runner_MarkMainThread();
    Support_SetMessageBoxesEnabled(false);
    // A broken invariant is a finding: the checks run as in the test programs.
    Support_SetAssertionsActive(true);
    // No dialog may wait for a player when the process faults.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    Options options;
    if (!ParseOptions(argc, argv, &options)) return 2;
    if (options.list) {
        for (const MutationRow& row : Mutation_Rows()) std::printf("%s\n", row.name);
        for (const MutationWaitingRow& row : Mutation_WaitingRows()) std::printf("(waiting) %s: %s\n", row.name, row.waitsFor);
        return 0;
    }
    MutationWatch_Start(options.out, options.secondsPerInput);
    // --verbose keeps the readers' reports (to see why a corpus input is refused).
    if (!options.verbose) Quieten();
    int rows = 0;
    for (const MutationRow& row : Mutation_Rows()) {
        if (!Selected(options, row)) continue;
        ++rows;
        if (!options.corpus.empty()) {
            if (row.begin != nullptr) row.begin();
            const std::vector<MutationBytes> corpus = row.corpus();
            CreateDirectoryA(options.corpus.c_str(), nullptr);
            for (size_t k = 0; k < corpus.size(); ++k) {
                const std::string path = options.corpus + "\\" + row.name + "-" + std::to_string(k) + ".bin";
                if (FILE* file = std::fopen(path.c_str(), "wb")) {
                    std::fwrite(corpus[k].data(), 1, corpus[k].size(), file);
                    std::fclose(file);
                }
            }
            if (row.end != nullptr) row.end();
            continue;
        }
        if (!options.replay.empty()) {
            MutationBytes bytes;
            if (!ReadFile(options.replay, &bytes)) {
                std::fprintf(stderr, "mutation: cannot read %s\n", options.replay.c_str());
                return 2;
            }
            MutationGuard guard;
            if (row.begin != nullptr) row.begin();
            Feed(row, guard, options.seed, 0, bytes);
            if (row.end != nullptr) row.end();
            std::printf("%s: the saved input read back cleanly\n", row.name);
            continue;
        }
        RunRow(row, options);
    }
    if (rows == 0) {
        std::fprintf(stderr, "mutation: no reader matches the selection (--list names them)\n");
        return 2;
    }
    std::printf("mutation: %d readers, no crash, hang or broken check\n", rows);
    for (const MutationWaitingRow& row : Mutation_WaitingRows()) {
        std::printf("  waiting: %s (%s)\n", row.name, row.waitsFor);
    }
    return 0;
}
