// DsDebugPages: the debugger's access to the data-structure tables.
#pragma once

// Installs the store's access (DS_SetDebugAccess) at start-up.
void DS_InstallDebugPages();
