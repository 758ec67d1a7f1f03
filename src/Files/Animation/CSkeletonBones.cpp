// CSkeletonInstance bones: setup values shared by the sprite's instances and one instance's current bone values, exchanged through ds_maps.
#include "Files/Animation/CSkeletonInstance.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Code/Script.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"

#include <cmath>
#include <numbers>

namespace {

// A bone whose world position the map leaves within this distance keeps its local x and y from the map.
constexpr float kUnmovedDistance = 0.01f;

// A number the map holds under key; false when it holds none.
bool MapNumber(const CDS_Map* map, const char* key, float* out)
{
    // A missing key leaves *out as it was, so callers can pass a bone's own field and treat the
    // map as a partial edit: a map holding only "x" changes x alone.
    const RValue* value = map->FindText(key);
    if (value == nullptr)
        return false;
    *out = static_cast<float>(RValue_ToReal(value));
    return true;
}

// Adds a numeric entry: the last argument carries text and is null here, while the "parent"
// entries of the callers pass 0.0 and a name.
void PutNumber(CDS_Map* map, const char* key, double value)
{
    map->AddNamedValue(key, value, nullptr);
}

// The bone's world position in the room: turned by the instance's angle and moved to its position.
void RoomPosition(const spBone* bone, const CInstance* instance, double* x, double* y)
{
    // The angle is negated for the room's direction of turning. With imageAngle 90 the sine is -1
    // and the cosine 0, so a bone at (10, 0) lands 10 above the instance's position: (x, y - 10).
    const double a = -static_cast<double>(instance->imageAngle) * std::numbers::pi / 180.0;
    *x = std::cos(a) * bone->worldX - std::sin(a) * bone->worldY + instance->x;
    *y = std::sin(a) * bone->worldX + std::cos(a) * bone->worldY + instance->y;
}

}  // namespace

// A missing skeleton, a null name and an unknown bone all give null, so each caller needs only one
// check on the bone.
spBone* CSkeletonInstance::FindBone(const char* name) const
{
    return skeleton != nullptr && name != nullptr ? spSkeleton_findBone(skeleton, name) : nullptr;
}

bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapIndex) const
{
    const spBone* bone = FindBone(boneName);
    // Taken before the map is looked up and held until return, so the pointer from DS_GetMap is
    // used only under the lock.
    const DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    // Both lookups are checked before Clear, so a failed call leaves the map's old contents in
    // place.
    if (bone == nullptr || map == nullptr)
        return false;
    const spBoneData* data = bone->data;
    map->Clear();
    PutNumber(map, "length", data->length);
    PutNumber(map, "x", data->x);
    PutNumber(map, "y", data->y);
    PutNumber(map, "angle", data->rotation);
    PutNumber(map, "xscale", data->scaleX);
    PutNumber(map, "yscale", data->scaleY);
    // A root bone gets an empty parent name here, whereas GetBoneState leaves the key out.
    map->AddNamedValue("parent", 0.0, data->parent != nullptr ? data->parent->name : "");
    return true;
}

// Reads back what GetBoneData writes, except "parent": the bone hierarchy cannot be changed
// through the map. Keys that are absent keep the present setup value.
bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapIndex)
{
    spBone* bone = FindBone(boneName);
    const DsMutexGuard lock;
    const CDS_Map* map = DS_GetMap(mapIndex);
    if (bone == nullptr || map == nullptr)
        return false;
    // The data is the sprite's: every instance of it takes the new setup.
    spBoneData* data = bone->data;
    MapNumber(map, "length", &data->length);
    MapNumber(map, "x", &data->x);
    MapNumber(map, "y", &data->y);
    MapNumber(map, "angle", &data->rotation);
    MapNumber(map, "xscale", &data->scaleX);
    MapNumber(map, "yscale", &data->scaleY);
    return true;
}

// Reports local values, then world values as the last world transform left them. Nothing is
// recomputed here, so a local value changed since then is not yet reflected in the world entries.
bool CSkeletonInstance::GetBoneState(const CInstance* instance, const char* boneName, int32_t mapIndex) const
{
    const spBone* bone = FindBone(boneName);
    const DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (bone == nullptr || map == nullptr)
        return false;
    map->Clear();
    PutNumber(map, "x", bone->x);
    PutNumber(map, "y", bone->y);
    PutNumber(map, "angle", bone->rotation);
    PutNumber(map, "xscale", bone->scaleX);
    PutNumber(map, "yscale", bone->scaleY);
    double worldX = 0.0, worldY = 0.0;
    RoomPosition(bone, instance, &worldX, &worldY);
    PutNumber(map, "worldX", worldX);
    PutNumber(map, "worldY", worldY);
    // The instance's turn is not part of the bones' transforms, so it is taken off by hand,
    // matching RoomPosition: a bone at 30 degrees on an instance turned by 10 reports 20.
    PutNumber(map, "worldAngleX", spBone_getWorldRotationX(bone) - instance->imageAngle);
    PutNumber(map, "worldAngleY", spBone_getWorldRotationY(bone) - instance->imageAngle);
    PutNumber(map, "worldScaleX", spBone_getWorldScaleX(bone));
    PutNumber(map, "worldScaleY", spBone_getWorldScaleY(bone));
    // The runtime applies no constraints: the applied rotation is the local one.
    PutNumber(map, "appliedAngle", bone->rotation);
    if (bone->parent != nullptr)
        map->AddNamedValue("parent", 0.0, bone->parent->data->name);
    return true;
}

// Angle and scale are written straight to the bone. The position may come from the world or the
// local keys, and a world position that differs from the present one wins over "x" and "y".
bool CSkeletonInstance::SetBoneState(const CInstance* instance, const char* boneName, int32_t mapIndex)
{
    spBone* bone = FindBone(boneName);
    const DsMutexGuard lock;
    const CDS_Map* map = DS_GetMap(mapIndex);
    if (bone == nullptr || map == nullptr)
        return false;
    MapNumber(map, "angle", &bone->rotation);
    MapNumber(map, "xscale", &bone->scaleX);
    MapNumber(map, "yscale", &bone->scaleY);
    double roomX = 0.0, roomY = 0.0;
    // The present room position is the default, so a map without "worldX" and "worldY" counts as
    // unmoved and falls through to the local keys.
    RoomPosition(bone, instance, &roomX, &roomY);
    float worldX = static_cast<float>(roomX), worldY = static_cast<float>(roomY);
    MapNumber(map, "worldX", &worldX);
    MapNumber(map, "worldY", &worldY);
    // The opposite turn to RoomPosition, which brings the room position back into skeleton space.
    // With imageAngle 90, a point 10 above the instance has dx 0 and dy -10 and gives lx 10, ly 0.
    const double b = static_cast<double>(instance->imageAngle) * std::numbers::pi / 180.0;
    const double dx = worldX - instance->x, dy = worldY - instance->y;
    const auto lx = static_cast<float>(std::cos(b) * dx - std::sin(b) * dy);
    const auto ly = static_cast<float>(std::sin(b) * dx + std::cos(b) * dy);
    // The position went through double, float and two turns, so an exact comparison could take
    // rounding for a move and discard the map's "x" and "y".
    if (std::fabs(lx - bone->worldX) <= kUnmovedDistance && std::fabs(ly - bone->worldY) <= kUnmovedDistance) {
        MapNumber(map, "x", &bone->x);
        MapNumber(map, "y", &bone->y);
    } else {
        // A child's x and y are measured in its parent's space, so the target goes through the
        // parent's world matrix, not the bone's own.
        const spBone* frame = bone->parent != nullptr ? bone->parent : bone;
        spBone_worldToLocal(frame, lx, ly, &bone->x, &bone->y);
    }
    return true;
}
