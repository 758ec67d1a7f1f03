// LayerPools: the record pools of layers, the nine element kinds and legacy tile blocks.
//
// Pools only grow: a record no longer used is reset to its defaults and pushed at the head of its
// pool's free list, so the record given back last is taken first and a running game allocates no
// layer memory once the pools suit it. A pool that runs dry adds its grow count of records and
// doubles the grow count.
#pragma once

#include <cstdint>

#include "Files/Layer/CLayer.h"

// Fills every pool with its initial records, drops the layer-script instance and sets the global
// tile mask; the room-data build calls it once.
void Layer_InitPools();
bool Layer_PoolsReady();

// A layer record in its default state (never fails).
CLayer* Layer_NewLayerRecord();
// Runs the layer's destructor, resets it and gives it back.
void Layer_ReturnLayerRecord(CLayer* layer);

// An element record of the kind (1 to 9) in its default state; null for another kind.
CLayerElement* Layer_NewElement(int32_t kind);
CLayerBackgroundElement* Layer_NewBackgroundElement();
CLayerInstanceElement* Layer_NewInstanceElement();
CLayerOldTilemapElement* Layer_NewOldTilemapElement();
CLayerSpriteElement* Layer_NewSpriteElement();
CLayerTilemapElement* Layer_NewTilemapElement();
CLayerParticleElement* Layer_NewParticleSystemElement();
CLayerTileElement* Layer_NewTileElement();
CLayerSequenceElement* Layer_NewSequenceElement();
CLayerTextElement* Layer_NewTextElement();
// Resets an unlinked element (clip rectangle freed) and gives it back to its kind's pool.
void Layer_ReturnElementRecord(CLayerElement* element);
// An instance element already out of its layer and the room's maps goes back.
void Layer_ReturnInstanceElement(CLayerInstanceElement* element);

CLegacyTileBlock* Layer_NewTileBlock();
void Layer_ReturnTileBlock(CLegacyTileBlock* block);

// Pool state for tests and benchmarks: kind 0 is the layer pool, 1 to 9 the element kinds, 10 the
// tile blocks.
constexpr int32_t LAYER_POOL_LAYERS = 0;
constexpr int32_t LAYER_POOL_TILE_BLOCKS = 10;
int32_t Layer_GetPoolFreeCount(int32_t pool);
int32_t Layer_GetPoolGrowCount(int32_t pool);
// Records the pools ever allocated (they never shrink).
int64_t Layer_GetPoolAllocatedRecords();

// The dummy instance that runs layer begin and end scripts as self; made on demand, released at
// room end and when the pools are filled.
CInstance* Layer_GetScriptInstance();
void Layer_EnsureScriptInstance();
void Layer_ReleaseScriptInstance();

// The mask every tilemap cell word is read under.
extern uint32_t g_TilemapGlobalMask;
