// Test ROOM chunks written with the data-file writer.
#include "RoomChunkFixture.h"

#include "Files/Room/RoomData.h"

#include <utility>

// References and labels are both built through this function, so they match: room 2 is "room:2".
std::string RoomLabel(size_t room)
{
    return "room:" + std::to_string(room);
}

// The list name may also carry an entry: "instances:0" of room 0 gives "room:0:instances:0", the
// label WriteLists puts on that entry.
std::string RoomListLabel(size_t room, const char* list)
{
    return RoomLabel(room) + ":" + list;
}

RoomInstanceRecord TestInstanceRecord(int32_t x, int32_t y, int32_t object, int32_t id)
{
    // The values are set by position, so they must follow the member order of RoomInstanceRecord.
    return RoomInstanceRecord{x, y, object, id, -1, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0.0f, -1};
}

namespace {

// A list: count, then a reference to each entry (entries written after it, labelled).
void WriteWordList(DataFileWriter::Chunk& chunk, const std::string& label, uint32_t count)
{
    chunk.Align(4).Label(label).U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The entry is not written yet. Whoever calls this must write entries labelled with the
        // list's label, a colon and the index, from 0 to count - 1.
        chunk.Ref(label + ":" + std::to_string(i));
    }
}

void WriteRecord(DataFileWriter::Chunk& chunk, size_t index, const RoomChunkSpec& room)
{
    chunk.Align(4).Label(RoomLabel(index));
    chunk.Str(room.name).Str0(room.caption);
    chunk.I32(room.width).I32(room.height).I32(room.speed).U32(room.persistent ? 1 : 0);
    chunk.Zeros(8).I32(room.creationCode).U16(room.flags).I16(room.version);
    // The names must be those WriteLists uses as labels, and their order is the order of the
    // fields in the record.
    for (const char* list : {"bg", "views", "instances", "tiles", "order"}) {
        chunk.Ref(RoomListLabel(index, list));
    }
    chunk.U32(room.physics ? 1 : 0).Zeros(16).F32(room.gravityX).F32(room.gravityY).F32(room.pixelsToMetres);
    // The record grows with its version: version 1 ends before the layer field, version 2 has
    // layers only, version 3 and up have both.
    if (room.version >= 2) {
        chunk.Ref(room.layers != 0 ? RoomListLabel(index, "layers") : std::string());
    }
    if (room.version >= 3) {
        chunk.Ref(room.sequences != 0 ? RoomListLabel(index, "sequences") : std::string());
    }
}

void WriteLists(DataFileWriter::Chunk& chunk, size_t index, const RoomChunkSpec& room)
{
    WriteWordList(chunk, RoomListLabel(index, "bg"), room.backgrounds);
    for (uint32_t i = 0; i < room.backgrounds; ++i) {
        chunk.Label(RoomListLabel(index, "bg") + ":" + std::to_string(i)).U32(0);
    }
    WriteWordList(chunk, RoomListLabel(index, "views"), static_cast<uint32_t>(room.views.size()));
    for (size_t i = 0; i < room.views.size(); ++i) {
        chunk.Label(RoomListLabel(index, "views") + ":" + std::to_string(i));
        for (uint32_t word : room.views[i]) {
            chunk.U32(word);
        }
    }
    WriteWordList(chunk, RoomListLabel(index, "instances"), static_cast<uint32_t>(room.instances.size()));
    // One byte shifts all the records, since nothing aligns the chunk between them and their size
    // is a multiple of their alignment. The next list aligns itself again.
    if (room.misalignInstances) {
        chunk.U8(0);
    }
    for (size_t i = 0; i < room.instances.size(); ++i) {
        chunk.Label(RoomListLabel(index, "instances") + ":" + std::to_string(i));
        // The struct is written as it lies in memory, so its layout is also the layout in the
        // file.
        chunk.Bytes(&room.instances[i], sizeof(RoomInstanceRecord));
    }
    WriteWordList(chunk, RoomListLabel(index, "tiles"), room.tiles);
    for (uint32_t i = 0; i < room.tiles; ++i) {
        chunk.Label(RoomListLabel(index, "tiles") + ":" + std::to_string(i)).U32(0);
    }
    // Layers without elements: no name, id i + 1, a type that holds nothing, visible.
    WriteWordList(chunk, RoomListLabel(index, "layers"), room.layers);
    for (uint32_t i = 0; i < room.layers; ++i) {
        chunk.Label(RoomListLabel(index, "layers") + ":" + std::to_string(i)).U32(0).U32(i + 1).U32(0).U32(0);
        chunk.Zeros(16).U32(1).U32(1).U32(0).U32(0);
    }
    // Written for every version and even with no entries, so the label exists whether or not the
    // record refers to the list.
    WriteWordList(chunk, RoomListLabel(index, "sequences"), room.sequences);
    for (uint32_t i = 0; i < room.sequences; ++i) {
        chunk.Label(RoomListLabel(index, "sequences") + ":" + std::to_string(i)).U32(i);
    }
    // Unlike the lists above, this one holds the ids themselves after the count, not references.
    chunk.Align(4).Label(RoomListLabel(index, "order")).U32(static_cast<uint32_t>(room.creationOrder.size()));
    for (uint32_t id : room.creationOrder) {
        chunk.U32(id);
    }
}

}  // namespace

void AddRoomChunk(DataFileWriter& writer, const std::vector<RoomChunkSpec>& rooms)
{
    DataFileWriter::Chunk& chunk = writer.Add("ROOM");
    // The label marks the count, so the reference to room i lies 4 + 4 * i bytes after it. Tests
    // that damage the table rely on this.
    chunk.Label(kRoomChunkLabel).U32(static_cast<uint32_t>(rooms.size()));
    for (size_t i = 0; i < rooms.size(); ++i) {
        // An absent room keeps its slot in the table, so the rooms after it keep their indexes.
        chunk.Ref(rooms[i].present ? RoomLabel(i) : std::string());
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i].present) {
            WriteRecord(chunk, i, rooms[i]);
            WriteLists(chunk, i, rooms[i]);
        }
    }
}
