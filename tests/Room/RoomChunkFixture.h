// Test ROOM chunks: rooms described field by field and written with the data-file writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Room/CRoom.h"
#include "Harness/DataFileWriter.h"

using TestViewEntry = std::array<uint32_t, 14>;

struct RoomChunkSpec {
    bool present = true;  // false: offset 0 in the chunk's table
    std::string name = "room";
    std::string caption;
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    int32_t creationCode = -1;
    uint16_t flags = 0;
    int16_t version = 4;
    uint32_t backgrounds = 0;  // entries in the legacy background list
    uint32_t tiles = 0;        // entries in the legacy tile list
    std::vector<TestViewEntry> views;
    std::vector<RoomInstanceRecord> instances;
    std::vector<uint32_t> creationOrder;
    bool misalignInstances = false;  // one byte before the instance records
    uint32_t layers = 0;     // entries of the layer list (version 2 and up), each a 4-byte record
    uint32_t sequences = 0;  // entries of the sequence list (version 3 and up), likewise
    bool physics = false;
    float gravityX = 0.0f;
    float gravityY = 0.0f;
    float pixelsToMetres = 0.1f;
};

// Label of the chunk's payload.
constexpr const char* kRoomChunkLabel = "room:chunk";
// Labels of a room's record and lists, for tests that damage them after Finish.
std::string RoomLabel(size_t room);
std::string RoomListLabel(size_t room, const char* list);

// An instance record with the defaults of one made by room_instance_add.
RoomInstanceRecord TestInstanceRecord(int32_t x, int32_t y, int32_t object, int32_t id);

void AddRoomChunk(DataFileWriter& writer, const std::vector<RoomChunkSpec>& rooms);
