// The audio built-ins of buses and effects: making them as structs, routing emitters through buses, and the emitters a bus holds.
#include "Files/Builtins/AudioBusBuiltins.h"

#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/Audio_Interface.h"

#include <vector>

namespace {

// A bus argument: only an "AudioBus" struct. Any other value raises the reader's type error (a plain
// struct read as a bus would lend its own fields as the bus's handle).
AudioBusStruct* ReadBus(RValue* args, int index)
{
    const RValue& v = args[index];
    if (v.Kind() == KIND_OBJECT && v.obj != nullptr && v.obj->kind == OBJECT_KIND_AUDIO_BUS) {
        return static_cast<AudioBusStruct*>(v.obj);
    }
    VM_Error("%s argument %d incorrect type (%s) expecting a Struct.AudioBus", RFunction_GetName(), index + 1,
             RValue_KindName(&v));
    return nullptr;
}

// A struct made or found, or undefined when there is none.
void ReturnStruct(RValue& result, KVObjectBase* object)
{
    if (object == nullptr) {
        RValue_SetUndefined(&result);
        return;
    }
    RValue_SetObject(&result, object);
}

}  // namespace

BUILTIN_FUNCTION(F_AudioEmitterBus)
{
    BuiltinArguments<2> a(argc, args);
    const int32_t emitter = KVGetInt32(a.v, 0);
    if (AudioBusStruct* bus = ReadBus(a.v, 1)) {
        Audio_EmitterSetBus(emitter, bus);
    }
}

BUILTIN_FUNCTION(F_AudioEmitterGetBus)
{
    BuiltinArguments<1> a(argc, args);
    ReturnStruct(result, Audio_EmitterGetBus(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioBusCreate)
{
    ReturnStruct(result, Audio_BusCreate());
}

// The type, and the starting values from a params struct when a second argument is given.
BUILTIN_FUNCTION(F_AudioEffectCreate)
{
    if (argc < 1) {
        VM_Error("audio_effect_create requires at least 1 argument");
        return;
    }
    const int32_t type = KVGetInt32(args, 0);
    KVObjectBase* params = nullptr;
    if (argc >= 2) {
        params = KVGetStruct(args, 1);
        if (params == nullptr) {
            return;
        }
    }
    ReturnStruct(result, Audio_EffectStructCreate(uint32_t(type), params));
}

BUILTIN_FUNCTION(F_AudioBusGetEmitters)
{
    BuiltinArguments<1> a(argc, args);
    AudioBusStruct* bus = ReadBus(a.v, 0);
    if (bus == nullptr) {
        return;
    }
    const std::vector<int32_t> ids = Audio_BusGetEmitterIds(bus);
    RefArray* record = Script_ReturnNewArray(result, int32_t(ids.size()));
    if (record == nullptr) {
        return;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        record->elements[i] = RValue_MakeReal(ids[i]);
    }
    record->length = int32_t(ids.size());
}

BUILTIN_FUNCTION(F_AudioBusClearEmitters)
{
    BuiltinArguments<1> a(argc, args);
    if (AudioBusStruct* bus = ReadBus(a.v, 0)) {
        Audio_BusClearEmitters(bus);
    }
}
