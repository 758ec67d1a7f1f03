// The sprite loader's calls into the skeletal-animation runtime: memory hooks and skeleton data from a sprite record.
#pragma once

#include <cstdint>

class CDS_List;
class CInstance;
class CSkeletonSprite;
class CSprite;
struct TPageEntry;

// Installs the runtime's allocation, free and reallocation hooks (every data-file load).
void SpriteSkeleton_InstallMemoryHooks();
// Skeleton data of format version (0 to 3) from the scrambled JSON and atlas texts that follow each
// other at texts (then, for versions 2 and 3, pageCount page records; version 1 takes its one page's
// word, width and height from v1Page), with the sprite's texture-page entries as the atlas pages; null
// when none can be made (the last error says why).
CSkeletonSprite* SpriteSkeleton_Load(uint32_t version, const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                     uint32_t pageCount, const uint32_t* v1Page, TPageEntry* const* entries,
                                     uint32_t entryCount);
// The setup-pose bounds {minX, minY, maxX, maxY} of a skeleton sprite in the runtime's world (the
// skins tried in turn when the default shows nothing); false when no attachment contributes.
bool SpriteSkeleton_GetBounds(const CSprite& sprite, float* box);
// The size of those bounds, each side rounded: false (and 0 by 0) when nothing contributes.
bool SpriteSkeleton_GetSize(const CSprite& sprite, int32_t* width, int32_t* height);
// The names of the slots of a skeleton sprite at the room point (x, y) for the instance, topmost first,
// into list: posed at the instance's draw frame (wrapped into its track 0 animation's length) with its
// scales and angle, about its position. False without an instance, a skeleton sprite or a list.
bool SpriteSkeleton_FindSlotAt(CSprite* sprite, CInstance* instance, float x, float y, CDS_List* list);
// Makes the sprite (its slot kept, its content cleared) a skeleton sprite of the record, which it takes
// over; sized by its setup pose, with a whole-image box and rectangle collisions.
void SpriteSkeleton_Adopt(CSprite& sprite, CSkeletonSprite* record);
