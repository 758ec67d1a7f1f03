// Shared parts of the bus and effect struct tests: the running library with the script core, and members read and written as script code does.
#pragma once

#include "AudioTestSupport.h"
#include "BuiltinCall.h"

#include "Files/Code/Script.h"

#include <string>
#include <vector>

class AudioEffectStruct;

// AudioFixture with the interpreter and struct semantics installed, as at start-up.
class AudioStructFixture : public AudioFixture {
protected:
    void SetUp() override;

    // Member name (element index, or none) read or written through the variable path scripts use.
    static builtin_test::Value Read(KVObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX);
    static void Write(KVObjectBase* object, const char* name, const builtin_test::Value& value,
                      int32_t index = ARRAY_NO_INDEX);
    static bool ReadBool(KVObjectBase* object, const char* name);
    // A plain struct with the given numeric members.
    static builtin_test::Value Params(const std::vector<std::pair<const char*, double>>& members);
    // The library's gain of a gain effect (-1 when it names none) and whether it is bypassed.
    static double LibraryGain(int32_t effect);
    static bool LibraryBypassed(int32_t effect);
    // Sets the output device's rate, as another device would report it.
    static void SetDeviceRate(uint32_t rate);
    // The loudest sample of the latest main mix (debug mode on), once the silent device has mixed a
    // few blocks more (a loaded machine may starve its thread for a while).
    static float MixLevel();
};
