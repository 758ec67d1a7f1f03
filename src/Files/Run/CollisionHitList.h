// CollisionHitList: the hits a list query gathers before they are ordered into the script's list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;

// One hit: an instance, or a tilemap element by its id (instance null).
struct CollisionHit {
    CInstance* instance;
    int32_t tilemapId;
};

// Filled by the shape, place and position back ends and the tilemap tests, in the order they meet
// their hits; made and dropped by one list query.
class CollisionHitList {
public:
    void AddInstance(CInstance* instance) { m_hits.push_back(CollisionHit{instance, -1}); }
    void AddTilemap(int32_t elementId) { m_hits.push_back(CollisionHit{nullptr, elementId}); }
    size_t Size() const { return m_hits.size(); }
    const CollisionHit& operator[](size_t index) const { return m_hits[index]; }

private:
    std::vector<CollisionHit> m_hits;
};
