// Rooms: the rooms table, names and order, the ROOM chunk loader, run-time rooms and the id counters.
#include "Files/Room/Room.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/ScriptHost.h"
#include "Files/Platform/cOwningArrayDelete.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/RoomData.h"
#include "Files/Room/RoomServices.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunRooms.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Code ids as scripts see them start here.
constexpr int32_t kCodeIdBase = 100000;

// View entries that fill a room's view slots; a longer list is logged and the rest ignored.
constexpr uint32_t kViewEntryWords = 14;
// Header format version from which ROOM records carry the physics fields.
constexpr uint8_t kPhysicsHeaderVersion = 6;
// Name of a room made at run time, with its index.
constexpr const char* kNewRoomName = "__newroom%d";
// Longest such name: the prefix and a 32-bit index.
constexpr size_t kNewRoomNameSize = 32;

// The tables behind every function here. rooms and names run in parallel by room index, and a null
// room is a gap whose index stays reserved, so code that walks the tables has to test each slot.
struct RoomState {
    cOwningArrayDelete<CRoom*> rooms;
    // The table's own copies, separate from each room's name field. The array holds plain
    // pointers, so a text must go through FreeName before its slot is overwritten or cut off.
    cArray<char*> names;
    // Rooms that Room_Assign replaced: live copies may still share their room data.
    cOwningArrayDelete<CRoom*> retired;
    // A private copy of the room order, holding room indexes. It is null with a count of 0 when
    // there is no order.
    int32_t* order = nullptr;
    int32_t orderCount = 0;
    // The id given out last, not the next free one. Room_Init and Room_Free leave both id counters
    // as they are.
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t destroyedCount = 0;
    bool firstRoomVisited = false;
};

// The state is created on first use and never deleted, so no static destructor tears the tables
// down at exit. Room_Free is what empties them.
RoomState& State()
{
    static auto* state = new RoomState;
    return *state;
}

// Null stays null, so a missing text remains distinct from an empty one, which gets a one-byte
// block. The caller owns the result and releases it with MEMORY_FREE.
char* CopyText(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length));
    std::memcpy(copy, text, length);
    return copy;
}

// An index past the end or an empty slot is ignored, and a released slot is set to null, so
// calling this twice for one index does no harm.
void FreeName(uint64_t index)
{
    cArray<char*>& names = State().names;
    if (index < names.GetLength() && names[index] != nullptr) {
        // A text inside the game data image is part of that larger block and was not allocated by
        // itself, so only the pointer is dropped.
        if (!GameData_Contains(names[index])) {
            MEMORY_FREE(names[index]);
        }
        names[index] = nullptr;
    }
}

void FreeNames()
{
    for (uint64_t i = 0; i < State().names.GetLength(); ++i) {
        FreeName(i);
    }
    State().names.Clear();
}

// Pointer and count are reset together: the order queries look only at the count before they index
// the array.
void FreeOrder()
{
    MEMORY_FREE(State().order);
    State().order = nullptr;
    State().orderCount = 0;
}

// Appends a room under a "__newroom%d" name; returns its index.
int32_t AppendRoom(int32_t index, CRoom* room)
{
    char name[kNewRoomNameSize];
    std::snprintf(name, sizeof name, kNewRoomName, index);
    RoomState& state = State();
    // Index 12 needs a length of 13. The tables are grown only when too short, so an entry beyond
    // the index is never cut off.
    uint64_t length = static_cast<uint64_t>(index) + 1;
    if (state.names.GetLength() < length) {
        state.names.SetLength(length);
    }
    if (state.rooms.GetLength() < length) {
        state.rooms.SetLength(length);
    }
    FreeName(static_cast<uint64_t>(index));
    state.names[static_cast<uint64_t>(index)] = CopyText(name);
    // A second copy, so that freeing the table's text leaves the room's own pointer valid.
    room->name = CopyText(name);
    state.rooms[static_cast<uint64_t>(index)] = room;
    return index;
}

// ---------------------------------------------------------------------------------------------
// Reading the ROOM chunk: every offset and list is checked against the image before it is read.

// Gravity is kept as whole numbers, truncated toward zero; values no int32 holds count as 0.
int32_t TruncateGravity(float value)
{
    // The test is made in double because a float cannot hold 2147483647 and would round it to
    // 2147483648, which no int32 holds. Converting such a value, an infinity or a NaN to int32 is
    // undefined in C++. So 9.8 gives 9, -9.8 gives -9 and 3e9 gives 0.
    constexpr double kLimit = 2147483647.0;
    if (!std::isfinite(value) || std::fabs(static_cast<double>(value)) > kLimit) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

// Versions above 3 are measured with the version 3 size, and anything below 2, negative numbers
// included, with the version 1 size. The result decides how many bytes LoadRoom checks before it
// reads fields.
uint32_t RecordSize(int16_t version)
{
    if (version >= 3) {
        return ROOM_RECORD_SIZE_V3;
    }
    return version >= 2 ? ROOM_RECORD_SIZE_V2 : ROOM_RECORD_SIZE_V1;
}

// The image is the loader's own copy: room records and their instance records are kept and patched in place.
uint8_t* Writable(DataReader& reader, uint64_t offset)
{
    // No bounds check happens here. Both callers first pass the same offset through reader.Bytes,
    // and a new caller must do so too.
    return const_cast<uint8_t*>(reader.Base()) + offset;
}

void LoadPhysics(CRoom* room, const uint8_t* record)
{
    room->physicsWorldEnabled = RoomData_ReadU32(record, ROOM_RECORD_PHYSICS_ENABLED) != 0;
    float gravityX = 0.0f;
    float gravityY = 0.0f;
    // The floats are copied bytewise because a record may start at any address; reading them
    // through a float pointer would need 4-byte alignment.
    std::memcpy(&gravityX, record + ROOM_RECORD_GRAVITY_X, sizeof gravityX);
    std::memcpy(&gravityY, record + ROOM_RECORD_GRAVITY_Y, sizeof gravityY);
    std::memcpy(&room->physicsPixelsToMetres, record + ROOM_RECORD_PIXELS_TO_METRES, sizeof(float));
    room->physicsGravityX = TruncateGravity(gravityX);
    room->physicsGravityY = TruncateGravity(gravityY);
    // This comes last because the world is built from the scale and gravity stored just above.
    if (room->physicsWorldEnabled) {
        room->CreatePhysicsWorld(static_cast<int32_t>(GameHeader_Get().gameSpeed));
    }
}

// A view entry of the room record, copied out whole.
struct ViewEntry {
    // Kept as raw unsigned words; ApplyView gives each its type. Word 0 is visibility, 1 to 4 the
    // view rectangle, 5 to 8 the port, 9 and 10 the borders, 11 and 12 the speeds, 13 the followed
    // object.
    uint32_t words[kViewEntryWords];
};

void ApplyView(RoomView* view, const uint32_t (&entry)[kViewEntryWords])
{
    view->visible = entry[0] != 0;
    // The word goes through int32 before it becomes a float so that negative positions survive:
    // 0xFFFFFFF0 becomes -16, where a direct conversion would give about 4294967280.
    view->x = static_cast<float>(static_cast<int32_t>(entry[1]));
    view->y = static_cast<float>(static_cast<int32_t>(entry[2]));
    view->width = static_cast<float>(static_cast<int32_t>(entry[3]));
    view->height = static_cast<float>(static_cast<int32_t>(entry[4]));
    view->portX = static_cast<int32_t>(entry[5]);
    view->portY = static_cast<int32_t>(entry[6]);
    view->portWidth = static_cast<int32_t>(entry[7]);
    view->portHeight = static_cast<int32_t>(entry[8]);
    view->angle = 0.0f;
    view->borderX = static_cast<int32_t>(entry[9]);
    view->borderY = static_cast<int32_t>(entry[10]);
    view->speedX = static_cast<int32_t>(entry[11]);
    view->speedY = static_cast<int32_t>(entry[12]);
    view->followedObject = static_cast<int32_t>(entry[13]);
    // The camera is made from the same raw words as the view, and the view keeps only its id.
    view->cameraId = Room_CreateViewCamera(entry);
}

bool LoadViews(CRoom* room, DataReader& reader, uint32_t listOffset, int32_t roomIndex)
{
    const DataWords list = reader.OptionalList(listOffset, "the view list");
    uint32_t count = list.count;
    if (count > static_cast<uint32_t>(ROOM_VIEW_COUNT)) {
        ErrorConsole->Output("Room_Load: room %d: %u view entries, the first %d read\n", roomIndex, count,
                             ROOM_VIEW_COUNT);
        count = ROOM_VIEW_COUNT;
    }
    // Slots past the count keep what Clear gave them. ApplyView writes through views[k], so the
    // view objects must exist before loading starts.
    for (uint32_t k = 0; k < count; ++k) {
        const ViewEntry entry = reader.Copy<ViewEntry>(list[k], "a view entry");
        // Tested before the entry is applied, so a failed read never reaches the view or creates a
        // camera.
        if (!reader.Ok()) {
            return false;
        }
        ApplyView(room->views[k], entry.words);
    }
    return reader.Ok();
}

// The record holds only 4-byte fields, so an address ending in 4 passes and one ending in 6 does
// not.
bool Aligned(const uint8_t* bytes)
{
    return reinterpret_cast<uintptr_t>(bytes) % alignof(RoomInstanceRecord) == 0;
}

// Records lie in place where they are aligned for their 32-bit fields; the others are copied into the
// table's own block (the format has no alignment rule).
RoomInstanceRecordTable* ReadInstanceRecords(DataReader& reader, const DataWords& list)
{
    // The first pass checks every record and counts the unaligned ones, since the block size must
    // be known before allocating. Returning from here on a bad record therefore leaves nothing to
    // free.
    uint64_t unaligned = 0;
    for (uint32_t j = 0; j < list.count; ++j) {
        const uint8_t* bytes = reader.Bytes(list[j], sizeof(RoomInstanceRecord), "an instance record");
        if (bytes == nullptr) {
            return nullptr;
        }
        unaligned += Aligned(bytes) ? 0 : 1;
    }
    const uint64_t tableBytes = RoomInstanceRecordTable::BlockSize(list.count);
    // With 64-bit pointers, three records of which one is unaligned take 8 + 3 * 8 = 32 bytes for
    // the table and 48 for the copy, 80 in all. One MEMORY_FREE of the table releases the copies
    // as well.
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(tableBytes + unaligned * sizeof(RoomInstanceRecord)));
    auto* table = reinterpret_cast<RoomInstanceRecordTable*>(block);
    auto* copy = reinterpret_cast<RoomInstanceRecord*>(block + tableBytes);
    table->count = list.count;
    for (uint32_t j = 0; j < list.count; ++j) {
        uint8_t* bytes = Writable(reader, list[j]);
        if (Aligned(bytes)) {
            // This entry points into the image, so changes made through the table change the
            // image, and the image must outlive the table.
            table->Entries()[j] = reinterpret_cast<RoomInstanceRecord*>(bytes);
        } else {
            std::memcpy(copy, bytes, sizeof *copy);
            table->Entries()[j] = copy++;
        }
    }
    return table;
}

bool LoadInstances(CRoom* room, DataReader& reader, uint8_t* record)
{
    const DataWords list = reader.OptionalList(RoomData_ReadU32(record, ROOM_RECORD_INSTANCES), "the instance list");
    if (!reader.Ok()) {
        return false;
    }
    if (list.count == 0) {
        // An offset to an empty list is turned into 0, so whoever reads the kept record later
        // finds no list at all.
        RoomData_WriteU32(record, ROOM_RECORD_INSTANCES, 0);
        return true;
    }
    RoomInstanceRecordTable* table = ReadInstanceRecords(reader, list);
    if (table == nullptr) {
        return false;
    }
    for (uint32_t j = 0; j < list.count; ++j) {
        RoomInstanceRecord* entry = table->Entries()[j];
        // The code index from the file is overwritten with its position in the code list, which is
        // what Room_GetInstanceCode expects. A second pass over the same bytes would register a
        // position as if it were an index.
        entry->creationCode = Room_RegisterInstanceCode(entry->creationCode);
        entry->preCreationCode = Room_RegisterInstanceCode(entry->preCreationCode);
    }
    room->TakeInstanceRecords(table);
    return true;
}

bool LoadCreationOrder(CRoom* room, DataReader& reader, uint32_t listOffset)
{
    const DataWords list = reader.OptionalList(listOffset, "the creation order");
    for (uint32_t i = 0; i < list.count; ++i) {
        // The full count goes along as the capacity hint with each id.
        room->AddCreationOrderId(list[i], static_cast<int32_t>(list.count));
    }
    return reader.Ok();
}

// A list whose count is not 0 is a legacy one the runner cannot use.
bool ReportLegacyList(DataReader& reader, uint32_t listOffset, const char* error)
{
    // The result reflects only whether the list could be read. A filled list is reported through
    // VM_Error but does not by itself make this function return false.
    const DataWords list = reader.OptionalList(listOffset, "a legacy list");
    if (list.count != 0) {
        VM_Error("%s", error);
    }
    return reader.Ok();
}

// A list of records for the layer or sequence builders: its count and each entry lie inside the image.
DataWords ReadRecordList(DataReader& reader, uint32_t listOffset, const char* what, const char* entryWhat)
{
    const DataWords list = reader.OptionalList(listOffset, what);
    for (uint32_t i = 0; i < list.count; ++i) {
        // Only the first four bytes of each entry are checked, as its full size is not known here.
        // The builders have to bound whatever they read beyond that.
        reader.Bytes(list[i], sizeof(uint32_t), entryWhat);
    }
    // A failed read yields an empty list, so no unchecked entry gets out. An empty list is also a
    // valid result, which is why callers test reader.Ok() afterwards.
    return reader.Ok() ? list : DataWords{};
}

bool LoadTextsAndSettings(CRoom* room, DataReader& reader, const uint8_t* record)
{
    const char* name = reader.Name(RoomData_ReadU32(record, ROOM_RECORD_NAME), "a text");
    const char* caption = reader.Name(RoomData_ReadU32(record, ROOM_RECORD_CAPTION), "a text");
    if (!reader.Ok()) {
        return false;
    }
    // Nothing is copied until both texts have been read without error.
    room->name = CopyText(name);
    room->caption = CopyText(caption);
    room->width = RoomData_ReadI32(record, ROOM_RECORD_WIDTH);
    room->height = RoomData_ReadI32(record, ROOM_RECORD_HEIGHT);
    room->speed = RoomData_ReadI32(record, ROOM_RECORD_SPEED);
    room->persistent = RoomData_ReadU32(record, ROOM_RECORD_PERSISTENT) != 0;
    // Without a game mode both creation code fields stay as Clear left them. With one, -1 in the
    // record means the room has no creation code.
    if (Code_GetGameMode() != CodeGameMode::None) {
        room->creationCodeText = CopyText("");
        const int32_t codeIndex = RoomData_ReadI32(record, ROOM_RECORD_CREATION_CODE);
        // The code list owns the block: copies of the room share it, and it goes with the game's code.
        room->creationCode = codeIndex != -1 ? Code_Get(Code_Add(static_cast<uint32_t>(codeIndex), 0)) : nullptr;
    }
    uint16_t flags = 0;
    std::memcpy(&flags, record + ROOM_RECORD_FLAGS, sizeof flags);
    room->viewsEnabled = (flags & ROOM_FLAG_VIEWS_ENABLED) != 0;
    room->clearViewportBackground = (flags & ROOM_FLAG_CLEAR_VIEWPORT) != 0;
    // The sense is inverted: the record's bit says keep, the field says clear, so an unset bit
    // gives true.
    room->clearDisplayBuffer = (flags & ROOM_FLAG_KEEP_DISPLAY) == 0;
    // With an older header the physics fields are not read, and the room keeps its defaults.
    if (GameHeader_Get().version >= kPhysicsHeaderVersion) {
        LoadPhysics(room, record);
    }
    return true;
}

// The layer list came with record version 2, the sequence list with 3; each goes on as a bounded list.
bool LoadLayersAndSequences(CRoom* room, DataReader& reader, const uint8_t* record, int16_t version)
{
    if (version < 2) {
        return true;
    }
    const DataWords layers =
        ReadRecordList(reader, RoomData_ReadU32(record, ROOM_RECORD_LAYERS), "the layer list", "a layer entry");
    if (!reader.Ok()) {
        return false;
    }
    // A refusal by the builder is recorded as a reader failure, so it ends the load the same way
    // as a bad offset.
    if (!RoomLayers_BuildFromRoomData(room, layers)) {
        return reader.Fail("the layer data");
    }
    if (version < 3) {
        return true;
    }
    const DataWords sequences = ReadRecordList(reader, RoomData_ReadU32(record, ROOM_RECORD_SEQUENCES),
                                               "the sequence list", "a sequence entry");
    if (!reader.Ok()) {
        return false;
    }
    Room_LoadSequences(room, sequences);
    return true;
}

// Fills a new room from its record, stopping at the first part that fails. The room is then only
// partly filled, and Room_Load deletes it.
bool LoadRoom(CRoom* room, DataReader& reader, uint32_t offset, int32_t roomIndex)
{
    // The version is read first because the record's length depends on it; only then can the whole
    // record be checked. The offset is widened to 64 bits so that adding the field position cannot
    // wrap round to a small, valid-looking offset.
    const int16_t version = static_cast<int16_t>(reader.U16(uint64_t{offset} + ROOM_RECORD_VERSION, "the record"));
    if (reader.Bytes(offset, RecordSize(version), "the record") == nullptr) {
        return false;
    }
    uint8_t* record = Writable(reader, offset);
    // Clear must come before any field is set, since it returns the room to its defaults.
    room->Clear();
    room->roomData = record;
    room->roomDataBase = reader.Base();
    if (!LoadTextsAndSettings(room, reader, record) ||
        !ReportLegacyList(reader, RoomData_ReadU32(record, ROOM_RECORD_BACKGROUNDS), "Background found") ||
        !LoadViews(room, reader, RoomData_ReadU32(record, ROOM_RECORD_VIEWS), roomIndex) ||
        !LoadInstances(room, reader, record) ||
        !ReportLegacyList(reader, RoomData_ReadU32(record, ROOM_RECORD_TILES), "Room tiles found\n")) {
        return false;
    }
    if (version >= 4 && !LoadCreationOrder(room, reader, RoomData_ReadU32(record, ROOM_RECORD_CREATION_ORDER))) {
        return false;
    }
    return LoadLayersAndSequences(room, reader, record, version);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

void Room_Init()
{
    RoomState& state = State();
    state.rooms.Clear();
    state.retired.Clear();
    FreeNames();
    FreeOrder();
    state.firstRoomVisited = false;
    Room_ResetGuiScaling();
}

bool Room_Load(const uint8_t* payload, uint32_t length, const uint8_t* image)
{
    // Offsets in the chunk count from the start of the game data image, and rooms keep pointers
    // into it, so no other buffer will do.
    if (image == nullptr || image != GameData_GetImage()) {
        ErrorConsole->Output("Room_Load: the room chunk lies outside the game data\n");
        return false;
    }
    // Two readers are at work: this one is bounded by the chunk and reads the offset list, while
    // the one below follows those offsets to records in the image.
    DataReader chunk("Room_Load", payload, length);
    const DataWords offsets = chunk.List(0, "the room list");
    if (!chunk.Ok()) {
        return false;
    }
    RoomState& state = State();
    state.rooms.SetLength(offsets.count);
    // Names beyond the new count are freed before the array shrinks and loses their pointers.
    // Going from 10 rooms to 7, this loop frees 7 to 9 and the main loop frees 0 to 6.
    for (uint64_t i = offsets.count; i < state.names.GetLength(); ++i) {
        FreeName(i);
    }
    state.names.SetLength(offsets.count);
    DataReader reader("Room_Load");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        state.rooms.DeleteElement(i);
        FreeName(i);
        // Offset 0 marks a gap. The slot was emptied just above and stays null, so later rooms
        // keep their indexes.
        if (offsets[i] == 0) {
            continue;
        }
        auto* room = new CRoom();
        reader.SetRecord("room", i);
        // A failure ends the whole load. Rooms read before this one stay in the table; only the
        // unfinished one is deleted.
        if (!LoadRoom(room, reader, offsets[i], static_cast<int32_t>(i))) {
            delete room;
            return false;
        }
        state.names[i] = CopyText(room->name);
        state.rooms[i] = room;
    }
    // Reached only after every room has loaded, when all the view cameras made by ApplyView exist.
    Room_MarkRoomCameras();
    return true;
}

bool Room_LoadOrder(const uint32_t* order, uint32_t count)
{
    // The old order goes first, so a null or empty list leaves the game without an order instead
    // of keeping the previous one. Entries are not compared with the rooms table.
    FreeOrder();
    if (order == nullptr || count == 0) {
        return true;
    }
    RoomState& state = State();
    state.order = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<uint64_t>(count)));
    std::memcpy(state.order, order, sizeof(int32_t) * static_cast<uint64_t>(count));
    state.orderCount = static_cast<int32_t>(count);
    return true;
}

bool Room_Prepare()
{
    DebugConsole->Output("Room_Prepare()\n");
    return true;
}

void Room_Free()
{
    RoomState& state = State();
    // The current room and the live copies go before the assets, because a live copy may share the
    // room data of an asset or of a retired room.
    Run_SetCurrentRoom(nullptr);
    Run_GetLiveRooms().Clear();
    state.rooms.Clear();
    state.retired.Clear();
    FreeOrder();
    FreeNames();
    state.firstRoomVisited = false;
}

// ---------------------------------------------------------------------------------------------
// Queries

CRoom* Room_Get(int32_t index)
{
    // Null covers both an index outside the table and a gap inside it. The negative test must come
    // before the cast, which would turn -1 into a huge number.
    if (index < 0 || static_cast<uint64_t>(index) >= State().rooms.GetLength()) {
        return nullptr;
    }
    return State().rooms[static_cast<uint64_t>(index)];
}

bool Room_Exists(int32_t index)
{
    return Room_Get(index) != nullptr;
}

// This is the table length with gaps included, the bound for loops over indexes. With five slots
// and one gap it gives 5, and Room_CountExisting gives 4.
int32_t Room_Count()
{
    return static_cast<int32_t>(State().rooms.GetLength());
}

int32_t Room_CountExisting()
{
    int32_t count = 0;
    for (int32_t i = 0; i < Room_Count(); ++i) {
        count += Room_Exists(i) ? 1 : 0;
    }
    return count;
}

const char* Room_GetName(int32_t index)
{
    // The result is never null, so it can be printed directly. A real name belongs to the table
    // and is valid only until its slot is freed.
    if (!Room_Exists(index) || static_cast<uint64_t>(index) >= State().names.GetLength() ||
        State().names[static_cast<uint64_t>(index)] == nullptr) {
        return "<undefined>";
    }
    return State().names[static_cast<uint64_t>(index)];
}

// The comparison is exact, including case, and the lowest matching index wins.
int32_t Room_FindByName(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < Room_Count(); ++i) {
        if (Room_Exists(i) && static_cast<uint64_t>(i) < State().names.GetLength()) {
            const char* own = State().names[static_cast<uint64_t>(i)];
            if (own != nullptr && std::strcmp(own, name) == 0) {
                return i;
            }
        }
    }
    return -1;
}

// Ids are appended; whatever the vector already holds is kept.
void Room_GetAssetIds(std::vector<int32_t>* ids)
{
    for (int32_t i = 0; i < Room_Count(); ++i) {
        if (Room_Exists(i)) {
            ids->push_back(i);
        }
    }
}

int32_t Room_First()
{
    return State().orderCount > 0 ? State().order[0] : -1;
}

int32_t Room_Last()
{
    return State().orderCount > 0 ? State().order[State().orderCount - 1] : -1;
}

int32_t Room_Next(int32_t room)
{
    const RoomState& state = State();
    // The search starts at the last entry but one, since the final room has no successor; with
    // fewer than two entries it does not run. Searching backwards matters for duplicates: in the
    // order 4, 7, 4, 9 the room after 4 is 9.
    for (int32_t i = state.orderCount - 2; i >= 0; --i) {
        if (state.order[i] == room) {
            return state.order[i + 1];
        }
    }
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    const RoomState& state = State();
    // This search runs forwards from the second entry, as the first has no predecessor. In the
    // order 4, 7, 4, 9 the room before 4 is 7.
    for (int32_t i = 1; i < state.orderCount; ++i) {
        if (state.order[i] == room) {
            return state.order[i - 1];
        }
    }
    return -1;
}

bool Room_SharesFirstRoomData(const CRoom* room)
{
    const CRoom* first = Room_Get(Room_First());
    // Compares the address of the room data, not its content, so a live copy sharing the first
    // room's record matches. Rooms without data never match, and without a room order the answer
    // is false.
    return room != nullptr && first != nullptr && room->roomData != nullptr && room->roomData == first->roomData;
}

// ---------------------------------------------------------------------------------------------
// Rooms made while the game runs

int32_t Room_Add()
{
    const auto index = static_cast<int32_t>(State().names.GetLength());
    auto* room = new CRoom();
    room->CreateEmptyRoomData();
    return AppendRoom(index, room);
}

int32_t Room_Duplicate(int32_t source)
{
    CRoom* original = Room_Get(source);
    if (original == nullptr) {
        return -1;
    }
    const auto index = static_cast<int32_t>(State().rooms.GetLength());
    auto* room = new CRoom();
    room->ownsRoomData = true;
    // The last argument is false, so the source's instance records are not turned into new
    // instances, unlike in Room_Assign.
    room->CopyFrom(original, false, false);
    return AppendRoom(index, room);
}

bool Room_Assign(int32_t destination, int32_t source)
{
    CRoom* original = Room_Get(source);
    if (original == nullptr || !Room_Exists(destination)) {
        return false;
    }
    auto* room = new CRoom();
    // The copy is complete before the table changes, so assigning a room to itself also works.
    room->CopyFrom(original, false, true);
    RoomState& state = State();
    // The replaced room stays until shutdown: live copies may share its room data.
    const uint64_t slot = static_cast<uint64_t>(destination);
    state.retired.SetLength(state.retired.GetLength() + 1);
    // The old pointer is moved to the retired list before its slot is overwritten. The names table
    // is not touched, so Room_GetName still returns the destination's earlier name.
    state.retired[state.retired.GetLength() - 1] = state.rooms[slot];
    state.rooms[slot] = room;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Counters and flags

int32_t Room_NextInstanceId()
{
    // Increments before returning: after Room_SetLastInstanceId(500) the next id is 501.
    return ++State().lastInstanceId;
}

void Room_SetLastInstanceId(int32_t id)
{
    State().lastInstanceId = id;
}

// Takes a code index as stored in the game data and returns a position in the code list, the
// number Room_GetInstanceCode takes.
int32_t Room_RegisterInstanceCode(int32_t codeIndex)
{
    return Code_Add(static_cast<uint32_t>(codeIndex), 0);
}

CCode* Room_GetInstanceCode(int32_t position)
{
    return Code_Get(position);
}

int32_t Room_GetLastInstanceId()
{
    return State().lastInstanceId;
}

void Room_SetLastTileId(int32_t id)
{
    State().lastTileId = id;
}

int32_t Room_GetLastTileId()
{
    return State().lastTileId;
}

void Room_NoteInstanceDestroyed()
{
    // Goes up when an instance is marked destroyed and down when it is reaped, so the count is the
    // number still waiting.
    ++State().destroyedCount;
}

void Room_NoteInstanceReaped()
{
    --State().destroyedCount;
}

int32_t Room_GetDestroyedCount()
{
    return State().destroyedCount;
}

void Room_ResetDestroyedCount()
{
    State().destroyedCount = 0;
}

bool Room_FirstRoomVisited()
{
    return State().firstRoomVisited;
}

void Room_SetFirstRoomVisited(bool visited)
{
    State().firstRoomVisited = visited;
}

int32_t Room_CodeBlockId(const CCode* code)
{
    // Block 5 is seen by scripts as 100005. A missing block gives -1, outside the range of real
    // ids.
    return code != nullptr ? code->index + kCodeIdBase : -1;
}

int32_t Room_CodePositionId(int32_t position)
{
    // The position is looked up first, so one without a code block gives -1 instead of an id that
    // leads nowhere.
    return Code_Get(position) != nullptr ? position + kCodeIdBase : -1;
}
