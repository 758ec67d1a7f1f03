// Font_ReadArgument: a script's font argument read against the font table's bound.
#include "Files/Font/FontArgument.h"

#include "Files/Font/Font_Main.h"

int32_t Font_ReadArgument(RValue* args, int32_t index, bool silent)
{
    return KVGetRef(args, index, FONT_REF_TAG, Font_GetCount(), nullptr, silent, false);
}
