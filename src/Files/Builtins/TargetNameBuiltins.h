// The built-in names of other targets, registered so that their calls answer a fixed value here.
#pragma once

// The names answering -1, then those answering 0 (both silent).
void Kavo_RegisterTargetNames();
// The Windows 8 and UWP names: each answers 0 and says on the error console that it is not supported.
void Kavo_RegisterWin8Names();
