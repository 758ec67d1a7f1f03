// The rollback game-state tests' fixture: a room with managed and unmanaged objects, variable helpers, saved sections and whole states, and byte tables.
#pragma once

#include "Harness/DispatchTestSupport.h"

#include "Files/Code/Script.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Objects of the room: two managed ones, one that is not, and the hidden internal object.
constexpr int32_t kPlayerObject = 0;
constexpr int32_t kBulletObject = 1;
constexpr int32_t kWallObject = 2;
constexpr int32_t kInternalObject = 3;
// Instances the load makes take ids from here on, apart from the fixture's own.
constexpr int32_t kLoadedIdBase = 300000;

// Little-endian bytes as a state lays them out.
class Bytes {
public:
    template <typename T>
    Bytes& Put(T value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof value);
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return *this;
    }
    Bytes& U8(uint8_t v) { return Put(v); }
    Bytes& S32(int32_t v) { return Put(v); }
    Bytes& U32(uint32_t v) { return Put(v); }
    Bytes& F64(double v) { return Put(v); }
    Bytes& Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    Bytes& Append(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// An instance section as Rollback_SaveInstances wrote it, with its id list.
struct SavedSection {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> idList;
    uint32_t count = 0;
};

// Everything a test names by id: the variable registry.
int32_t VarId(const char* name);

class GameStateTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new instance of the object in the room (managed when the object is).
    CInstance* Make(int32_t object, float x = 0.0f, float y = 0.0f);

    // Variables: set (the value's reference taken; a fresh string or array value is released after)
    // and read.
    static void Set(KVObjectBase* object, const char* name, RValue value);
    static void SetNumber(KVObjectBase* object, const char* name, double value) { Set(object, name, RValue_MakeReal(value)); }
    static void SetText(KVObjectBase* object, const char* name, const char* text);
    static void SetObject(KVObjectBase* object, const char* name, KVObjectBase* target);
    static RValue* Get(KVObjectBase* object, const char* name);
    static double Number(KVObjectBase* object, const char* name);
    static std::string Text(KVObjectBase* object, const char* name);
    static KVObjectBase* NewStruct();
    // A new array value holding the values (taking references); the caller stores and releases it.
    static RValue NewArray(const std::vector<RValue>& elements);

    // The section of the room as it is now.
    static SavedSection Save();
    // Loads a section into the room, with its id list unless withoutList; false when the reader said so.
    static bool Load(const SavedSection& section, bool withoutList = false);
    // A whole state: frame, room, the section, an input block and the generator's 72 bytes.
    static std::vector<uint8_t> State(uint64_t frame, int32_t room, const SavedSection& section);
    // One value written by a serializer of the room's managed instances, with self.
    static std::vector<uint8_t> Encode(const RValue& value, KVObjectBase* self = nullptr);

    // The room's active instances in list order.
    std::vector<CInstance*> Instances() const;

    CObject* m_player = nullptr;
    CObject* m_bullet = nullptr;
    CObject* m_wall = nullptr;
};
