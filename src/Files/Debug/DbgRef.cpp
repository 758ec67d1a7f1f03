// Debug references: the count of debug views made for the overlay.
#include "Files/Debug/DbgRef.h"

int32_t DbgRef_Count()
{
    return 0;
}
