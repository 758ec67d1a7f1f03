// The order of a run's rows (the table's, a given one or a shuffled one) and the order check, which runs the rows in several orders and compares what each found.
#pragma once

#include "MutationRow.h"

#include <cstdint>
#include <string>
#include <vector>

// The rows of the names in that order; false (the unknown name printed) when one names no row.
bool Mutation_RowsByName(const std::vector<std::string>& names, std::vector<const MutationRow*>* rows);
// The rows shuffled by the seed: the same seed gives the same order.
void Mutation_Shuffle(uint64_t shuffleSeed, std::vector<const MutationRow*>* rows);
// The names joined with commas.
std::string Mutation_JoinNames(const std::vector<const MutationRow*>& rows);

// How the order check starts each run of one order: this program with the given options (the seeds,
// the count, the folders), each run in its own process.
struct MutationOrderCheck {
    std::vector<const MutationRow*> rows;  // in the table's order
    uint32_t shuffles = 0;                 // orders besides the table's, shuffled by 1, 2, ...
    std::vector<std::string> runOptions;   // passed to every run, after --order
    std::string foundList;                 // where a run writes its finding
    // Inputs of one row in one run, by seed in turn: the place of a finding among them.
    uint64_t count = 0;
    std::vector<uint64_t> seeds;
};

// Runs every row in the table's order and in the shuffled ones, each order to its end (a run that
// finds something starts again after the row that found it), so each row runs after other rows
// than in the table. A finding that only some orders make is a fault of state that a row left
// behind: it is printed with the row that ran before it. Returns the exit code: 0 when no order
// found anything, kMutationFindingExit otherwise, 2 when a run could not be started or ended
// another way.
int Mutation_RunOrderCheck(const MutationOrderCheck& check);
