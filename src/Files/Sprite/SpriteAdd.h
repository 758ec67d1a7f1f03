// The sprite table's run-time entry points: sprites added and replaced from files, "data:" URIs and URLs, and their HTTP completions.
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;

// What an HTTP load of sprite_add or sprite_replace fills when its download completes.
struct SpriteAddRecord {
    int32_t index;
    int32_t frames;
    int32_t xorigin;
    int32_t yorigin;
    uint32_t flags;  // SPRITE_LOAD_... bits
};
// What an HTTP load of sprite_add_ext hands its download to.
struct SpriteAddExtRecord {
    int32_t requestId;
};

// A new sprite loaded from a file or "data:" URI (or, from a URL, filled when the download completes);
// its index, or -1 with the slot taken back.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin);
// A new sprite whose file is read and decoded in the background; event 60 tells the result. Its
// index, or -1 (a missing file posts status -3, a load that cannot start -4).
int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t xorigin, int32_t yorigin, bool preload);
// The sprite of a slot loaded again from a file or "data:" URI (an empty slot gets a sprite with the
// generated name); whether it loaded. URLs answer false and load later.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin);
// An unnamed sprite for an extension's own load: its index through out, and its record (the caller's).
SpriteAddRecord* Sprite_CreateAsyncRequest(int32_t* out, int32_t xorigin, int32_t yorigin, int32_t frames, uint32_t flags);

// Completions of the request list: the event number (60 for sprite_add, -1 for sprite_add_ext, whose
// request posts its own), with the event's map written through asyncLoad.
int32_t SpriteAdd_ProcessResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t Sprite_AddExtHttpDone(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
// Their records' clean-ups.
void SpriteAdd_Cleanup(HTTP_REQ_CONTEXT* request);
void Sprite_FreeAddExtRecord(HTTP_REQ_CONTEXT* request);
