// The mutation runner's row: one reader of outside input, its writer-made corpus and how one input reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using MutationBytes = std::vector<uint8_t>;

// How the mutator sees a corpus input: plain bytes, text (fed with a NUL after it), or a container
// whose chunks it may also cut, duplicate and swap whole (the data file's FORM, PNG, RIFF, Ogg pages).
enum class MutationShape { Bytes, Text, FormChunks, PngChunks, RiffChunks, OggPages };

struct MutationRow {
    const char* name;
    MutationShape shape;
    // A few small valid inputs made by the project's own writers.
    std::vector<MutationBytes> (*corpus)();
    // Hands one input to the reader, which must come back (a clean refusal is fine); true when the
    // reader took it. Text rows get a NUL right after the size bytes, and the byte after that is
    // unreadable.
    bool (*feed)(const uint8_t* data, size_t size);
    // Once before the row's first input and once after its last; either may be null.
    void (*begin)();
    void (*end)();
};

// A reader that does not exist yet: it joins the table as one row when it lands.
struct MutationWaitingRow {
    const char* name;
    const char* waitsFor;
};

// The table, in run order, and the readers still to come.
const std::vector<MutationRow>& Mutation_Rows();
const std::vector<MutationWaitingRow>& Mutation_WaitingRows();
