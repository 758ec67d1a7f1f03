// Engine texture table seams: no table exists yet, so there is nothing to clear, create or free.
#include "Files/Graphics/Graphics_Texture.h"

void GR_Texture_ClearTable() {}

int32_t GR_Texture_CreateDefaultWhite()
{
    return -1;
}

void GR_Texture_FreeDefaultWhite(int32_t) {}
