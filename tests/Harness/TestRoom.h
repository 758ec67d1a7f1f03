// The one room fixture of the tests: empty object definitions and deferred lists, a fresh current room, and its instances deleted at the end.
#pragma once

#include <vector>

class CInstance;
class CRoom;

class TestRoom {
public:
    // Starts the object table and the step's deferred lists empty and makes a new room current.
    CRoom* Open();
    // Deletes the instances handed over with Own (out of the id table first), the room, the deferred
    // lists, the collision index and the object definitions.
    void Close();

    // The instance is deleted by Close unless Disown takes it back first.
    void Own(CInstance* instance);
    void Disown(CInstance* instance);
    // Forgets every owned instance (when the test deleted them some other way).
    void DisownAll() { m_instances.clear(); }

    CRoom* Room() const { return m_room; }

private:
    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_instances;
};
