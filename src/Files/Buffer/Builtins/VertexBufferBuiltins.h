// The vertex-buffer and vertex-format families of built-ins.
#pragma once

// Registers the vertex-buffer built-ins ("vertex_create_buffer", ...), after the buffer family.
void VertexBuffer_RegisterBuiltins();
// Binds the checked (true) or the unchecked (false) element writers, submit and freeze.
void VertexBuffer_SetChecked(bool checked);
// Registers the vertex-format built-ins ("vertex_format_begin", ...), after the shader family.
void VertexFormat_RegisterBuiltins();
