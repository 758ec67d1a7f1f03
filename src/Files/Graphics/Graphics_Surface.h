// Surfaces: the seam the renderer core calls until the surface table exists.
#pragma once

// Frees every surface (display reset, device rebuild, shutdown). No surfaces exist yet: nothing to do.
void GR_Surface_FreeAll();
