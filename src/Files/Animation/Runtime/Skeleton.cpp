// Skeleton: a posed skeleton's bones and slots, world transforms, skins and attachments' world vertices.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;

// Every draw turns world y downwards; starting so keeps boxes computed before the first draw the right way up.
int s_yDown = 1;

// Builds the bone's world matrix from its local pose. A local point (x, y) lands at (x * a + y * b
// + worldX, x * c + y * d + worldY). The parent's matrix must already be up to date.
void UpdateBone(spBone* bone)
{
    const spSkeleton* skeleton = bone->skeleton;
    // The y flip is part of the skeleton's scale. It enters at the root and reaches children
    // through the parent's matrix, so it must not be applied to them again.
    float sx = skeleton->scaleX, sy = skeleton->scaleY * (s_yDown ? -1.0f : 1.0f);
    // The y axis is the x axis turned a quarter further (by its own shear): cos(r + 90) = -sin r.
    float rx = (bone->rotation + bone->shearX) * kDegRad;
    float cx = std::cos(rx), sx1 = std::sin(rx), cy = cx, sy1 = sx1;
    // With equal shears both axes share one angle, so the second sine and cosine are computed only
    // when they differ.
    if (bone->shearY != bone->shearX) {
        float ry = (bone->rotation + bone->shearY) * kDegRad;
        cy = std::cos(ry), sy1 = std::sin(ry);
    }
    // (la, lc) is the local x axis and (lb, ld) the y axis, each stretched by its scale. Rotation
    // 90 with scales 2 and 1 gives about (0, 2) and (-1, 0).
    float la = cx * bone->scaleX, lc = sx1 * bone->scaleX;
    float lb = -sy1 * bone->scaleY, ld = cy * bone->scaleY;
    const spBone* parent = bone->parent;
    if (parent == nullptr) {
        // A bone without a parent takes the skeleton's scale and position instead: sx acts on the
        // row that yields world x, sy on the row that yields world y.
        bone->a = la * sx, bone->b = lb * sx, bone->c = lc * sy, bone->d = ld * sy;
        bone->worldX = bone->x * sx + skeleton->x;
        bone->worldY = bone->y * sy + skeleton->y;
        return;
    }
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    bone->worldX = pa * bone->x + pb * bone->y + parent->worldX;
    bone->worldY = pc * bone->x + pd * bone->y + parent->worldY;
    // Such a bone moves with its parent but ignores its rotation and scale. As the parent's matrix
    // is left out, the skeleton's scale and flip must be applied here directly.
    if (bone->data->transformMode == SP_TRANSFORMMODE_ONLYTRANSLATION) {
        bone->a = la * sx, bone->b = lb * sx, bone->c = lc * sy, bone->d = ld * sy;
        return;
    }
    // The other inherit modes are read but composed as normal (see README).
    bone->a = pa * la + pb * lc;
    bone->b = pa * lb + pb * ld;
    bone->c = pc * la + pd * lc;
    bone->d = pc * lb + pd * ld;
}

} // namespace

extern "C" {

// One setting for all skeletons; bones already computed keep their old direction until the next
// spSkeleton_updateWorldTransform.
void spBone_setYDown(int yDown) { s_yDown = yDown; }
int spBone_isYDown(void) { return s_yDown; }

// Resets local values only; the world matrix stays as it was until the next update.
void spBone_setToSetupPose(spBone* self)
{
    const spBoneData* data = self->data;
    self->x = data->x, self->y = data->y, self->rotation = data->rotation;
    self->scaleX = data->scaleX, self->scaleY = data->scaleY;
    self->shearX = data->shearX, self->shearY = data->shearY;
}

// The angle in degrees, from -180 to 180, of the bone's x axis in the world; the next function
// does the same for the y axis.
float spBone_getWorldRotationX(const spBone* self) { return std::atan2(self->c, self->a) * kRadDeg; }
float spBone_getWorldRotationY(const spBone* self) { return std::atan2(self->d, self->b) * kRadDeg; }
// The scale is the length of the axis, so it is never negative, even for a mirrored bone.
float spBone_getWorldScaleX(const spBone* self) { return std::sqrt(self->a * self->a + self->c * self->c); }
float spBone_getWorldScaleY(const spBone* self) { return std::sqrt(self->b * self->b + self->d * self->d); }

// Inverts the bone's matrix. With a = d = 2, b = c = 0 and worldX 10, world x 14 gives 4 * 2 *
// 0.25 = 2.
void spBone_worldToLocal(const spBone* self, float worldX, float worldY, float* localX, float* localY)
{
    float det = self->a * self->d - self->b * self->c;
    // A bone scaled to nothing has no inverse; every point then maps to local (0, 0) instead of
    // dividing by zero.
    float inv = det != 0 ? 1 / det : 0;
    float x = worldX - self->worldX, y = worldY - self->worldY;
    *localX = x * self->d * inv - y * self->b * inv;
    *localY = y * self->a * inv - x * self->c * inv;
}

void spBone_localToWorld(const spBone* self, float localX, float localY, float* worldX, float* worldY)
{
    *worldX = localX * self->a + localY * self->b + self->worldX;
    *worldY = localX * self->c + localY * self->d + self->worldY;
}

// A slot holds a reference to what it shows: a skin disposed while a slot shows one of its
// attachments leaves that attachment alive until the slot lets it go.
void spSlot_setAttachment(spSlot* self, spAttachment* attachment)
{
    if (attachment == self->attachment)
        return;
    if (attachment != nullptr)
        ++attachment->refCount;
    spAttachment* old = self->attachment;
    self->attachment = attachment;
    // Released last, once the slot already points at the new attachment. Null is accepted, so an
    // empty slot needs no check.
    spAttachment_dispose(old);
}

// Restores colour and attachment. A slot without a setup attachment, or whose name is in neither
// the current nor the default skin, ends up empty.
void spSlot_setToSetupPose(spSlot* self)
{
    self->color = self->data->color;
    if (self->darkColor != nullptr && self->data->darkColor != nullptr)
        *self->darkColor = *self->data->darkColor;
    spSlot_setAttachment(self, self->data->attachmentName == nullptr
                                   ? nullptr
                                   : spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, self->data->index,
                                                                          self->data->attachmentName));
}

// Builds a bone and a slot for each entry in data, in the same order, so an index from the data
// also works here. The data is borrowed and must outlive the skeleton. Null data gives null.
spSkeleton* spSkeleton_create(spSkeletonData* data)
{
    if (data == nullptr)
        return nullptr;
    spSkeleton* self = SP_NEW(spSkeleton);
    self->data = data;
    self->scaleX = self->scaleY = 1;
    spColor_setFromFloats(&self->color, 1, 1, 1, 1);
    self->bonesCount = data->bonesCount;
    self->bones = SP_ARRAY(spBone*, data->bonesCount);
    for (int i = 0; i < data->bonesCount; ++i) {
        spBone* bone = SP_NEW(spBone);
        bone->data = data->bones[i];
        bone->skeleton = self;
        // Parents come first in the data, so the parent bone exists already.
        bone->parent = bone->data->parent != nullptr ? self->bones[bone->data->parent->index] : nullptr;
        self->bones[i] = bone;
    }
    self->root = data->bonesCount > 0 ? self->bones[0] : nullptr;
    self->slotsCount = data->slotsCount;
    self->slots = SP_ARRAY(spSlot*, data->slotsCount);
    self->drawOrder = SP_ARRAY(spSlot*, data->slotsCount);
    for (int i = 0; i < data->slotsCount; ++i) {
        spSlot* slot = SP_NEW(spSlot);
        slot->data = data->slots[i];
        // Slots come after bones because each takes its bone by index from the finished array.
        slot->bone = self->bones[slot->data->boneData->index];
        if (slot->data->darkColor != nullptr)
            slot->darkColor = SP_NEW(spColor);
        // Both arrays hold the same slot pointers. Only the order in drawOrder may change; slots
        // stays in data order for lookups by index.
        self->slots[i] = self->drawOrder[i] = slot;
    }
    // Needs all bones and slots in place. No skin is set yet, so the first attachments come from
    // the default skin.
    spSkeleton_setToSetupPose(self);
    return self;
}

void spSkeleton_dispose(spSkeleton* self)
{
    if (self == nullptr)
        return;
    for (int i = 0; i < self->bonesCount; ++i)
        Sp_Free(self->bones[i]);
    for (int i = 0; i < self->slotsCount; ++i) {
        // Gives back the slot's reference before the slot is freed; otherwise the attachment's
        // count would never reach zero.
        spSlot_setAttachment(self->slots[i], nullptr);
        Sp_Free(self->slots[i]->darkColor);
        Sp_Free(self->slots[i]);
    }
    Sp_Free(self->bones);
    Sp_Free(self->slots);
    // Only the array goes: its slots were already freed through the slots array.
    Sp_Free(self->drawOrder);
    Sp_Free(self);
}

// One pass is enough because parents come before their children. Call it after changing local
// poses and before reading world values or computing vertices.
void spSkeleton_updateWorldTransform(const spSkeleton* self)
{
    for (int i = 0; i < self->bonesCount; ++i)
        UpdateBone(self->bones[i]);
}

void spSkeleton_setBonesToSetupPose(const spSkeleton* self)
{
    for (int i = 0; i < self->bonesCount; ++i)
        spBone_setToSetupPose(self->bones[i]);
}

void spSkeleton_setSlotsToSetupPose(const spSkeleton* self)
{
    for (int i = 0; i < self->slotsCount; ++i) {
        // Undoes any reordering of the draw order along with the slot's own state.
        self->drawOrder[i] = self->slots[i];
        spSlot_setToSetupPose(self->slots[i]);
    }
}

void spSkeleton_setToSetupPose(const spSkeleton* self)
{
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

spBone* spSkeleton_findBone(const spSkeleton* self, const char* name)
{
    // The names live in the shared data; the index found there picks this skeleton's own bone.
    spBoneData* data = spSkeletonData_findBone(self->data, name);
    return data != nullptr ? self->bones[data->index] : nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name)
{
    spSlotData* data = spSkeletonData_findSlot(self->data, name);
    return data != nullptr ? self->slots[data->index] : nullptr;
}

// Changes the skin and the attachments that depend on it. The skeleton takes no reference on the
// skin, so the skin must outlive its use here. A null skin leaves the slots showing what they
// show.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin)
{
    if (skin == self->skin)
        return;
    if (skin != nullptr) {
        // With no earlier skin there is nothing to swap, so each slot gets its setup attachment
        // where the new skin has one; other slots stay as they are.
        if (self->skin == nullptr) {
            for (int i = 0; i < self->slotsCount; ++i) {
                const char* name = self->slots[i]->data->attachmentName;
                spAttachment* attachment = name != nullptr ? spSkin_getAttachment(skin, i, name) : nullptr;
                if (attachment != nullptr)
                    spSlot_setAttachment(self->slots[i], attachment);
            }
        } else {
            // Swap each attachment of the old skin that is attached for the new skin's of the same name.
            for (spSkinEntry* entry = self->skin->entries; entry != nullptr; entry = entry->next) {
                spSlot* slot = self->slots[entry->slotIndex];
                // Only a slot showing exactly the old skin's attachment is swapped, so one that
                // was emptied or shows something else is left alone. If the new skin lacks the
                // name, the old attachment stays.
                if (slot->attachment != entry->attachment)
                    continue;
                spAttachment* attachment = spSkin_getAttachment(skin, entry->slotIndex, entry->name);
                if (attachment != nullptr)
                    spSlot_setAttachment(slot, attachment);
            }
        }
    }
    self->skin = skin;
}

// Null clears the skin and counts as success; an unknown name returns 0 and keeps the current
// skin.
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName)
{
    if (skinName == nullptr) {
        spSkeleton_setSkin(self, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(self->data, skinName);
    if (skin == nullptr)
        return 0;
    spSkeleton_setSkin(self, skin);
    return 1;
}

// Looks in the current skin first and then in the default one, so a skin needs to hold only what
// differs. A slot index out of range gives null.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* name)
{
    if (slotIndex < 0 || slotIndex >= self->slotsCount || name == nullptr)
        return nullptr;
    spAttachment* attachment = spSkin_getAttachment(self->skin, slotIndex, name);
    if (attachment == nullptr && self->data->defaultSkin != nullptr)
        attachment = spSkin_getAttachment(self->data->defaultSkin, slotIndex, name);
    return attachment;
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName, const char* name)
{
    spSlotData* slot = spSkeletonData_findSlot(self->data, slotName);
    return slot != nullptr ? spSkeleton_getAttachmentForSlotIndex(self, slot->index, name) : nullptr;
}

// A null attachment name empties the slot. An unknown slot or attachment returns 0 and changes
// nothing.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName)
{
    spSlot* slot = spSkeleton_findSlot(self, slotName);
    if (slot == nullptr)
        return 0;
    spAttachment* attachment = nullptr;
    if (attachmentName != nullptr) {
        attachment = spSkeleton_getAttachmentForSlotIndex(self, slot->data->index, attachmentName);
        if (attachment == nullptr)
            return 0;
    }
    spSlot_setAttachment(slot, attachment);
    return 1;
}

// Writes x and y for four corners, stride floats apart, in the order of the stored offsets. With
// offset 0 and stride 4 the pairs start at 0, 4, 8 and 12, leaving room between them for other
// vertex data.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spBone* bone, float* vertices,
                                             int offset, int stride)
{
    for (int corner = 0; corner < 4; ++corner) {
        float ox = self->offset[corner * 2], oy = self->offset[corner * 2 + 1];
        float* out = vertices + offset + corner * stride;
        out[0] = ox * bone->a + oy * bone->b + bone->worldX;
        out[1] = ox * bone->c + oy * bone->d + bone->worldY;
    }
}

void spVertexAttachment_computeWorldVertices(const spVertexAttachment* self, const spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride)
{
    // count arrives as a number of floats, two per vertex, and becomes the end index in the
    // output. Offset 2, count 8 and stride 4 give 2 + 4 * 4 = 18, so pairs start at 2, 6, 10 and
    // 14.
    count = offset + (count >> 1) * stride;
    const float* vertices = self->vertices;
    // Without bone indices the vertices are plain x, y pairs relative to the slot's bone.
    if (self->bones == nullptr) {
        const spBone* bone = slot->bone;
        for (int v = start, w = offset; w < count; v += 2, w += stride) {
            float vx = vertices[v], vy = vertices[v + 1];
            worldVertices[w] = vx * bone->a + vy * bone->b + bone->worldX;
            worldVertices[w + 1] = vx * bone->c + vy * bone->d + bone->worldY;
        }
        return;
    }
    // Weighted: skip the influences of the vertices before start.
    int v = 0, b = 0;
    // Each vertex is stored in bones as a number n followed by n bone indices, and in vertices as
    // n groups of x, y, weight. Entries vary in length, so start is reached by walking: with bones
    // 2, 0, 3, 1, 5 and start 2, v becomes 3 and b becomes 6.
    for (int i = 0; i < start; i += 2) {
        int n = self->bones[v];
        v += n + 1;
        b += n * 3;
    }
    spBone* const* skeletonBones = slot->bone->skeleton->bones;
    for (int w = offset; w < count; w += stride) {
        float wx = 0, wy = 0;
        int n = self->bones[v++];
        for (int end = v + n; v < end; ++v, b += 3) {
            const spBone* bone = skeletonBones[self->bones[v]];
            float vx = vertices[b], vy = vertices[b + 1], weight = vertices[b + 2];
            // Each influence has its own position relative to its bone, and the results are added
            // by weight. Nothing is normalised here, so the weights of a vertex must sum to 1 in
            // the data.
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}

} // extern "C"
