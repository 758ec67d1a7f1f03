// User vertex buffers: the seam the renderer core calls until user vertex buffers exist.
#pragma once

// Releases the device buffers of every user vertex buffer (device loss, shutdown). None exist yet.
void VertexBuffer_ReleaseAllGPUBuffers();
