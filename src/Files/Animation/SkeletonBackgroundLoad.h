// SkeletonBackgroundLoad: the file completions and jobs that load a skeleton sprite's files for a sprite-load request.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Base/LoadSave.h"

struct SpriteLoadRequest;

// Reads a file of a request: from the save area at once when it is there, else from the bundle on a
// worker; done always runs once (null data for a file in neither place), with the request id as user.
void SkeletonLoad_ReadFile(const std::string& path, LoadSaveReadCallback done, void* user);

// The atlas and JSON reads' completions (user: the request id): the bytes are kept when there are any,
// then the request's pending count drops.
void Skeleton_OnAtlasFileRead(void* data, uint32_t size, void* user);
void Skeleton_OnJsonFileRead(void* data, uint32_t size, void* user);
// Job (argument: the request id): once no file is pending, reads the atlas (its pages only noted in the
// request) and the skeleton into the request's record: state 2, else 12 without a record, 13 without data.
void Skeleton_BuildFromRequestJob(void* argument);

// State 2 of a skeleton request, on the main thread: reads every noted page file and starts the wait;
// the next state (3 while the files come, 13 when the wait cannot start).
int32_t SkeletonLoad_ReadPages(SpriteLoadRequest* request);
// A page read's completion (user: a record of request id and page index, freed here).
void Skeleton_OnPageFileRead(void* data, uint32_t size, void* user);
// Job (argument: the request id): once no page file is pending, state 4 for a request that decodes its
// pages on workers, else 6 (pages are decoded on the main thread when their textures are made).
void Skeleton_PageFilesWaitJob(void* argument);

// State 4, on the main thread: starts a worker decode of every page file of a kind the background
// decoders read (the others are decoded on the main thread with their textures) and the wait for them;
// the next state (5 while they run; 6 at once when the wait cannot start, with no decode started).
int32_t SkeletonLoad_DecodePages(SpriteLoadRequest* request);
// A page decode's completion on a worker (user: a record of request id and page index, freed here):
// the pixels and their size are kept for the page, then the request's pending count drops.
void Skeleton_OnPageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user);
// Job (argument: the request id): once no page decode is pending, state 6.
void Skeleton_PagesDecodedJob(void* argument);
