// The console report of the benchmark program, which also notes every benchmark that ended with an error.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Prints as the plain console report does and keeps the names of the runs that reported an error
// (a set-up that failed), so that the program can fail for them. With the environment variable
// TANDREL_BENCH_MEMORY set, it also prints the process's private bytes after each run on stderr,
// to find the benchmarks that leave memory behind.
class BenchReporter : public benchmark::ConsoleReporter {
public:
    BenchReporter();

    void ReportRuns(const std::vector<Run>& reports) override;

    const std::vector<std::string>& Failed() const { return m_failed; }

private:
    std::vector<std::string> m_failed;
    bool m_memoryLog = false;
};
