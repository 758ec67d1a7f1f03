// Graphics_ResetForTests: the one reset for tests of the window-and-device and drawing levels.
#pragma once

// Back to the state before graphics start-up: surfaces, the texture table, groups and their loads,
// draw state, embedded images, the frame and texture state of the device layer, vertex formats,
// matrices, render and device-state caches, the device record and the window record. Releases no
// device object (a test shuts its device down first).
void Graphics_ResetForTests();
