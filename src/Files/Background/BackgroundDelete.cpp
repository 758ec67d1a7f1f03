// Background_Delete: no background table exists yet, so no index names a background.
#include "Files/Background/BackgroundDelete.h"

bool Background_Delete(int32_t)
{
    return false;
}
