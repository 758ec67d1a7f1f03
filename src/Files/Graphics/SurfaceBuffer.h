// Surface pixels and depth copied to and from a buffer, whole surfaces in row order.
#pragma once

class IBuffer;

// Writes the surface's pixel rows at the buffer's position (nothing without the surface).
void GR_Surface_CopyToBuffer(IBuffer& buffer, int surface);
// Writes the depth rows at the buffer's position; false without the surface or its depth buffer.
bool GR_Surface_CopyDepthToBuffer(IBuffer& buffer, int surface);
// Replaces the pixels from the bytes at offset, when the whole surface fits in the buffer there.
void GR_Surface_CopyFromBuffer(const IBuffer& buffer, int surface, int offset);
// Replaces the depth from the floats at offset; false when it does not fit or there is no depth.
bool GR_Surface_CopyDepthFromBuffer(const IBuffer& buffer, int surface, int offset);
