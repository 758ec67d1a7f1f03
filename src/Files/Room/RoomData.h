// RoomData: the ROOM record layout, rooms' records of their own, and instance-record tables.
#pragma once

#include <cstdint>

struct RoomInstanceRecordTable;

// Byte offsets of the ROOM record's fields.
constexpr uint32_t ROOM_RECORD_NAME = 0x00;
constexpr uint32_t ROOM_RECORD_CAPTION = 0x04;
constexpr uint32_t ROOM_RECORD_WIDTH = 0x08;
constexpr uint32_t ROOM_RECORD_HEIGHT = 0x0C;
constexpr uint32_t ROOM_RECORD_SPEED = 0x10;
constexpr uint32_t ROOM_RECORD_PERSISTENT = 0x14;
constexpr uint32_t ROOM_RECORD_CREATION_CODE = 0x20;
constexpr uint32_t ROOM_RECORD_FLAGS = 0x24;  // u16
constexpr uint32_t ROOM_RECORD_VERSION = 0x26;  // i16
constexpr uint32_t ROOM_RECORD_BACKGROUNDS = 0x28;
constexpr uint32_t ROOM_RECORD_VIEWS = 0x2C;
constexpr uint32_t ROOM_RECORD_INSTANCES = 0x30;
constexpr uint32_t ROOM_RECORD_TILES = 0x34;
constexpr uint32_t ROOM_RECORD_CREATION_ORDER = 0x38;
constexpr uint32_t ROOM_RECORD_PHYSICS_ENABLED = 0x3C;
constexpr uint32_t ROOM_RECORD_GRAVITY_X = 0x50;
constexpr uint32_t ROOM_RECORD_GRAVITY_Y = 0x54;
constexpr uint32_t ROOM_RECORD_PIXELS_TO_METRES = 0x58;
constexpr uint32_t ROOM_RECORD_LAYERS = 0x5C;
constexpr uint32_t ROOM_RECORD_SEQUENCES = 0x60;
// Bytes of a record of each version (the layer list came with 2, the sequence list with 3).
constexpr uint32_t ROOM_RECORD_SIZE_V1 = ROOM_RECORD_LAYERS;
constexpr uint32_t ROOM_RECORD_SIZE_V2 = ROOM_RECORD_SEQUENCES;
constexpr uint32_t ROOM_RECORD_SIZE_V3 = ROOM_RECORD_SEQUENCES + 4;

// ROOM flags bits.
constexpr uint16_t ROOM_FLAG_VIEWS_ENABLED = 0x1;
constexpr uint16_t ROOM_FLAG_CLEAR_VIEWPORT = 0x2;
constexpr uint16_t ROOM_FLAG_KEEP_DISPLAY = 0x4;

// A run-time room's own record: the start of a ROOM record (zero but for the speed and the two list
// fields), then a pointer slot for the instance-record table at OWN_INSTANCES and an empty tile list
// at OWN_TILES; the record is its own base.
constexpr uint32_t ROOM_OWN_INSTANCES = 92;
constexpr uint32_t ROOM_OWN_TILES = 100;
constexpr uint32_t ROOM_OWN_SIZE = 108;

uint8_t* RoomData_CreateOwn(int32_t speed);
int32_t RoomData_ReadI32(const uint8_t* record, uint32_t offset);
uint32_t RoomData_ReadU32(const uint8_t* record, uint32_t offset);
void RoomData_WriteU32(uint8_t* record, uint32_t offset, uint32_t value);

// A table in one block holding count + extra entries; the records of the source are copied into
// the block and the extra ones zeroed. Null when the result would be empty.
RoomInstanceRecordTable* RoomInstanceRecords_Copy(RoomInstanceRecordTable* source, uint64_t extra);
