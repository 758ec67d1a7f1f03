// Slots under a point: the regions, meshes and bounding boxes of a posed skeleton that contain it, topmost first.
#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Code/Script.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/DsStore.h"

#include <optional>
#include <vector>

namespace {

// Which side of the edge from point i to point j (x, y pairs) the point lies on.
float EdgeSide(const float* p, int i, int j, float px, float py)
{
    // Sign of a cross product: for the edge (0,0) to (10,0), the point (5,3) gives -30, (5,-3)
    // gives 30, and a point on the edge's line gives 0.
    return (p[j * 2 + 1] - p[i * 2 + 1]) * (px - p[i * 2]) - (p[j * 2] - p[i * 2]) * (py - p[i * 2 + 1]);
}

// Whether the point lies strictly inside the convex polygon of the points at the indices (edges from
// each to the next, the last back to the first): on one side of every edge. Either side counts: a
// mirrored pose (one negative scale) turns the winding over, and a mirrored instance must still be hit.
bool InsideConvex(const float* p, const int* indices, int count, float px, float py)
{
    bool allBelow = true;
    bool allAbove = true;
    // A side of exactly 0 clears both flags, so a point on an edge counts as outside and a shape
    // collapsed to a line is never hit.
    for (int k = 0; k < count; ++k) {
        const float side = EdgeSide(p, indices[k], indices[k + 1 < count ? k + 1 : 0], px, py);
        allBelow = allBelow && side < 0.0f;
        allAbove = allAbove && side > 0.0f;
    }
    // Without the count test an empty polygon would leave both flags true and contain every point.
    return count > 0 && (allBelow || allAbove);
}

bool PointInRegion(const spRegionAttachment* region, const spSlot* slot, float px, float py)
{
    // Four corners as x, y pairs written from offset 0 with a stride of 2, in the outline order
    // that kCorners walks.
    float p[8];
    spRegionAttachment_computeWorldVertices(region, slot->bone, p, 0, 2);
    static constexpr int kCorners[] = {0, 1, 2, 3};
    return InsideConvex(p, kCorners, 4, px, py);
}

bool PointInBox(const spVertexAttachment* box, const spSlot* slot, float px, float py)
{
    // worldVerticesLength counts floats, two to a point. One or two points pass this test but
    // enclose nothing: a single point's edge gives side 0, and two points give opposite signs.
    const int points = box->worldVerticesLength / 2;
    if (points < 1)
        return false;
    std::vector<float> p(static_cast<size_t>(points) * 2);
    // The runtime wants the number of floats here, not of points.
    spVertexAttachment_computeWorldVertices(box, slot, 0, points * 2, p.data(), 0, 2);
    std::vector<int> order(static_cast<size_t>(points));
    for (int k = 0; k < points; ++k)
        order[static_cast<size_t>(k)] = k;
    return InsideConvex(p.data(), order.data(), points, px, py);
}

bool SlotContains(const spSlot* slot, float px, float py)
{
    // The attachment is read without a test, so the caller must skip slots that show none, as
    // FindSlotsAtPoint does.
    const spAttachment* attachment = slot->attachment;
    switch (attachment->type) {
    case SP_ATTACHMENT_REGION:
        return PointInRegion(reinterpret_cast<const spRegionAttachment*>(attachment), slot, px, py);
    case SP_ATTACHMENT_BOUNDING_BOX:
        return PointInBox(reinterpret_cast<const spVertexAttachment*>(attachment), slot, px, py);
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH:
        return Skeleton_PointInMesh(reinterpret_cast<const spMeshAttachment*>(attachment), slot, px, py);
    // Attachments of other types have no area to hit.
    default:
        return false;
    }
}

}  // namespace

bool Skeleton_PointInMesh(const spMeshAttachment* mesh, const spSlot* slot, float px, float py)
{
    const int length = mesh->super.worldVerticesLength;
    if (length < 2)
        return false;
    std::vector<float> p(static_cast<size_t>(length));
    spVertexAttachment_computeWorldVertices(&mesh->super, slot, 0, length, p.data(), 0, 2);
    // Indices come three to a triangle; the bound on t + 2 leaves out an incomplete last triple.
    for (int t = 0; t + 2 < mesh->trianglesCount; t += 3) {
        const int triangle[] = {mesh->triangles[t], mesh->triangles[t + 1], mesh->triangles[t + 2]};
        if (InsideConvex(p.data(), triangle, 3, px, py))
            return true;
    }
    return false;
}

// Poses a skeleton at the given frame and transform, then tests its slots one by one. With an
// instance that has a skeleton, that skeleton itself is posed, so an animation or skin given here
// stays set on it after the query.
void CSkeletonSprite::FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame,
                                       float xscale, float yscale, float angle, float px, float py, CDS_List* list)
{
    if (list == nullptr)
        return;
    // Cleared before the later early return, so a sprite that yields no skeleton gives an empty
    // list and not the names of an earlier query.
    list->Clear();
    spBone_setYDown(1);
    CSkeletonInstance* state = instance != nullptr ? instance->GetSkeleton() : nullptr;
    std::optional<CSkeletonInstance> temporary;
    if (state != nullptr) {
        // A null name keeps what the instance already plays or wears.
        if (animation != nullptr)
            state->SetAnimation(animation, true, nullptr);
        if (skin != nullptr)
            state->SetSkinByName(skin);
    } else {
        // Held at function scope because state points into it until the end. Here the names are
        // passed on even when null, as there is no current choice to keep.
        temporary.emplace(this);
        state = &*temporary;
        state->SetAnimation(animation, true, nullptr);
        state->SetSkinByName(skin);
    }
    if (state->skeleton == nullptr)
        return;
    // Declared after the temporary, so it ends before the temporary is destroyed.
    const CSkeletonInstance::BusyScope busy(state);
    state->Update(frame, xscale, yscale, angle, instance, nullptr);
    std::vector<const char*> hits;
    // The draw order runs from back to front, so later hits lie over earlier ones. The vector
    // keeps only pointers to names owned by the skeleton data.
    for (int i = 0; i < state->skeleton->slotsCount; ++i) {
        const spSlot* slot = state->skeleton->drawOrder[i];
        if (slot->attachment != nullptr && SlotContains(slot, px, py))
            hits.push_back(slot->data->name);
    }
    // Walked backwards to put the topmost first: hits on body, arm, hand are listed as hand, arm,
    // body.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        RValue name = RValue_MakeUndefined();
        RValue_InitString(&name, *it);
        list->Add(&name);
        RValue_Free(&name);
    }
}

namespace {

void AddName(CDS_List* list, const char* name)
{
    // A null name becomes an empty string, so the entry is still added.
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, name != nullptr ? name : "");
    list->Add(&value);
    RValue_Free(&value);
}

// Every name the getter gives for indices 0 .. count - 1, appended in order.
template <typename Item>
void AddNames(CDS_List* list, Item* const* items, int count)
{
    if (list == nullptr || items == nullptr)
        return;
    // A null item also adds an empty entry, which keeps the entries in step with the item indices.
    for (int i = 0; i < count; ++i)
        AddName(list, items[i] != nullptr ? items[i]->name : nullptr);
}

}  // namespace

// Appends without clearing, as the other List methods do; a sprite without skeleton data adds
// nothing.
void CSkeletonSprite::ListAnimations(CDS_List* list) const
{
    if (skeletonData != nullptr)
        AddNames(list, skeletonData->animations, skeletonData->animationsCount);
}

void CSkeletonSprite::ListSkins(CDS_List* list) const
{
    if (skeletonData != nullptr)
        AddNames(list, skeletonData->skins, skeletonData->skinsCount);
}

void CSkeletonSprite::ListBones(CDS_List* list) const
{
    if (skeletonData != nullptr)
        AddNames(list, skeletonData->bones, skeletonData->bonesCount);
}

void CSkeletonSprite::ListSlots(CDS_List* list) const
{
    if (skeletonData != nullptr)
        AddNames(list, skeletonData->slots, skeletonData->slotsCount);
}

// Adds one new map per slot and lists the map's index as a number. The maps are not destroyed
// here, so they remain for the user of the list to destroy.
void CSkeletonSprite::ListSlotData(CDS_List* list) const
{
    if (list == nullptr || skeletonData == nullptr)
        return;
    for (int i = 0; i < skeletonData->slotsCount; ++i) {
        const spSlotData* slot = skeletonData->slots[i];
        const char* bone = slot->boneData != nullptr && slot->boneData->name != nullptr ? slot->boneData->name : "";
        const char* attachment = slot->attachmentName != nullptr ? slot->attachmentName : "(none)";
        // Each key is followed by a number and a text; the number is 0.0 where the text is the
        // value.
        const int32_t map = CreateDsMap(3, "name", 0.0, slot->name != nullptr ? slot->name : "", "bone", 0.0, bone,
                                        "attachment", 0.0, attachment);
        RValue index = RValue_MakeReal(map);
        list->Add(&index);
    }
}
