// The sprite loader's calls into the skeletal-animation runtime: memory hooks and skeleton data from a sprite record.
#pragma once

#include <cstdint>

class CSkeletonSprite;
class CSprite;
struct TPageEntry;

// Installs the runtime's allocation, free and reallocation hooks (every data-file load).
void SpriteSkeleton_InstallMemoryHooks();
// Skeleton data of format version (0 to 3) from the scrambled JSON and atlas texts that follow each
// other at texts, with the atlas pages; null when none can be made (the last error says why).
CSkeletonSprite* SpriteSkeleton_Load(uint32_t version, const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                     TPageEntry** pages, uint32_t pageCount);
// The setup-pose bounds {left, top, right, bottom} of a skeleton sprite, y up; false while the
// runtime is not linked (logged once).
bool SpriteSkeleton_GetBounds(const CSprite& sprite, float* box);
