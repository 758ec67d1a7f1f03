// The flex-panel family of built-ins: flex-box layout nodes for scripts.
#pragma once

// Registers the flexpanel_ built-ins (listed right before the misc family).
void Function_FlexPanel_Register();
