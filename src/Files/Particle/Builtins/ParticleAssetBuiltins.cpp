// ParticleAssetBuiltins: particle_add reads a system struct key by key into a new asset, its emitters and the types it makes, undoing it all on the first bad value.
#include "Files/Particle/Builtins/ParticleAssetBuiltins.h"

#include "Files/Particle/Builtins/ParticleArguments.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleTypes.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// How a key's value is checked: a number (or bool), a flag (bool or number), a whole number within
// [low, high], or a reference of a tag.
enum KeyKind : int32_t {
    KEY_NUMBER,
    // Accepts the same kinds of value as a number; only the error wording differs, and the row's
    // store function does the folding to 0 or 1.
    KEY_FLAG,
    KEY_CHOICE,
    KEY_TYPE_REF,
    KEY_SPRITE_REF,
};

// One row of a key table: the key to look up in the script struct, how its value is checked, and
// how it is written into a Record. ReadKey works from these rows alone, so a new setting needs a
// row and no further code, unless it needs a new kind of check.
template <class Record>
struct Key {
    const char* name;
    KeyKind kind;
    // Gets every value as a double, whatever the kind. A reference id passes through unharmed too,
    // since a double holds each 32-bit integer exactly.
    void (*store)(Record& record, double value);
    // Both ends are inclusive and are read for KEY_CHOICE rows alone; other rows leave them at 0.
    int32_t low = 0, high = 0;
    const char* constant = nullptr;  // what a choice names ("particle emitter mode")
};

int32_t Whole(double v)
{
    return Real_ToInt32Truncated(v);
}

// Any value but zero counts as set, so 0.5 and -1 both give 1.
uint8_t Flag(double v)
{
    return v != 0.0 ? 1 : 0;
}

// The way through 64 bits keeps colours whose top bit is set: 4294967295 does not fit an int32_t,
// but as an int64_t it does, and the cast then gives 0xFFFFFFFF.
uint32_t ColourOf(double v)
{
    return static_cast<uint32_t>(Real_ToInt64Truncated(v));
}

using EmitterKey = Key<CParticleEmitter>;
using TypeKey = Key<CParticleType>;

// The emitter keys in the order they are checked; "name" and "parttype" are read around them.
constexpr EmitterKey kEmitterKeys[] = {
    {"mode", KEY_CHOICE, [](CParticleEmitter& e, double v) { e.mode = Whole(v); }, -1, 1, "particle emitter mode"},
    {"number", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.number = static_cast<float>(v); }},
    {"relative", KEY_FLAG, [](CParticleEmitter& e, double v) { e.relative = Flag(v); }},
    {"delay_min", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.delayMin = v; }},
    {"delay_max", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.delayMax = v; }},
    {"interval_min", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.intervalMin = v; }},
    {"interval_max", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.intervalMax = v; }},
    {"delay_unit", KEY_CHOICE, [](CParticleEmitter& e, double v) { e.delayUnit = Whole(v); }, 0, 1, "time source unit"},
    {"interval_unit", KEY_CHOICE, [](CParticleEmitter& e, double v) { e.intervalUnit = Whole(v); }, 0, 1,
     "time source unit"},
    {"xmin", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.xmin = static_cast<float>(v); }},
    {"xmax", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.xmax = static_cast<float>(v); }},
    {"ymin", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.ymin = static_cast<float>(v); }},
    {"ymax", KEY_NUMBER, [](CParticleEmitter& e, double v) { e.ymax = static_cast<float>(v); }},
    {"distribution", KEY_CHOICE, [](CParticleEmitter& e, double v) { e.distribution = Whole(v); }, 0, 2,
     "particle emitter distribution"},
    {"shape", KEY_CHOICE, [](CParticleEmitter& e, double v) { e.shape = Whole(v); }, 0, 3, "particle emitter shape"},
    {"enabled", KEY_FLAG, [](CParticleEmitter& e, double v) { e.enabled = Flag(v); }},
};

// The type keys in the order they are checked.
constexpr TypeKey kTypeKeys[] = {
    {"sprite", KEY_SPRITE_REF, [](CParticleType& t, double v) { t.sprite = Whole(v); }},
    {"frame", KEY_NUMBER, [](CParticleType& t, double v) { t.subimage = Whole(v); }},
    {"animate", KEY_FLAG, [](CParticleType& t, double v) { t.animate = Flag(v); }},
    {"stretch", KEY_FLAG, [](CParticleType& t, double v) { t.stretch = Flag(v); }},
    {"random", KEY_FLAG, [](CParticleType& t, double v) { t.random = Flag(v); }},
    {"shape", KEY_CHOICE, [](CParticleType& t, double v) { t.shape = Whole(v); }, 0, PARTICLE_SHAPE_COUNT - 1,
     "particle shape"},
    {"size_xmin", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeXMin = static_cast<float>(v); }},
    {"size_xmax", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeXMax = static_cast<float>(v); }},
    {"size_ymin", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeYMin = static_cast<float>(v); }},
    {"size_ymax", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeYMax = static_cast<float>(v); }},
    {"size_xincr", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeXIncr = static_cast<float>(v); }},
    {"size_yincr", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeYIncr = static_cast<float>(v); }},
    {"size_xwiggle", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeXWiggle = static_cast<float>(v); }},
    {"size_ywiggle", KEY_NUMBER, [](CParticleType& t, double v) { t.sizeYWiggle = static_cast<float>(v); }},
    {"xscale", KEY_NUMBER, [](CParticleType& t, double v) { t.xscale = static_cast<float>(v); }},
    {"yscale", KEY_NUMBER, [](CParticleType& t, double v) { t.yscale = static_cast<float>(v); }},
    {"life_min", KEY_NUMBER, [](CParticleType& t, double v) { t.lifeMin = Whole(v); }},
    {"life_max", KEY_NUMBER, [](CParticleType& t, double v) { t.lifeMax = Whole(v); }},
    {"death_type", KEY_TYPE_REF, [](CParticleType& t, double v) { t.deathType = Whole(v); }},
    {"death_number", KEY_NUMBER, [](CParticleType& t, double v) { t.deathNumber = Whole(v); }},
    {"step_type", KEY_TYPE_REF, [](CParticleType& t, double v) { t.stepType = Whole(v); }},
    {"step_number", KEY_NUMBER, [](CParticleType& t, double v) { t.stepNumber = Whole(v); }},
    {"speed_min", KEY_NUMBER, [](CParticleType& t, double v) { t.speedMin = static_cast<float>(v); }},
    {"speed_max", KEY_NUMBER, [](CParticleType& t, double v) { t.speedMax = static_cast<float>(v); }},
    {"speed_incr", KEY_NUMBER, [](CParticleType& t, double v) { t.speedIncr = static_cast<float>(v); }},
    {"speed_wiggle", KEY_NUMBER, [](CParticleType& t, double v) { t.speedWiggle = static_cast<float>(v); }},
    {"dir_min", KEY_NUMBER, [](CParticleType& t, double v) { t.dirMin = static_cast<float>(v); }},
    {"dir_max", KEY_NUMBER, [](CParticleType& t, double v) { t.dirMax = static_cast<float>(v); }},
    {"dir_incr", KEY_NUMBER, [](CParticleType& t, double v) { t.dirIncr = static_cast<float>(v); }},
    {"dir_wiggle", KEY_NUMBER, [](CParticleType& t, double v) { t.dirWiggle = static_cast<float>(v); }},
    {"grav_amount", KEY_NUMBER, [](CParticleType& t, double v) { t.gravAmount = static_cast<float>(v); }},
    {"grav_dir", KEY_NUMBER, [](CParticleType& t, double v) { t.gravDir = static_cast<float>(v); }},
    {"ang_min", KEY_NUMBER, [](CParticleType& t, double v) { t.angMin = static_cast<float>(v); }},
    {"ang_max", KEY_NUMBER, [](CParticleType& t, double v) { t.angMax = static_cast<float>(v); }},
    {"ang_incr", KEY_NUMBER, [](CParticleType& t, double v) { t.angIncr = static_cast<float>(v); }},
    {"ang_wiggle", KEY_NUMBER, [](CParticleType& t, double v) { t.angWiggle = static_cast<float>(v); }},
    {"ang_relative", KEY_FLAG, [](CParticleType& t, double v) { t.angRelative = Flag(v); }},
    {"color1", KEY_NUMBER, [](CParticleType& t, double v) { t.colour[0] = ColourOf(v); }},
    {"color2", KEY_NUMBER, [](CParticleType& t, double v) { t.colour[1] = ColourOf(v); }},
    {"color3", KEY_NUMBER, [](CParticleType& t, double v) { t.colour[2] = ColourOf(v); }},
    {"alpha1", KEY_NUMBER, [](CParticleType& t, double v) { t.alpha[0] = static_cast<float>(v); }},
    {"alpha2", KEY_NUMBER, [](CParticleType& t, double v) { t.alpha[1] = static_cast<float>(v); }},
    {"alpha3", KEY_NUMBER, [](CParticleType& t, double v) { t.alpha[2] = static_cast<float>(v); }},
    {"additive", KEY_FLAG, [](CParticleType& t, double v) { t.additive = Flag(v); }},
};

bool IsNumeric(const RValue* v)
{
    return v->KindIn(KIND_MASK_NUMERIC);
}

// A reference holds its tag in the upper 32 bits and its id in the lower ones: 0x0400001000000007
// has the tag 0x04000010, a particle type, and the id 7.
uint32_t RefTag(const RValue* v)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(v->i64) >> 32);
}

// Reads one struct into the asset being built; the first bad value leaves its message and stops.
class AssetReader {
public:
    // The asset is borrowed: F_ParticleAdd registers it beforehand and frees it when reading
    // fails.
    explicit AssetReader(CParticleSystemAsset* asset) : m_asset(asset) {}

    // On false, Message() holds the error text and the asset keeps what was read up to then, so
    // the caller has to undo it.
    bool ReadSystem(KVObjectBase* s);
    const std::string& Message() const { return m_message; }

private:
    // The format is parameter 2 for the attribute because the hidden this pointer counts as
    // parameter 1.
    bool Fail(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
    bool TypeError(const std::string& path, const RValue* v, const char* needs);
    // A key's value checked by its kind; false after the message. Absent keys are not stored.
    template <class Record>
    bool ReadKey(KVObjectBase* s, const std::string& prefix, const Key<Record>& key, Record& record);
    bool ReadEmitter(const RValue* element, int32_t index);
    bool ReadEmitterType(const RValue* v, const std::string& path, CParticleEmitter& emitter);

    CParticleSystemAsset* m_asset;
    // Empty until something fails. Reading stops at the first failure, so a later one does not
    // overwrite the text.
    std::string m_message;
};

// Stores the message instead of raising it, so the asset can be undone first. The false it returns
// lets a caller end with "return Fail(...)". Text beyond kVMErrorTextBytes is cut off, the
// terminator included in that size.
bool AssetReader::Fail(const char* format, ...)
{
    char text[kVMErrorTextBytes];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    m_message = text;
    return false;
}

bool AssetReader::TypeError(const std::string& path, const RValue* v, const char* needs)
{
    return Fail("%s %s invalid type (%s) needs to be %s", RFunction_GetName(), path.c_str(), RValue_KindName(v), needs);
}

// Looks the key up, checks the value by the row's kind and only then calls the store function, so
// a refused value leaves the field as it was. A missing key counts as success, and the field keeps
// the value the record came with.
template <class Record>
bool AssetReader::ReadKey(KVObjectBase* s, const std::string& prefix, const Key<Record>& key, Record& record)
{
    const RValue* v = s->FindVarByName(key.name);
    if (v == nullptr) {
        return true;
    }
    const std::string path = prefix + key.name;
    switch (key.kind) {
    case KEY_TYPE_REF:
    case KEY_SPRITE_REF: {
        const uint32_t tag = key.kind == KEY_TYPE_REF ? PARTICLE_TYPE_REF_TAG : PARTICLE_SPRITE_REF_TAG;
        // Kind and tag decide together: a plain number is refused even if it equals a valid id,
        // and so is a sprite reference where a type is wanted.
        if (v->Kind() != KIND_REF || RefTag(v) != tag) {
            return TypeError(path, v, key.kind == KEY_TYPE_REF ? "a particle type ref" : "a sprite ref");
        }
        key.store(record, v->i32);
        return true;
    }
    case KEY_FLAG:
        if (!IsNumeric(v)) {
            return TypeError(path, v, "a bool");
        }
        break;
    // Covers plain numbers and choices; a choice still has its range to pass below.
    default:
        if (!IsNumeric(v)) {
            return TypeError(path, v, "a number");
        }
        break;
    }
    const double value = RValue_AsReal(v);
    if (key.kind == KEY_CHOICE) {
        // The range is tested on the converted number, and the store function repeats the same
        // conversion, so the value tested is the value stored. For "mode", with its range of -1 to
        // 1, a 2 fails with "invalid value (2) needs to be a valid particle emitter mode
        // constant".
        const int32_t choice = Whole(value);
        if (choice < key.low || choice > key.high) {
            return Fail("%s %s invalid value (%d) needs to be a valid %s constant", RFunction_GetName(), path.c_str(),
                        choice, key.constant);
        }
    }
    key.store(record, value);
    return true;
}

// Reads the system's own settings first and its emitters last, so a bad setting stops the work
// before an emitter or type has been made. Each key is optional.
bool AssetReader::ReadSystem(KVObjectBase* s)
{
    // A name that is not a string is passed over without an error here, whereas ReadEmitter
    // refuses one.
    if (const RValue* name = s->FindVarByName("name"); name != nullptr && name->Kind() == KIND_STRING) {
        m_asset->name = String_Duplicate(KVGetString(const_cast<RValue*>(name), 0));
    }
    // Collected first and stored together, so a bad "yorigin" leaves both fields untouched. A
    // missing key stores 0.
    int32_t origin[2] = {0, 0};
    const char* const originKeys[2] = {"xorigin", "yorigin"};
    for (int32_t k = 0; k < 2; ++k) {
        if (const RValue* v = s->FindVarByName(originKeys[k])) {
            if (!IsNumeric(v)) {
                return TypeError(originKeys[k], v, "a number");
            }
            origin[k] = Whole(RValue_AsReal(v));
        }
    }
    m_asset->xorigin = origin[0];
    m_asset->yorigin = origin[1];
    if (const RValue* v = s->FindVarByName("oldtonew")) {
        if (!IsNumeric(v)) {
            return TypeError("oldtonew", v, "a bool");
        }
        // The sense is turned round: a true "oldtonew" stores draw order 0 and a false one stores
        // 1.
        m_asset->drawOrder = RValue_AsReal(v) != 0.0 ? 0 : 1;
    }
    if (const RValue* v = s->FindVarByName("global_space")) {
        if (!IsNumeric(v)) {
            return TypeError("global_space", v, "a bool");
        }
        m_asset->globalSpace = Flag(RValue_AsReal(v));
    }
    const RValue* emitters = s->FindVarByName("emitters");
    // An asset without emitters is valid, so a missing key ends the reading with success.
    if (emitters == nullptr) {
        return true;
    }
    // An array value may carry a null pointer, which the loop below would dereference.
    if (emitters->Kind() != KIND_ARRAY || emitters->arr == nullptr) {
        return TypeError("emitters", emitters, "an array");
    }
    // When a later element fails, the emitters before it are already placed and listed in the
    // asset; freeing the asset is what undoes them.
    for (int32_t i = 0; i < emitters->arr->length; ++i) {
        if (!ReadEmitter(&emitters->arr->elements[i], i)) {
            return false;
        }
    }
    return true;
}

// Builds the emitter on the heap and adds it to the asset only after each of its keys has passed.
// Until then this method owns it and has to free it on failure.
bool AssetReader::ReadEmitter(const RValue* element, int32_t index)
{
    // Starts the path shown in errors. It grows on the way down, so a bad lifetime in the third
    // emitter's type struct is reported at "emitters[2].parttype.life_min".
    const std::string prefix = "emitters[" + std::to_string(index) + "]";
    if (!RValue_IsStruct(element)) {
        return TypeError(prefix, element, "a struct");
    }
    KVObjectBase* s = element->obj;
    auto* emitter = new CParticleEmitter();
    bool ok = true;
    if (const RValue* name = s->FindVarByName("name")) {
        if (name->Kind() != KIND_STRING) {
            ok = TypeError(prefix + ".name", name, "a string");
        } else {
            // The emitter gets its own copy of the text, which the failure path below has to free.
            emitter->name = String_Duplicate(KVGetString(const_cast<RValue*>(name), 0));
        }
    }
    for (const EmitterKey& key : kEmitterKeys) {
        // Once ok is false the && skips ReadKey for the remaining rows, which keeps the first
        // message.
        ok = ok && ReadKey(s, prefix + ".", key, *emitter);
    }
    // Read last, so that a bad emitter key does not leave a newly made type behind.
    if (ok) {
        if (const RValue* type = s->FindVarByName("parttype")) {
            ok = ReadEmitterType(type, prefix + ".parttype", *emitter);
        }
    }
    // The emitter is not in the asset yet, so freeing the asset would miss it. A type made for it
    // is already in ownedTypes and is left to the asset.
    if (!ok) {
        MEMORY_FREE(emitter->name);
        delete emitter;
        return false;
    }
    // From here on the emitter is known by its index, which goes into two lists: the emitters the
    // asset uses and those that belong to it.
    const int32_t placed = ParticleEmitterAsset_Place(emitter);
    m_asset->emitters.push_back(placed);
    m_asset->ownedEmitters.push_back(placed);
    return true;
}

// Accepts either a reference to an existing type, which the emitter then shares, or a struct, from
// which a new type is made.
bool AssetReader::ReadEmitterType(const RValue* v, const std::string& path, CParticleEmitter& emitter)
{
    if (v->Kind() == KIND_REF) {
        if (RefTag(v) != PARTICLE_TYPE_REF_TAG) {
            return TypeError(path, v, "a particle type ref");
        }
        // Not added to ownedTypes, because the asset did not make this type.
        emitter.type = v->i32;
        return true;
    }
    if (!RValue_IsStruct(v)) {
        return TypeError(path, v, "a particle type ref or a struct");
    }
    // The type belongs to the asset from now on, so that undoing the asset frees it too.
    const int32_t type = ParticleType_Create();
    m_asset->ownedTypes.push_back(type);
    emitter.type = type;
    CParticleType* record = ParticleType_Get(type);
    // The keys "color1" to "color3" fill the three colour slots, but no key sets the mode, so it
    // is set here.
    record->colourMode = PARTICLE_COLOUR_THREE;
    for (const TypeKey& key : kTypeKeys) {
        // A failure leaves the half-filled type in place; its entry in ownedTypes is enough for
        // the later undo.
        if (!ReadKey(v->obj, path + ".", key, *record)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Checks the call, registers an empty asset, lets AssetReader fill it from the struct and returns
// its handle. The argument count has to be exactly 1. On any error the result is left unset by
// this function.
BUILTIN_FUNCTION(F_ParticleAdd)
{
    if (argc != 1) {
        VM_Error("%s: Illegal argument count expected 1 got %d", RFunction_GetName(), argc);
        return;
    }
    if (!RValue_IsStruct(&args[0])) {
        VM_Error("%s argument 0 invalid type (%s) needs to be a struct", RFunction_GetName(), RValue_KindName(&args[0]));
        return;
    }
    // Appended at the end: a freed asset's index is never given again.
    const int32_t index = ParticleSystemAsset_Add(new CParticleSystemAsset());
    // The asset is registered before it is read, so a failure at any depth is undone by the single
    // ParticleSystemAsset_Free below.
    AssetReader reader(ParticleSystemAsset_GetMutable(index));
    if (!reader.ReadSystem(args[0].obj)) {
        const std::string message = reader.Message();
        // The undo comes before the error is raised, so no half-built asset remains whatever the
        // error does to the running script.
        ParticleSystemAsset_Free(index);
        VM_ErrorText(message.c_str());
        return;
    }
    ParticleResult_Ref(result, PARTICLE_ASSET_REF_TAG, index);
}

// Uses the checked reader, so a handle that names no asset raises the invalid-reference error.
BUILTIN_FUNCTION(F_ParticleDelete)
{
    BuiltinArguments<1> a(argc, args);
    ParticleSystemAsset_Free(ParticleArg_Asset(a.v, 0));
}

// Reads the handle unchecked, with no existence callback, so that a handle to a deleted asset
// answers false instead of raising an error.
BUILTIN_FUNCTION(F_ParticleExists)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t asset = KVGetRefUnbounded(a.v, 0, PARTICLE_ASSET_REF_TAG, nullptr, true, true);
    Script_ReturnBool(result, ParticleSystemAsset_Exists(asset));
}
