// The console report of the benchmark program, which also notes every benchmark that ended with an error.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

struct tagIConsole;

// For its lifetime the error console prints nothing: for the set-ups in which the program reports
// progress there (an audio group loaded, a rollback game running), which is not a result.
class BenchQuietErrorConsole {
public:
    BenchQuietErrorConsole();
    ~BenchQuietErrorConsole();
    BenchQuietErrorConsole(const BenchQuietErrorConsole&) = delete;
    BenchQuietErrorConsole& operator=(const BenchQuietErrorConsole&) = delete;

private:
    tagIConsole* m_errors = nullptr;
};

// Prints as the plain console report does and keeps the names of the runs that reported an error
// (a set-up that failed), so that the program can fail for them. After each run the memory pools give
// back the pages the run left free, and a device the run used is made anew (its host memory goes). With the environment variable
// TANDREL_BENCH_MEMORY set, it also prints the process's private bytes, working set and its peak so
// far after each run on stderr, to find the benchmarks that hold or leave memory behind.
class BenchReporter : public benchmark::ConsoleReporter {
public:
    BenchReporter();

    void ReportRuns(const std::vector<Run>& reports) override;

    const std::vector<std::string>& Failed() const { return m_failed; }

private:
    std::vector<std::string> m_failed;
    bool m_memoryLog = false;
};
