// CCameraManager: the camera table (a camera's id is its slot) and its saved-game form.
#pragma once

#include <cstdint>

class CCamera;
class IBuffer;

class CCameraManager {
public:
    CCameraManager() = default;
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // The camera with that id, or null.
    CCamera* GetCamera(int32_t id) const;
    // Puts the camera into the slot of its id (grown when needed; a camera already there is
    // destroyed); false for a negative id.
    bool InsertCamera(CCamera* camera);
    // Destroys every camera; the table keeps its slots.
    void DestroyAll();
    // Takes the other table's cameras, destroying its own; the other is left empty.
    void TakeFrom(CCameraManager& other);
    int32_t GetCapacity() const { return m_capacity; }

    // The table: s32 slot count, then per slot s32 1 and the camera, or s32 0.
    void Serialise(IBuffer* buffer) const;
    // Destroys every camera, then reads a table; false (with the table left empty) when a count,
    // an id or a record does not fit the bytes left, or an id does not match its slot.
    bool Deserialise(IBuffer* buffer);

private:
    bool Grow(int32_t capacity);

    CCamera** m_slots = nullptr;
    int32_t m_capacity = 0;
};

// The game's camera table.
CCameraManager& Camera_GetManager();
