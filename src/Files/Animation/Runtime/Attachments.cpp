// Attachments: region, mesh, bounding-box and clipping attachments, their loader over an atlas, and skins.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// Makes a zeroed attachment with its own copy of the name. T must begin with its spAttachment part
// for the cast to hold. The reference count stays 0, so the caller must set it or hand the
// attachment to something that counts it.
template <typename T>
T* NewAttachment(const char* name, spAttachmentType type)
{
    T* attachment = SP_NEW(T);
    spAttachment* base = reinterpret_cast<spAttachment*>(attachment);
    base->name = Sp_StrDup(name);
    base->type = type;
    return attachment;
}

void SetWhite(spColor* color) { spColor_setFromFloats(color, 1, 1, 1, 1); }

void DisposeVertexParts(spVertexAttachment* self)
{
    Sp_Free(self->bones);
    Sp_Free(self->vertices);
}

// Frees what this mesh owns. The uvs array is its own even when linked, because Sp_LinkMesh
// computes it afresh for each linked mesh.
void DisposeMesh(spMeshAttachment* mesh)
{
    Sp_Free(const_cast<char*>(mesh->path));
    Sp_Free(mesh->uvs);
    if (mesh->parentMesh == nullptr) { // a linked mesh borrows its parent's geometry
        DisposeVertexParts(&mesh->super);
        Sp_Free(mesh->regionUVs);
        Sp_Free(mesh->triangles);
    } else {
        // Gives back the reference Sp_LinkMesh took on the root mesh. The root, and the arrays
        // borrowed from it, go only once its last holder has let go.
        spAttachment_dispose(&mesh->parentMesh->super.super);
    }
}

} // namespace

extern "C" {

// Drops one reference and frees the attachment when none is left. Skins, slots and linked meshes
// each hold their own, so this must be called once per reference held.
void spAttachment_dispose(spAttachment* self)
{
    if (self == nullptr || --self->refCount > 0)
        return;
    // The type picks the struct the cast assumes, so it must match the struct that was allocated.
    switch (self->type) {
    case SP_ATTACHMENT_REGION:
        Sp_Free(const_cast<char*>(reinterpret_cast<spRegionAttachment*>(self)->path));
        break;
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH:
        DisposeMesh(reinterpret_cast<spMeshAttachment*>(self));
        break;
    case SP_ATTACHMENT_BOUNDING_BOX:
    case SP_ATTACHMENT_CLIPPING:
        DisposeVertexParts(reinterpret_cast<spVertexAttachment*>(self));
        break;
    default:
        break;
    }
    Sp_Free(const_cast<char*>(self->name));
    Sp_Free(self);
}

// Computes the four corners relative to the bone from size, scale, rotation and position. Call it
// again after changing any of these; the loader does not call it, so a new attachment's corners
// are all zero until then.
void spRegionAttachment_updateOffset(spRegionAttachment* self)
{
    float ow = self->regionOriginalWidth > 0 ? static_cast<float>(self->regionOriginalWidth) : 1.0f;
    float oh = self->regionOriginalHeight > 0 ? static_cast<float>(self->regionOriginalHeight) : 1.0f;
    // Width and height describe the untrimmed image, so this is the scale from its pixels to
    // attachment units. Width 200 over an original width of 100 gives 2.
    float regionScaleX = self->width / ow * self->scaleX;
    float regionScaleY = self->height / oh * self->scaleY;
    // The untrimmed image is centred on the origin, and the trimmed part starts at its offset
    // inside it. With width 200, original width 100, offset 10 and region width 80 at scale 1,
    // left is -100 + 20 = -80 and right is -80 + 160 = 80.
    float left = -self->width / 2 * self->scaleX + self->regionOffsetX * regionScaleX;
    float bottom = -self->height / 2 * self->scaleY + self->regionOffsetY * regionScaleY;
    float right = left + self->regionWidth * regionScaleX;
    float top = bottom + self->regionHeight * regionScaleY;
    float c = std::cos(self->rotation * kDegRad), s = std::sin(self->rotation * kDegRad);
    // The corner order must match the one in spRegionAttachment_setUVs, or the texture lands on
    // the wrong corners.
    const float corners[4][2] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
    for (int i = 0; i < 4; ++i) {
        self->offset[i * 2] = corners[i][0] * c - corners[i][1] * s + self->x;
        self->offset[i * 2 + 1] = corners[i][0] * s + corners[i][1] * c + self->y;
    }
}

void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int degrees)
{
    // Corners BL, UL, UR, BR; a region stored turned by 90 degrees reads its texture turned back.
    const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
    const float turned[8] = {u2, v2, u, v2, u, v, u2, v};
    std::memcpy(self->uvs, degrees == 90 ? turned : plain, sizeof self->uvs);
}

// Maps the mesh's own 0 to 1 coordinates into its atlas rectangle. worldVerticesLength, regionUVs
// and the region fields must be set first. The old array is freed, so it can be called again, but
// earlier pointers to uvs are then stale.
void spMeshAttachment_updateUVs(spMeshAttachment* self)
{
    int count = self->super.worldVerticesLength;
    Sp_Free(self->uvs);
    self->uvs = SP_ARRAY(float, count);
    float width = self->regionU2 - self->regionU, height = self->regionV2 - self->regionV;
    for (int i = 0; i + 1 < count; i += 2) {
        float ru = self->regionUVs[i], rv = self->regionUVs[i + 1];
        // For a turned region the axes swap and one runs backwards. With ru 0.25 and rv 0.5, u
        // lies halfway across the rectangle and v three quarters of the way down it.
        if (self->regionDegrees == 90) {
            self->uvs[i] = self->regionU + rv * width;
            self->uvs[i + 1] = self->regionV + (1 - ru) * height;
        } else {
            self->uvs[i] = self->regionU + ru * width;
            self->uvs[i + 1] = self->regionV + rv * height;
        }
    }
}

// The loader only borrows the atlas; disposing the loader leaves it alone.
spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas)
{
    spAttachmentLoader* loader = SP_NEW(spAttachmentLoader);
    loader->atlas = atlas;
    return loader;
}

void spAttachmentLoader_dispose(spAttachmentLoader* self)
{
    if (self == nullptr)
        return;
    Sp_Free(const_cast<char*>(self->error1));
    Sp_Free(const_cast<char*>(self->error2));
    Sp_Free(self);
}

// Makes an attachment of the given type, or returns null with the reason in error1 and error2.
// Images are looked up by path, while name only labels the result. Geometry and placement are left
// for the caller to fill in.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin*, spAttachmentType type,
                                                  const char* name, const char* path)
{
    // Errors belong to the latest call only, so the strings from an earlier failure are invalid
    // from here on.
    Sp_Free(const_cast<char*>(self->error1));
    Sp_Free(const_cast<char*>(self->error2));
    self->error1 = self->error2 = nullptr;
    spAtlasRegion* region = nullptr;
    // Only these types draw an image; bounding boxes and clipping shapes need no region and so
    // cannot fail the lookup.
    if (type == SP_ATTACHMENT_REGION || type == SP_ATTACHMENT_MESH || type == SP_ATTACHMENT_LINKED_MESH) {
        region = spAtlas_findRegion(self->atlas, path);
        if (region == nullptr) {
            self->error1 = Sp_StrDup("Region not found: ");
            self->error2 = Sp_StrDup(path);
            return nullptr;
        }
    }
    spAttachment* made = nullptr;
    switch (type) {
    case SP_ATTACHMENT_REGION: {
        spRegionAttachment* att = NewAttachment<spRegionAttachment>(name, type);
        att->scaleX = att->scaleY = 1;
        SetWhite(&att->color);
        // This points into the atlas without a copy, so the atlas must live as long as the
        // attachment is drawn.
        att->rendererObject = region;
        att->regionOffsetX = region->offsetX, att->regionOffsetY = region->offsetY;
        att->regionWidth = region->width, att->regionHeight = region->height;
        att->regionOriginalWidth = region->originalWidth, att->regionOriginalHeight = region->originalHeight;
        spRegionAttachment_setUVs(att, region->u, region->v, region->u2, region->v2, region->degrees);
        made = &att->super;
        break;
    }
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH: {
        spMeshAttachment* att = NewAttachment<spMeshAttachment>(name, type);
        SetWhite(&att->color);
        att->rendererObject = region;
        // The rectangle is only stored here; uvs wait for spMeshAttachment_updateUVs, since the
        // mesh has no vertices yet.
        att->regionU = region->u, att->regionV = region->v, att->regionU2 = region->u2, att->regionV2 = region->v2;
        att->regionDegrees = region->degrees;
        att->regionOffsetX = region->offsetX, att->regionOffsetY = region->offsetY;
        att->regionWidth = region->width, att->regionHeight = region->height;
        att->regionOriginalWidth = region->originalWidth, att->regionOriginalHeight = region->originalHeight;
        made = &att->super.super;
        break;
    }
    case SP_ATTACHMENT_BOUNDING_BOX:
        made = &NewAttachment<spBoundingBoxAttachment>(name, type)->super.super;
        break;
    case SP_ATTACHMENT_CLIPPING:
        made = &NewAttachment<spClippingAttachment>(name, type)->super.super;
        break;
    default:
        self->error1 = Sp_StrDup("Unsupported attachment type: ");
        self->error2 = Sp_StrDup(name);
        return nullptr;
    }
    // This reference is the caller's. Putting the attachment in a skin adds another, so the caller
    // still has to release its own.
    made->refCount = 1;
    return made;
}

spSkin* spSkin_create(const char* name)
{
    spSkin* skin = SP_NEW(spSkin);
    skin->name = Sp_StrDup(name);
    return skin;
}

// Releases the skin's reference on each attachment; one that a slot still shows stays alive.
void spSkin_dispose(spSkin* self)
{
    if (self == nullptr)
        return;
    for (spSkinEntry* entry = self->entries; entry != nullptr;) {
        spSkinEntry* next = entry->next;
        spAttachment_dispose(entry->attachment);
        Sp_Free(const_cast<char*>(entry->name));
        Sp_Free(entry);
        entry = next;
    }
    Sp_Free(const_cast<char*>(self->name));
    Sp_Free(self);
}

// Stores the attachment under slot index and name, replacing an entry with the same pair. The name
// is copied. A null attachment keeps its entry, and lookups then return null as if it were
// missing.
void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment)
{
    // Count the new reference before releasing the old one: when both are the same attachment with
    // a count of 1, the other order would free it.
    if (attachment != nullptr)
        ++attachment->refCount;
    // link is the address of the pointer to the current entry, so after a search without a match
    // it is the place to append.
    spSkinEntry** link = &self->entries;
    for (; *link != nullptr; link = &(*link)->next) {
        if ((*link)->slotIndex == slotIndex && std::strcmp((*link)->name, name) == 0) {
            spAttachment_dispose((*link)->attachment);
            (*link)->attachment = attachment;
            return;
        }
    }
    spSkinEntry* entry = SP_NEW(spSkinEntry);
    entry->slotIndex = slotIndex;
    entry->name = Sp_StrDup(name);
    entry->attachment = attachment;
    *link = entry; // kept in insertion order
}

// A null skin finds nothing, which lets a skeleton without a skin ask without checking.
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name)
{
    if (self == nullptr || name == nullptr)
        return nullptr;
    for (spSkinEntry* entry = self->entries; entry != nullptr; entry = entry->next)
        if (entry->slotIndex == slotIndex && std::strcmp(entry->name, name) == 0)
            return entry->attachment;
    return nullptr;
}

spSkinEntry* spSkin_getAttachments(const spSkin* self) { return self != nullptr ? self->entries : nullptr; }

// Adds the other skin's entries to this one, replacing those with the same slot and name.
// Attachments other than meshes are shared by reference; a mesh gets a linked copy with its own
// colour and uvs over shared geometry.
void spSkin_copySkin(spSkin* self, const spSkin* other)
{
    for (spSkinEntry* entry = other->entries; entry != nullptr; entry = entry->next) {
        spAttachment* source = entry->attachment;
        if (source == nullptr || (source->type != SP_ATTACHMENT_MESH && source->type != SP_ATTACHMENT_LINKED_MESH)) {
            spSkin_setAttachment(self, entry->slotIndex, entry->name, source);
            continue;
        }
        spMeshAttachment* mesh = reinterpret_cast<spMeshAttachment*>(source);
        spMeshAttachment* linked = NewAttachment<spMeshAttachment>(source->name, SP_ATTACHMENT_LINKED_MESH);
        linked->rendererObject = mesh->rendererObject;
        linked->path = Sp_StrDup(mesh->path);
        linked->color = mesh->color;
        linked->regionU = mesh->regionU, linked->regionV = mesh->regionV;
        linked->regionU2 = mesh->regionU2, linked->regionV2 = mesh->regionV2;
        linked->regionDegrees = mesh->regionDegrees;
        linked->regionOffsetX = mesh->regionOffsetX, linked->regionOffsetY = mesh->regionOffsetY;
        linked->regionWidth = mesh->regionWidth, linked->regionHeight = mesh->regionHeight;
        linked->regionOriginalWidth = mesh->regionOriginalWidth;
        linked->regionOriginalHeight = mesh->regionOriginalHeight;
        // The region fields above must be set by now, because linking computes the uvs from them.
        Sp_LinkMesh(linked, mesh);
        // The linked mesh still has a count of 0, so the skin's reference becomes its only one.
        spSkin_setAttachment(self, entry->slotIndex, entry->name, &linked->super.super);
    }
}

} // extern "C"

void Sp_LinkMesh(spMeshAttachment* linked, spMeshAttachment* parent)
{
    // Links always go to the mesh that owns the geometry: if B is linked to A, linking C to B
    // gives C the parent A. One step thus reaches the owner.
    spMeshAttachment* root = parent->parentMesh != nullptr ? parent->parentMesh : parent;
    linked->parentMesh = root;
    // Keeps the root alive while its arrays are borrowed below; DisposeMesh gives this back.
    ++root->super.super.refCount;
    linked->super.bonesCount = root->super.bonesCount;
    linked->super.bones = root->super.bones;
    linked->super.verticesCount = root->super.verticesCount;
    linked->super.vertices = root->super.vertices;
    linked->super.worldVerticesLength = root->super.worldVerticesLength;
    linked->regionUVs = root->regionUVs;
    linked->trianglesCount = root->trianglesCount;
    linked->triangles = root->triangles;
    linked->hullLength = root->hullLength;
    linked->width = root->width, linked->height = root->height;
    spMeshAttachment_updateUVs(linked);
}
