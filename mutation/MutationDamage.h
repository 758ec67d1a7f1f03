// The mutator: damaged copies of a valid input, drawn from a seeded generator so every input can be made again.
#pragma once

#include "MutationRow.h"

#include <random>

// One damaged copy: one to three of bit flips, bytes set to 0, 0xFF, 0x7F or 0x80, inserted and
// deleted runs, 16- and 32-bit fields set to extremes, a cut end, and (for containers) whole chunks
// cut, duplicated or swapped; a container's outer length and a PNG's checksums are mended afterwards
// most of the time so the damage reaches the readers behind those checks.
MutationBytes Mutation_Damage(const MutationBytes& good, MutationShape shape, std::mt19937_64* random);

// The generator of input index of a row under a seed: the same three numbers give the same input.
std::mt19937_64 Mutation_Generator(uint64_t seed, const char* row, uint64_t index);
