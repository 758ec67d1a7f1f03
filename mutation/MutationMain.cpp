// The mutation runner: each row's corpus damaged input by input from a seed and fed to its reader, watched for crashes, hangs and broken checks.
//
//   mutation_runner [--reader NAME[,NAME...] | --order NAME[,NAME...]] [--shuffle S] [--order-check K]
//                   [--seed S] [--second-seed S|none] [--count N] [--from I] [--time-limit SECONDS] [--memory-limit MB]
//                   [--out FOLDER] [--replay FILE] [--findings FOLDER] [--list] [--corpus FOLDER] [--verbose]
//                   [--keep-inputs] [--font-folder FOLDER] [--heap-check]
//
// Without --reader every row runs, in the table's order; --order runs the rows named in that order,
// --shuffle in an order shuffled by S. Every input count runs with the seed and then with a second
// seed (from --second-seed, else TANDREL_MUTATION_SECOND_SEED, else today's date), except for --from
// and --replay, which make chosen inputs again. --order-check K runs the rows in the table's order
// and in K shuffled ones, each in processes of their own, and compares what each order found.
// --replay feeds one saved input to the one reader named; --findings replays every saved input under
// FOLDER/<row>/ first (the findings that were mended); --corpus writes each selected row's corpus
// there (<row>-<k>.bin) and runs nothing. --font-folder is where the font packages' files are
// (/usr/share/fonts unless given). --heap-check validates the process's heaps after every input.
#include "MutationDamage.h"
#include "MutationOrder.h"
#include "MutationReaders.h"
#include "MutationReset.h"
#include "MutationWatch.h"

#include "Files/Code/Error/VMError.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_MessageBox.h"
#include "Harness/MemoryInUse.h"
#include "Platform/DummyConsole.h"
#include "Platform/MemoryManager.h"
#include "UILayers/FlexPanelNodes.h"
#include "Win32/RunnerHooks.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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
// Memory the runner may have in use: room for what the rows' inputs legitimately ask for (the built-in
// row keeps up to 2 GB of scene state, and a script's buffer of 2 GB on top), and well below the
// shared machine's 24 GB, which a runaway reader would exhaust.
constexpr uint64_t kDefaultMemoryLimitMB = 8192;
// The exit code of a row whose own corpus its reader refuses (the row would try nothing).
constexpr int kMutationCorpusRefused = 4;
// One input in this many is the corpus input itself, undamaged: the readers' good paths stay in the mix.
constexpr uint64_t kUndamagedOdds = 64;
// How much more memory a row may have in use after its inputs and its end step than after its corpus:
// far more than the readers' own caches keep (under a megabyte), far less than what the built-in row's
// 2,000 inputs of CI's short form held in garbage when the runner never collected it (over 40 MB).
constexpr uint64_t kMostGrowthBytes = uint64_t{16} << 20;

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

// The environment variable the scripts set to a seed from the commit being tested, and the one
// that names where it came from.
constexpr const char* kSecondSeedVariable = "TANDREL_MUTATION_SECOND_SEED";
constexpr const char* kSecondSeedSourceVariable = "TANDREL_MUTATION_SECOND_SEED_FROM";

struct Options {
    std::vector<std::string> readers;
    std::vector<std::string> order;
    bool shuffled = false;
    uint64_t shuffleSeed = 0;
    uint32_t orderCheck = 0;
    std::string foundList;
    uint64_t seed = 1;
    std::string secondSeed;  // a number, "none", or empty for the default
    bool fromGiven = false;
    uint64_t count = kDefaultCount;
    uint64_t from = 0;
    double secondsPerInput = kDefaultSecondsPerInput;
    uint64_t memoryLimitMB = kDefaultMemoryLimitMB;
    std::string out = "mutation-findings";
    std::string replay;
    std::string findings;
    std::string corpus;
    bool list = false;
    bool verbose = false;
    bool keepInputs = false;
    bool heapCheck = false;
};

// The heaps a write through a stale pointer damages are the process's: checked after every input
// with --heap-check, so the input that damaged one is the finding (not a later one that frees there).
constexpr DWORD kMostHeaps = 256;
bool g_heapCheck = false;

bool HeapsIntact()
{
    HANDLE heaps[kMostHeaps];
    const DWORD count = std::min<DWORD>(GetProcessHeaps(kMostHeaps, heaps), kMostHeaps);
    for (DWORD i = 0; i < count; ++i) {
        if (!HeapValidate(heaps[i], 0, nullptr)) return false;
    }
    return true;
}

// A Unix path (as the scripts pass them) seen from Wine's drive that maps the root.
std::string WindowsPath(const std::string& path)
{
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

void SplitNames(const char* list, std::vector<std::string>* names)
{
    for (const char* p = list; *p != '\0';) {
        const char* comma = std::strchr(p, ',');
        names->emplace_back(p, comma != nullptr ? comma : p + std::strlen(p));
        p = comma != nullptr ? comma + 1 : p + std::strlen(p);
    }
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto takes = [&](const char* name) { return arg == name && value != nullptr && ++i; };
        if (takes("--reader")) {
            SplitNames(value, &options->readers);
        } else if (takes("--order")) {
            SplitNames(value, &options->order);
        } else if (takes("--shuffle")) {
            options->shuffled = true;
            options->shuffleSeed = std::strtoull(value, nullptr, 10);
        } else if (takes("--order-check")) {
            options->orderCheck = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (takes("--found-list")) {
            options->foundList = WindowsPath(value);
        } else if (takes("--seed")) {
            options->seed = std::strtoull(value, nullptr, 10);
        } else if (takes("--second-seed")) {
            options->secondSeed = value;
        } else if (takes("--count")) {
            options->count = std::strtoull(value, nullptr, 10);
        } else if (takes("--from")) {
            options->from = std::strtoull(value, nullptr, 10);
            options->fromGiven = true;
        } else if (takes("--time-limit")) {
            options->secondsPerInput = std::strtod(value, nullptr);
        } else if (takes("--memory-limit")) {
            options->memoryLimitMB = std::strtoull(value, nullptr, 10);
        } else if (takes("--out")) {
            options->out = WindowsPath(value);
        } else if (takes("--replay")) {
            options->replay = WindowsPath(value);
        } else if (takes("--findings")) {
            options->findings = WindowsPath(value);
        } else if (takes("--font-folder")) {
            MutationFonts_SetFolder(WindowsPath(value));
        } else if (takes("--corpus")) {
            options->corpus = WindowsPath(value);
        } else if (arg == "--heap-check") {
            options->heapCheck = true;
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
    // What the reader let go of is freed before the next input, as a game's frame frees it: garbage
    // does not pile up over a row's inputs, and the collector walks whatever the reader left in the
    // objects still alive.
    GC_CollectAll();
    if (g_heapCheck && !HeapsIntact()) MutationWatch_Report("damaged heap (a write through a stale pointer?)");
    MutationWatch_Leave();
    return taken;
}

// Every saved input of the row under folder/<row>/ (the mended findings), each once, in the order of
// their names: an input that needs another one before it is named to come after it.
uint64_t ReplayFindings(const MutationRow& row, MutationGuard& guard, const std::string& folder)
{
    const std::string pattern = folder + "\\" + row.name + "\\*.bin";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> names;
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    uint64_t replayed = 0;
    for (const std::string& name : names) {
        MutationBytes bytes;
        if (ReadFile(folder + "\\" + row.name + "\\" + name, &bytes)) {
            Feed(row, guard, 0, replayed++, bytes);
        }
    }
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

// The seeds every count of inputs runs with: the given one, then the second unless chosen inputs are
// made again or it is switched off. Prints where the second came from.
std::vector<uint64_t> RunSeeds(const Options& options, bool print)
{
    std::vector<uint64_t> seeds = {options.seed};
    if (options.fromGiven || !options.replay.empty() || options.secondSeed == "none") return seeds;
    uint64_t second = 0;
    std::string source;
    const char* fromEnvironment = std::getenv(kSecondSeedVariable);
    if (!options.secondSeed.empty()) {
        second = std::strtoull(options.secondSeed.c_str(), nullptr, 10);
        source = "--second-seed";
    } else if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        second = std::strtoull(fromEnvironment, nullptr, 10);
        const char* named = std::getenv(kSecondSeedSourceVariable);
        source = named != nullptr && *named != '\0' ? named : kSecondSeedVariable;
    } else {
        // Today's date as yyyymmdd (UTC): a new seed every day.
        const std::time_t now = std::time(nullptr);
        const std::tm* day = std::gmtime(&now);
        second = static_cast<uint64_t>((day->tm_year + 1900) * 10000 + (day->tm_mon + 1) * 100 + day->tm_mday);
        source = "today's date";
    }
    if (second == options.seed) return seeds;
    seeds.push_back(second);
    if (print) {
        std::printf("mutation: seeds %llu and %llu (the second from %s), %llu inputs per reader and seed\n",
                    static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(second),
                    source.c_str(), static_cast<unsigned long long>(options.count));
        std::fflush(stdout);
    }
    return seeds;
}

// The options that make a run's inputs again, for the command a finding prints.
std::string InputOptions(const Options& options, const std::vector<uint64_t>& seeds)
{
    std::string text = " --seed " + std::to_string(options.seed);
    text += seeds.size() > 1 ? " --second-seed " + std::to_string(seeds[1]) : std::string(" --second-seed none");
    return text + " --count " + std::to_string(options.count) + (options.fromGiven ? " --from " + std::to_string(options.from) : "");
}

void RunRow(const MutationRow& row, const Options& options, const std::vector<uint64_t>& seeds)
{
    MutationGuard guard;
    const auto start = std::chrono::steady_clock::now();
    Mutation_ResetProcessState();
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
    const uint64_t inUseAfterCorpus = MemoryInUse();
    for (uint64_t seed : seeds) {
        for (uint64_t index = options.from; index < options.from + options.count && !corpus.empty(); ++index) {
            std::mt19937_64 random = Mutation_Generator(seed, row.name, index);
            const MutationBytes& good = corpus[random() % corpus.size()];
            const MutationBytes input = random() % kUndamagedOdds == 0 ? good : Mutation_Damage(good, row.shape, &random);
            // --keep-inputs writes each input where findings go, as a finding would be saved (to keep one
            // that was mended before it was saved).
            if (options.keepInputs) KeepInput(options.out, row.name, seed, index, input);
            taken += Feed(row, guard, seed, index, input) ? 1 : 0;
        }
    }
    if (row.end != nullptr) row.end();
    // Memory that grows with the inputs is a leak or a cache without bound.
    const uint64_t inUse = MemoryInUse();
    if (inUse > inUseAfterCorpus + kMostGrowthBytes) {
        std::fprintf(stderr, "mutation: %s had %llu MB more memory in use after its inputs than after its corpus\n",
                     row.name, static_cast<unsigned long long>((inUse - inUseAfterCorpus) >> 20));
        std::exit(kMutationFindingExit);
    }
    Mutation_ResetProcessState();
    // A fresh program has no instances: an entry left in the id table names one a row deleted (or
    // lost), and the next row's lookups would hand it out.
    if (InstanceIdTable_Count() != 0) {
        std::fprintf(stderr, "mutation: %s left %d entries in the instance id table, which a fresh program has none of\n",
                     row.name, InstanceIdTable_Count());
        std::exit(kMutationFindingExit);
    }
    MutationWatch_NoteTaken(row.name, taken);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-16s %7llu inputs (%llu taken) from %zu corpus inputs, %llu saved findings replayed, %.1f s\n",
                row.name, static_cast<unsigned long long>(corpus.empty() ? 0 : options.count * seeds.size()),
                static_cast<unsigned long long>(taken), corpus.size(), static_cast<unsigned long long>(replayed), seconds);
    std::fflush(stdout);
}

// The rows this run covers, in the order it runs them; false when a name is unknown.
bool RunRows(const Options& options, std::vector<const MutationRow*>* rows)
{
    if (!options.order.empty()) {
        if (!Mutation_RowsByName(options.order, rows)) return false;
    } else {
        for (const MutationRow& row : Mutation_Rows()) {
            if (Selected(options, row)) rows->push_back(&row);
        }
    }
    if (options.shuffled) {
        Mutation_Shuffle(options.shuffleSeed, rows);
        std::printf("mutation: rows in the order of --shuffle %llu: %s\n",
                    static_cast<unsigned long long>(options.shuffleSeed), Mutation_JoinNames(*rows).c_str());
    }
    return true;
}

void WriteCorpus(const MutationRow& row, const std::string& folder)
{
    if (row.begin != nullptr) row.begin();
    const std::vector<MutationBytes> corpus = row.corpus();
    CreateDirectoryA(folder.c_str(), nullptr);
    for (size_t k = 0; k < corpus.size(); ++k) {
        const std::string path = folder + "\\" + row.name + "-" + std::to_string(k) + ".bin";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(corpus[k].data(), 1, corpus[k].size(), file);
            std::fclose(file);
        }
    }
    if (row.end != nullptr) row.end();
}

bool ReplayOne(const MutationRow& row, const Options& options)
{
    MutationBytes bytes;
    if (!ReadFile(options.replay, &bytes)) {
        std::fprintf(stderr, "mutation: cannot read %s\n", options.replay.c_str());
        return false;
    }
    MutationGuard guard;
    if (row.begin != nullptr) row.begin();
    Feed(row, guard, options.seed, 0, bytes);
    if (row.end != nullptr) row.end();
    std::printf("%s: the saved input read back cleanly\n", row.name);
    return true;
}

// The order check's runs take the seeds, count and folders of this one; each picks its own order.
int OrderCheck(const Options& options, const std::vector<const MutationRow*>& rows, const std::vector<uint64_t>& seeds,
               int argc, char** argv)
{
    MutationOrderCheck check;
    check.rows = rows;
    check.shuffles = options.orderCheck;
    check.count = options.count;
    check.seeds = seeds;
    check.foundList = options.out + "\\order-check-found.txt";
    CreateDirectoryA(options.out.c_str(), nullptr);
    check.runOptions = {"--seed", std::to_string(options.seed), "--second-seed",
                        seeds.size() > 1 ? std::to_string(seeds[1]) : "none"};
    // The rest as given: the count, the folders, the time limit.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--count" || arg == "--out" || arg == "--findings" || arg == "--time-limit" || arg == "--from" ||
            arg == "--font-folder" || arg == "--memory-limit") {
            check.runOptions.insert(check.runOptions.end(), {arg, argv[i + 1]});
        }
    }
    if (options.verbose) check.runOptions.push_back("--verbose");
    if (options.heapCheck) check.runOptions.push_back("--heap-check");
    return Mutation_RunOrderCheck(check);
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
    // The collection after each input runs on this thread.
    GC_GetState().threaded = false;
    // No dialog may wait for a player when the process faults.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    Options options;
    if (!ParseOptions(argc, argv, &options)) return 2;
    if (options.list) {
        for (const MutationRow& row : Mutation_Rows()) std::printf("%s\n", row.name);
        for (const MutationWaitingRow& row : Mutation_WaitingRows()) std::printf("(waiting) %s: %s\n", row.name, row.waitsFor);
        return 0;
    }
    std::vector<const MutationRow*> rows;
    if (!RunRows(options, &rows)) return 2;
    if (rows.empty()) {
        std::fprintf(stderr, "mutation: no reader matches the selection (--list names them)\n");
        return 2;
    }
    const std::vector<uint64_t> seeds = RunSeeds(options, options.corpus.empty());
    if (options.orderCheck > 0) return OrderCheck(options, rows, seeds, argc, argv);
    MutationWatch_Start(options.out, options.secondsPerInput, options.memoryLimitMB);
    MutationWatch_SetFoundList(options.foundList);
    g_heapCheck = options.heapCheck;
    // --verbose keeps the readers' reports (to see why a corpus input is refused).
    if (!options.verbose) Quieten();
    std::vector<const MutationRow*> ran;
    for (const MutationRow* row : rows) {
        if (!options.corpus.empty()) {
            WriteCorpus(*row, options.corpus);
            continue;
        }
        if (!options.replay.empty()) {
            if (!ReplayOne(*row, options)) return 2;
            continue;
        }
        MutationWatch_SetRowsBefore(Mutation_JoinNames(ran), InputOptions(options, seeds));
        RunRow(*row, options, seeds);
        ran.push_back(row);
    }
    std::printf("mutation: %zu readers, no crash, hang or broken check\n", rows.size());
    for (const MutationWaitingRow& row : Mutation_WaitingRows()) {
        std::printf("  waiting: %s (%s)\n", row.name, row.waitsFor);
    }
    return 0;
}
