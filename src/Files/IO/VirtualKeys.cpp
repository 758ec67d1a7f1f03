// The on-screen virtual keys: none exist until their table is built.
#include "Files/IO/VirtualKeys.h"

void VirtualKey_Update() {}
