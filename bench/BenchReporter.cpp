// The benchmark program's console report with its list of failed runs.
#include "BenchReporter.h"

void BenchReporter::ReportRuns(const std::vector<Run>& reports)
{
    for (const Run& run : reports) {
        if (run.error_occurred) {
            m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
        }
    }
    benchmark::ConsoleReporter::ReportRuns(reports);
}
