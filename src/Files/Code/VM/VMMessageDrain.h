// The window-queue drain that long-running scripts call between branches, installed from above the core.
#pragma once

// The drain of the interpreter's default message pump (Win32_ProcessMessages, which the shell
// installs at start-up; none until then). It runs at most once a frame's time while scripts loop.
using VMMessageDrain = void (*)();
void VM_SetMessageDrain(VMMessageDrain drain);
