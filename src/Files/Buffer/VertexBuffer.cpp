// User vertex buffers: until they exist there are no device buffers to release.
#include "Files/Buffer/VertexBuffer.h"

void VertexBuffer_ReleaseAllGPUBuffers() {}
