// Buffer_Standard: the standard buffer kinds.
#include "Files/Buffer/Buffer_Standard.h"

// The base destructor frees the owned block; nothing else is held here.
Buffer_Standard::~Buffer_Standard() = default;
