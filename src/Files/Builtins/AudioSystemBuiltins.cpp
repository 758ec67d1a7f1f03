// The audio system built-ins over the audio interface; the audio registrar places them in its ordered table.
#include "Files/Builtins/AudioSystemBuiltins.h"

#include "Files/Sound/Audio_Interface.h"

// Declared counts are not enforced: a missing argument reaches its reader as undefined.

BUILTIN_FUNCTION(F_AudioSystem)
{
    result = RValue_MakeInt32(Audio_EngineGetSystem());
}

BUILTIN_FUNCTION(F_AudioSystemIsAvailable)
{
    result = RValue_MakeBool(Audio_EngineIsAvailable());
}

// Also true with "-noaudio": the system is there, only silent.
BUILTIN_FUNCTION(F_AudioSystemIsInitialised)
{
    result = RValue_MakeBool(true);
}

BUILTIN_FUNCTION(F_AudioDebug)
{
    BuiltinArguments<1> a(argc, args);
    Audio_EngineSetDebugMode(KVGetBool(a.v, 0));
}

BUILTIN_FUNCTION(F_AudioThrowOnError)
{
    BuiltinArguments<1> a(argc, args);
    Audio_SetThrowOnError(KVGetBool(a.v, 0));
}

BUILTIN_FUNCTION(F_LinToDb)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, Audio_LinToDb(KVGetReal(a.v, 0)));
}

BUILTIN_FUNCTION(F_DbToLin)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, Audio_DbToLin(KVGetReal(a.v, 0)));
}
