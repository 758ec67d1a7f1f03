// FlexLayout: the flex-box layout pass over a node tree and the state the tree operations check.
#pragma once

// True while a layout runs: measure functions are outside code and must not start another or change a tree.
bool FlexLayout_IsRunning();
