// The sound family of built-ins: playback, emitters, listeners, buses, streams and recording.
#include "Files/Function/Function_Sound.h"

void Function_Sound_Init()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
