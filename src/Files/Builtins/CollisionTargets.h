// The query targets of the collision, place and position built-ins: arrays, tilemap references, tag checks, and the ordering of list results.
#pragma once

#include <cstdint>

#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Layer/TilemapCollision.h"
#include "Files/Run/CollisionHitList.h"

class CDS_List;

// Whether the value is a reference with the tilemap tag.
bool Collision_IsTilemapRef(const RValue& value);
// The instance reference of an instance (noone for null).
RValue Collision_InstanceRef(const CInstance* instance);
// Raises "<subject> being called with handle that isn't a tilemap, instance or object <tag>\n" for a
// reference whose tag names neither an instance nor an object; the caller then goes on with the value
// read as a number (errors suppressed).
void Collision_CheckTag(const RValue& value, const char* subject);

// Runs a query over the target value: an array element by element, a tilemap reference through
// tilemap(elementId, hits), anything else (after the tag check) read as a target number through
// instances(target, hits). Without a hit list the first hit ends the query and is the answer (the
// tilemap reference that named it, or the instance's reference), else noone; with one every test
// appends its hits and the answer is noone.
template <class TilemapTest, class InstanceTest>
RValue Collision_QueryTarget(RValue* target, const char* subject, CollisionHitList* hits, TilemapTest tilemap,
                             InstanceTest instances)
{
    const RValue none = Collision_InstanceRef(nullptr);
    auto tryTilemap = [&](const RValue& value) {
        return tilemap(static_cast<int32_t>(static_cast<uint32_t>(value.i64)), hits) && hits == nullptr;
    };
    auto tryInstances = [&](RValue* value, RValue* found) {
        CInstance* instance = instances(KVGetInt32(value, 0), hits);
        if (instance == nullptr || hits != nullptr) {
            return false;
        }
        *found = Collision_InstanceRef(instance);
        return true;
    };
    RValue found = none;
    if (target->Kind() == KIND_ARRAY) {
        RefArray* array = target->arr;
        for (int32_t i = 0; array != nullptr && i < array->length; ++i) {
            RValue* element = &array->elements[i];
            if (Collision_IsTilemapRef(*element)) {
                if (tryTilemap(*element)) {
                    return *element;
                }
            } else if (tryInstances(element, &found)) {
                return found;
            }
        }
        return none;
    }
    if (Collision_IsTilemapRef(*target)) {
        return tryTilemap(*target) ? *target : none;
    }
    Collision_CheckTag(*target, subject);
    return tryInstances(target, &found) ? found : none;
}

// Appends the hits to the destination in hit order, or ordered by the squared distance from (x, y)
// of each instance's position and of each tilemap's own x and y (0 for a tilemap no longer found).
// Entries at equal distance come in no defined order.
void Collision_SortListByDistance(const CollisionHitList& hits, CDS_List* destination, float x, float y, bool ordered);
