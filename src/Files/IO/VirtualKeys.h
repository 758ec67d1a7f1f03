// The on-screen virtual keys evaluated by the input update.
#pragma once

// Hit-tests the pointers against the virtual keys and sets the game-side keys and buttons.
void VirtualKey_Update();
