// The tick's group-file step until the group loader provides it: no load is ever pending.
#include "Files/Sound/Audio_Interface.h"

void Audio_GroupProcessLoads()
{
}
