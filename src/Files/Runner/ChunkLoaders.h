// Chunk loaders as the main pass sees them: the loader signature, the table it is handed at start-up, kept payloads.
//
// Each loader takes (payload, payload length, image base) and returns success. Until a subsystem's own
// loader is built, its loader keeps the payload (KeptChunk) for it.
#pragma once

#include <cstdint>
#include <span>

// Where a chunk's payload lies, kept by a loader whose subsystem reads it later.
struct KeptChunk {
    const uint8_t* payload;
    uint32_t length;
};

using ChunkLoader = bool (*)(const uint8_t* payload, uint32_t length, const uint8_t* image);
using ChunkStep = void (*)();
// A step after the chunks that can find the loaded data damaged: false fails the load.
using ChunkCheck = bool (*)();

// One tag of the main pass and its loader (null: accepted and ignored).
struct ChunkRow {
    uint32_t tag;
    ChunkLoader loader;
};

// What the main pass runs: the resets before the chunks, a loader per tag, and the step after them.
// Built above the runner core, where every subsystem is known, and handed down at start-up.
struct GameChunkTable {
    std::span<const ChunkRow> rows;
    std::span<const ChunkStep> resets;
    ChunkCheck afterChunks;
    // Run when the game file is unloaded: tables that point into the image let go of it.
    std::span<const ChunkStep> unloads;
};

// Runner core (scripts, timelines and rooms have their loaders in their own homes).
bool Object_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool TAGS_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
