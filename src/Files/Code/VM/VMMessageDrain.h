// The window-queue drain that long-running scripts call between branches, installed from above the core.
#pragma once

// The drain of the interpreter's default message pump (Win32_ProcessMessages, which the shell
// installs at start-up; none until then). It runs at most once a frame's time while scripts loop.
// The setter returns the drain it replaces.
using VMMessageDrain = void (*)();
VMMessageDrain VM_SetMessageDrain(VMMessageDrain drain);
// Drains the window queue once through the installed drain (nothing before one is installed).
void VM_DrainMessages();
