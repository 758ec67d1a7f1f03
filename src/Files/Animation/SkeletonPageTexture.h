// SkeletonPageTexture: the texture an atlas page of a skeleton sprite draws with, and the binding of data-file pages.
#pragma once

#include <cstdint>

struct TPageEntry;
struct spAtlas;
struct spAtlasPage;

struct SkeletonPageTexture {
    TPageEntry* tpe = nullptr; // the page of a data-file sprite; null otherwise
    int32_t textureId = -1;    // an engine texture when there is no page entry
    uint8_t shared = 0;        // the texture belongs to something else: never freed with the page
};

// One data-file page: its size as stored, a word kept unread, and its texture-page entry.
struct SkeletonPageBinding {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t unused = 0;
    TPageEntry* tpe = nullptr;
};

// The pages the next atlas binds in order (pages beyond them bind the last); none: pages load from files.
void SkeletonPages_SetBindings(const SkeletonPageBinding* bindings, uint32_t count);
// While set, an atlas's disposal frees its pages' records and the textures they own.
void SkeletonPages_SetDestroying(bool destroying);
// A record of a texture that belongs to something else (never freed with the page).
SkeletonPageTexture* SkeletonPages_NewSharedRecord(int32_t textureId);
// Disposes an atlas with its pages' records (and the textures they own).
void SkeletonPages_DisposeAtlas(spAtlas* atlas);
// The texture a page draws with: its entry's when it has one, else its own; -1 without a record.
int32_t SkeletonPages_GetTexture(const SkeletonPageTexture* record);
// Binds a page to a texture decoded from its file's bytes (by their leading bytes), taking the decoded
// size; a file it cannot decode (or none) leaves the page without a record.
void SkeletonPages_BindFileData(spAtlasPage* page, const uint8_t* data, uint32_t size);
// Binds a page to a texture made from pixels decoded earlier (on a worker), taking their size.
void SkeletonPages_BindPixels(spAtlasPage* page, const uint8_t* pixels, int32_t width, int32_t height);
