// CSkeletonSprite: the skeleton data a skeleton sprite owns (atlas, JSON reader, skeleton), its loading and queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct spAtlas;
struct spSkeletonClipping;
struct spSkeletonData;
struct spSkeletonJson;
struct SpriteLoadRequest;
struct TPageEntry;

class CDS_List;
class CInstance;
class CSkeletonInstance;
class CSprite;
struct spSkeleton;

class CSkeletonSprite {
public:
    CSkeletonSprite();
    ~CSkeletonSprite();
    // The sprite holds the first reference and every skeleton instance made from the record one more;
    // the last release frees it, so a replaced or deleted sprite leaves live instances their data.
    void AddRef() { ++m_references; }
    void Release();
    int32_t GetReferenceCount() const { return m_references; }
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // A data-file payload of format version 1: one page, sized by the header's words, bound to entry
    // (the sprite's first texture-page entry; null for none).
    static CSkeletonSprite* LoadFromDataV1(const uint8_t* blob, uint32_t jsonLength, uint32_t atlasLength,
                                           uint32_t pageWord, uint32_t pageWidth, uint32_t pageHeight,
                                           TPageEntry* entry);
    // Versions 2 and 3: the texts, then pageCount records (width, height, a word kept unread); page i
    // binds entry i of entries (entryCount of them; pages past them bind none).
    static CSkeletonSprite* LoadFromData(const uint8_t* blob, uint32_t jsonLength, uint32_t atlasLength,
                                         uint32_t pageCount, TPageEntry* const* entries, uint32_t entryCount);
    // From the full path of a ".json" file with its ".atlas" beside it; a request id of 0 or more loads
    // in the background for that sprite-load request.
    static CSkeletonSprite* CreateFromFile(const char* path, int32_t requestId);

    // On a worker, for the request that holds this record: the atlas (its pages only noted in the
    // request) and the skeleton from the request's files; false (with the reader's error) without data.
    bool ReadFromRequest(SpriteLoadRequest* request);
    // On the main thread once the request's page files are read: each page gets its texture from its
    // file; false when the request is not this record's background load.
    bool CreatePageTextures(SpriteLoadRequest* request);

    bool IsValid() const { return json != nullptr && skeletonData != nullptr && atlas != nullptr; }
    int32_t GetAtlasPageCount() const;
    // The texture of page n; the first page's when n is past the last; -1 without one.
    int32_t GetAtlasPageTexture(int32_t n) const;
    bool IsPremultiplied() const { return premultiplied != 0; }
    // Every attachment name any skin holds for the slot, sorted, each once; empty for an unknown slot.
    std::vector<std::string> GetSlotAttachmentNames(const char* slotName) const;
    // Append, in data order, the names of every animation, skin, bone or slot to the list as strings;
    // nothing for a null list or without data.
    void ListAnimations(CDS_List* list) const;
    void ListSkins(CDS_List* list) const;
    void ListBones(CDS_List* list) const;
    void ListSlots(CDS_List* list) const;
    // A new map ("name", "bone", setup "attachment" or "(none)") per slot, its index appended to the list.
    void ListSlotData(CDS_List* list) const;

    // Drawing (main thread). colour: red in the low byte; angle in degrees. The posed skeleton's slots
    // as textured triangles at (x, y), turned about it.
    void DrawSkeleton(spSkeleton* skeleton, float x, float y, uint32_t colour, float alpha, float angle);
    // Sprite drawing's entry: the current skeleton instance's own state when there is one.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
              CSprite* sprite);
    // Null names: the first animation and the default skin; with an instance, its state is posed.
    void DrawWithAnimation(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha, CInstance* instance,
                           CSprite* sprite);
    void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha);
    // A copy of the state posed with the animation and skin (the default one for none), showing the
    // source's custom attachments by slot.
    void DrawInstanceCopy(const CSkeletonInstance* source, const char* animation, const char* skin, float frame,
                          float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    // The posed bounds in the current draw colour (the colour argument is not used).
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, CSprite* sprite);

    // The names of the slots whose attachment contains (px, py) (relative to the instance), topmost
    // first, into list (cleared first); the instance's own state when it has one, else a temporary.
    void FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame, float xscale,
                          float yscale, float angle, float px, float py, CDS_List* list);

    spSkeletonJson* json = nullptr;
    spSkeletonData* skeletonData = nullptr;
    spAtlas* atlas = nullptr;
    spSkeletonClipping* clipper = nullptr; // made by the first draw that clips
    uint8_t premultiplied = 0;

private:
    int32_t m_references = 1;

    bool LoadFiles(const char* name, const char* directory);
    bool LoadFilesAsync(const char* name, const char* directory, int32_t requestId);
    // Reads the restored texts: the atlas (its pages bound as set up by the caller), then the skeleton.
    bool ReadTexts(const char* jsonText, const char* atlasText, uint32_t atlasLength, const char* directory,
                   void* pageOwner = nullptr);
};

struct spMeshAttachment;
struct spSlot;
// Whether some triangle of the posed mesh contains the point (skeleton space).
bool Skeleton_PointInMesh(const spMeshAttachment* mesh, const spSlot* slot, float px, float py);
