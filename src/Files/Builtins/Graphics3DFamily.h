// The 3D family of built-ins: the matrix built-ins, GPU state and lights.
#pragma once

// Registers the 3D family ("matrix_get", "matrix_set", ...).
void Function_3D_Init();
