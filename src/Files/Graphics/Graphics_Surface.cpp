// Surfaces: until the surface table is built there is nothing to free.
#include "Files/Graphics/Graphics_Surface.h"

void GR_Surface_FreeAll() {}
