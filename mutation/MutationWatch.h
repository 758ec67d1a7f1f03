// What watches each input: the unreadable pages around it, the time limit, and the reports of a crash, hang or broken check.
#pragma once

#include "MutationRow.h"

#include <string>

// The input's bytes inside readable pages with an unreadable page right before or right after them,
// so a read past either end faults at once. One block is kept and grown as inputs need.
class MutationGuard {
public:
    MutationGuard() = default;
    ~MutationGuard();
    MutationGuard(const MutationGuard&) = delete;
    MutationGuard& operator=(const MutationGuard&) = delete;

    // Copies the bytes in against the page after them (or, with atHead, the page before them); with
    // nulAfter a NUL follows them and the page after that is the unreadable one.
    const uint8_t* Place(const MutationBytes& bytes, bool atHead, bool nulAfter);

private:
    uint8_t* m_block = nullptr;
    size_t m_pages = 0;
};

// Where findings go, how long one input may take and how much memory the process may have in use
// (its working set) while a row reads (0: no limit); set once before the first row. An input past
// either limit is a finding, so a reader that runs away with the machine's memory is stopped with
// its input saved. Memory only reserved (a large buffer a script asked for and never touched) does
// not count.
void MutationWatch_Start(const std::string& findingsFolder, double secondsPerInput, uint64_t memoryLimitMB);

// A file a finding appends its line to ("found row seed index kind"), for the run that started this one.
void MutationWatch_SetFoundList(const std::string& path);
// How many inputs a row's reader took, for that file too ("taken row count"): the same inputs must
// be taken alike whatever ran before them.
void MutationWatch_NoteTaken(const char* row, uint64_t taken);
// The rows this run ran before the current one (comma-separated, empty for none) and the options that
// make their inputs again: a finding also prints the command that runs it after them.
void MutationWatch_SetRowsBefore(const std::string& rows, const std::string& runOptions);

// Marks the input a row is about to read, and that it came back; a crash, a failed check or an
// input past the time limit in between saves the input, prints the replay command and ends the
// process with kMutationFindingExit.
void MutationWatch_Enter(const MutationRow& row, uint64_t seed, uint64_t index, const MutationBytes& bytes);
void MutationWatch_Leave();

// A row's word on what the current input does (a built-in's name and road), printed with a finding.
void MutationWatch_Note(const char* text);
// A name a saved input starts with (then a NUL) so that it names what it reads in any later table:
// the built-in row's rows are found by their names.
void MutationWatch_SavedName(const char* name);

// The same report for an exception that came out of a reader.
[[noreturn]] void MutationWatch_Report(const char* kind);

// The exit code of a run that found something.
constexpr int kMutationFindingExit = 3;
