// The data-structure family of built-ins: stacks, queues, lists, maps, priority queues and grids.
#pragma once

// Registers the ds_ family ("ds_set_precision", "ds_exists", ...).
void DS_RegisterFunctions();
