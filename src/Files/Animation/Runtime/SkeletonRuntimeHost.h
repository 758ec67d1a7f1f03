// SkeletonRuntimeHost: what the program defines for the skeletal-animation runtime: page textures and event records.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct spAtlasPage;
struct spEvent;
struct spEventData;

// Binds a page to a texture (path is the atlas directory joined with the page name), in file order.
void _spAtlasPage_createTexture(struct spAtlasPage* self, const char* path);
// Releases what the page was bound to; called for every page when an atlas goes.
void _spAtlasPage_disposeTexture(struct spAtlasPage* self);
// Event records made while animations are read, freed with them (string value through _spFree).
struct spEvent* spEvent_create(float time, struct spEventData* data);
void spEvent_dispose(struct spEvent* self);

#ifdef __cplusplus
}
#endif
