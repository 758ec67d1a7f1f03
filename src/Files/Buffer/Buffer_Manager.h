// The buffer family of built-ins: the buffer table and the buffer_ built-ins.
#pragma once

// Registers the buffer_ family ("buffer_create", ...).
void Buffer_RegisterFunctions();
