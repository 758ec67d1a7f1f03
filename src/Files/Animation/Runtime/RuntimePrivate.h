// RuntimePrivate: the runtime's private helpers: allocation over the memory hooks the program installs, mesh linking.
#pragma once

#include <stddef.h>

void* Sp_Alloc(size_t size, const char* file, int line);
void* Sp_Calloc(size_t count, size_t size, const char* file, int line);
void* Sp_Realloc(void* ptr, size_t size);
void Sp_Free(void* ptr);
// A copy of text (null stays null).
char* Sp_StrDup(const char* text);
char* Sp_StrNDup(const char* text, size_t length);

#define SP_NEW(T) static_cast<T*>(Sp_Calloc(1, sizeof(T), __FILE__, __LINE__))
#define SP_ARRAY(T, n) static_cast<T*>(Sp_Calloc(static_cast<size_t>(n) > 0 ? static_cast<size_t>(n) : 1, sizeof(T), __FILE__, __LINE__))

struct spMeshAttachment;
// Makes linked share parent's geometry (the root mesh when parent is itself linked) and recomputes its uvs.
void Sp_LinkMesh(spMeshAttachment* linked, spMeshAttachment* parent);

struct spAnimation;
struct spSkeleton;
struct spEvent;
void Sp_DisposeAnimation(spAnimation* animation);

// How an animation's values meet the pose: first (a track's lowest layer: setup plus the keyed value),
// or mixed over what is there with alpha.
enum SpMixBlend { SP_MIX_FIRST = 0, SP_MIX_REPLACE = 1 };
// Poses skeleton from animation at time; events keyed in (lastTime, time] are appended to events
// (wrapped past the end when time < lastTime; none when lastTime < -1, which marks backward time).
void Sp_ApplyAnimation(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** events, int* eventsCount, int eventsCapacity, float alpha, SpMixBlend blend);
// Moves every value the animation keys towards its setup value by alpha (a mix away from it).
void Sp_FadeAnimationToSetup(const spAnimation* animation, spSkeleton* skeleton, float alpha,
                             const spAnimation* except);
