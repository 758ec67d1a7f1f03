// Font_Delete: no font table exists yet, so no index names a font.
#include "Files/Font/FontDelete.h"

bool Font_Delete(int32_t)
{
    return false;
}
