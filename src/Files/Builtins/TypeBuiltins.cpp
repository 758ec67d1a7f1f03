// Type tests, conversions, handle parsing, method calls and weak references of the math family, and Ref_Exists.
#include "Files/Builtins/TypeBuiltins.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Debug/DbgRef.h"
#include "Files/DS/DsStore.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Particle/ParticleSystemTable.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Room/Room.h"
#include "Files/Run/TimeSource/TimeSource.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reference tags and groups read here.
constexpr uint32_t kTagGroupMask = 0xFF000000u;
// The top byte of a tag is its group, which kTagGroupMask isolates: 0x01000005 masked gives
// 0x01000000, so a script reference belongs to the asset group.
constexpr uint32_t kAssetGroup = 0x01000000u;
constexpr uint32_t kDsGroup = 0x02000000u;
constexpr uint32_t kTagInstance = 0x04000001u;
constexpr uint32_t kTagDbgRef = 0x04000002u;
constexpr uint32_t kTagParticleSystemInstance = 0x04000004u;
constexpr uint32_t kTagParticleType = 0x04000010u;
constexpr uint32_t kTagBuffer = 0x08000001u;
constexpr uint32_t kTagVertexBuffer = 0x08000002u;
constexpr uint32_t kTagSurface = 0x08000004u;
// This must stay equal to kTimeSourceTag in TimeFamily.cpp. If they differed, references made
// there would miss their case in CountedRefExists, and Ref_Exists would answer true for them
// whatever their index.
constexpr uint32_t kTagTimeSource = 0x08000005u;
constexpr uint32_t kTagScript = 0x01000005u;

// The instance "no one" that handle_parse gives for a missing instance, and which always exists.
constexpr int32_t kNoInstance = -4;
// Instance ids start here.
constexpr int32_t kFirstInstanceId = 100000;
// Function indices with this bit name no function.
constexpr int32_t kNoFunctionBit = 1 << 24;

// The prefixes instanceof strips from constructor names.
constexpr const char* kCompiledPrefix = "tdl_Script_";
constexpr const char* kAnonymousStructPrefix = "___struct___";

// The trailing space belongs to the prefix, so the type name begins directly after it.
constexpr const char* kHandlePrefix = "ref ";

template <int N>
using Arguments = BuiltinArguments<N>;

// Compares the raw kind field with kKind, whereas is_handle and is_numeric go through Kind().
template <uint32_t kKind>
void WholeKindIs(RValue& result, int argc, RValue* args)
{
    Arguments<1> a(argc, args);
    Script_ReturnBool(result, a.v[0].kind == kKind);
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// KIND_OBJECT also covers instances, structs and weak references, so the object's own kind has to
// be checked before the cast to CScriptRef is valid.
const CScriptRef* AsMethod(const RValue* v)
{
    if (v->Kind() != KIND_OBJECT || v->obj == nullptr || v->obj->kind != OBJECT_KIND_METHOD) {
        return nullptr;
    }
    return static_cast<const CScriptRef*>(v->obj);
}

// Runs a read with run-time errors suppressed, restoring the switch and the failure flag after.
class SuppressedErrors {
public:
    // Both states are saved before suppression is switched on, so scopes can nest: an inner one
    // puts back the suppressed state of the outer.
    SuppressedErrors() : m_wasSuppressed(Error_IsSuppressed()), m_wasRaised(Error_WasSuppressedErrorRaised())
    {
        Error_SetSuppressed(true);
    }
    ~SuppressedErrors()
    {
        // The flag is cleared only if it was down at the start, so a failure that an enclosing
        // scope had already recorded survives this one.
        if (!m_wasRaised) {
            Error_ClearSuppressedError();
        }
        Error_SetSuppressed(m_wasSuppressed);
    }
    // A copy would run the restoring destructor a second time, with states saved earlier.
    SuppressedErrors(const SuppressedErrors&) = delete;
    SuppressedErrors& operator=(const SuppressedErrors&) = delete;

private:
    bool m_wasSuppressed;
    bool m_wasRaised;
};

// For type tests that have to answer instead of raising. The guard lives until the function
// returns, so the whole conversion runs under it.
double ReadRealQuietly(RValue* args)
{
    SuppressedErrors quiet;
    return KVGetReal(args, 0);
}

// The name instanceof gives a struct: its prototype's name, else its own; "tdl_Script_" is dropped
// and anonymous struct literals are "struct".
const char* StructName(const KVObjectBase* object)
{
    // With a prototype present only its name counts: if that is null, the object's own className
    // is not tried.
    const char* name = object->prototype != nullptr ? object->prototype->className : object->className;
    if (name == nullptr) {
        return object == g_pGlobalObject ? "global" : "<unknown>";
    }
    // The compiled prefix goes first so that the anonymous test sees what follows it:
    // "tdl_Script____struct___7" becomes "___struct___7" and then "struct", while "tdl_Script_Vec"
    // becomes "Vec".
    if (StartsWith(name, kCompiledPrefix)) {
        name += std::strlen(kCompiledPrefix);
    }
    return StartsWith(name, kAnonymousStructPrefix) ? "struct" : name;
}

// The kind names instanceof and is_instanceof give objects other than structs; null for structs
// and kinds without one.
const char* ObjectKindName(const KVObjectBase* object)
{
    switch (object->kind) {
    case OBJECT_KIND_INSTANCE:
        return "instance";
    case OBJECT_KIND_ACCESSOR:
        return "accessor";
    case OBJECT_KIND_METHOD:
        return "function";
    case OBJECT_KIND_WEAKREF:
        return "weakref";
    default:
        return nullptr;
    }
}

// For a method without a script record: the script is looked up by the address of its compiled
// function, or of its native function when there is no compiled one. Null when neither is set or
// no script has that address.
const char* CompiledScriptName(const CScriptRef* method)
{
    const void* function = method->compiledFunction != nullptr ? reinterpret_cast<const void*>(method->compiledFunction)
                                                               : reinterpret_cast<const void*>(method->nativeFunction);
    const CScript* script = function != nullptr ? Script_FindByFunction(function) : nullptr;
    return script != nullptr ? script->name : nullptr;
}

// The constructor name is_instanceof looks for, or null.
const char* ConstructorName(RValue* args)
{
    if (const CScriptRef* method = AsMethod(&args[1])) {
        return method->script != nullptr ? method->script->name : CompiledScriptName(method);
    }
    // An object that is not a method cannot name a constructor, and leaving here keeps it away
    // from the integer read below.
    if (args[1].Kind() == KIND_OBJECT) {
        return nullptr;
    }
    const int32_t index = KVGetInt32(args, 1);
    if (index == -1 || (index & kNoFunctionBit) != 0) {
        return nullptr;
    }
    // The function table is asked first. An index without a record there is taken as a script id
    // if Function_IsScriptId accepts it, otherwise as a code index.
    if (const FunctionRecord* record = Function_GetRecord(index)) {
        return record->name;
    }
    const CScript* script =
        Function_IsScriptId(index) ? Script_Get(Function_ScriptIndexFromId(index)) : Script_FindByCodeIndex(index);
    return script != nullptr ? script->name : nullptr;
}

// Walks upwards from the prototype; the object's own className is not compared. Names are matched
// whole, without the prefix stripping StructName does.
bool PrototypeChainNames(const KVObjectBase* object, const char* name)
{
    int32_t steps = 0;
    // The step limit ends the walk even if the prototypes form a loop.
    for (const KVObjectBase* p = object->prototype; p != nullptr && steps < KVOBJECT_PROTOTYPE_CHAIN_LIMIT;
         p = p->prototype, ++steps) {
        if (p->className != nullptr && std::strcmp(p->className, name) == 0) {
            return true;
        }
    }
    return false;
}

// A decimal int32 the way atoi reads one (white space, a sign, digits), saturated instead of
// overflowing.
int32_t ParseIndexSaturated(const char* text)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap is one above INT32_MAX so that the most negative int32 can still be reached, and
        // applying it at each digit keeps the next multiplication by ten far inside int64.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    // Only the positive side still needs cutting: "9999999999" stops at 2147483648 and gives
    // 2147483647, while "-9999999999" gives -2147483648, which fits.
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// The index of handle_parse's word: a number, or for an asset type a name that is not one.
int32_t HandleIndex(uint32_t tag, const std::string& word)
{
    // The parser gives 0 both for "0" and for a word that is no number, so the first character
    // tells them apart: "0" is index 0, whereas a word starting with a letter is looked up as an
    // asset name when the tag is in the asset group.
    const int32_t index = ParseIndexSaturated(word.c_str());
    const char first = word.empty() ? '\0' : word[0];
    const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-';
    if (index != 0 || numeric || (tag & kTagGroupMask) != kAssetGroup) {
        return index;
    }
    int32_t type = ASSET_TYPE_NONE;
    const int32_t found = Asset_FindByName(word.c_str(), &type);
    // A name of another kind of asset names nothing of this type.
    return found >= 0 && static_cast<uint32_t>(type) == tag - ASSET_REF_TAG_BASE ? found : -1;
}

// Tests the id range, not whether the instance still lives: an id from 100000 up to the last one
// given out passes even after its instance is gone.
bool InstanceIdHandedOut(int32_t index)
{
    return index == kNoInstance || (index >= kFirstInstanceId && index <= Room_GetLastInstanceId());
}

// The elements a method_call or weak_ref_any_alive range covers, clamped into the array.
struct ElementRange {
    int64_t start = 0;
    int64_t count = 0;
    bool backward = false;
};

// method_call: start from the offset (negative counts from the end), clamped into 0..n - 1 for a
// backward range and 0..n for a forward one; count elements at most.
ElementRange MethodCallRange(int64_t n, int64_t offset, int64_t count)
{
    ElementRange range;
    // With 5 elements an offset of -2 starts at 3, and an offset of -9 becomes -4 and is raised to
    // 0.
    int64_t start = offset < 0 ? offset + n : offset;
    start = start < 0 ? 0 : (start > n ? n : start);
    if (count >= 0) {
        range.start = start;
        // From start 3 of 5, a count of 5 is cut to 2, covering elements 3 and 4. A start equal to
        // n leaves a count of 0.
        range.count = count < n - start ? count : n - start;
        return range;
    }
    // A negative count walks down: with 5 elements, offset 4 and count -3 cover 4, 3 and 2. An
    // empty array gives start -1 and therefore 0 available elements, so nothing is read.
    range.backward = true;
    range.start = start > n - 1 ? n - 1 : start;
    const int64_t available = range.start + 1;
    // The negation is done in 64 bits, so even the smallest int32 count does not overflow.
    range.count = -count < available ? -count : available;
    return range;
}

// Copies of the arguments a method call receives: held for the call, so the callee may change the
// array they came from.
class CallArguments {
public:
    // Expects a range already clamped by MethodCallRange, since elements are not bounds-checked
    // here. Both vectors get their final size up front, so the addresses stored in m_pointers stay
    // valid.
    CallArguments(const RefArray* array, const ElementRange& range)
        : m_values(static_cast<size_t>(range.count)), m_pointers(static_cast<size_t>(range.count))
    {
        for (int64_t i = 0; i < range.count; ++i) {
            const int64_t element = range.backward ? range.start - i : range.start + i;
            RValue_CopyInit(&m_values[static_cast<size_t>(i)], &array->elements[element]);
            m_pointers[static_cast<size_t>(i)] = &m_values[static_cast<size_t>(i)];
        }
    }
    ~CallArguments()
    {
        // Pairs each RValue_CopyInit of the constructor with a free once the call is over.
        for (RValue& v : m_values) {
            RValue_Free(&v);
        }
    }
    // A copied object would free the same values twice, and its pointers would still lead into the
    // first object's vector.
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    int32_t Count() const { return static_cast<int32_t>(m_pointers.size()); }
    // The pointers lead into m_values, so they are usable only while this object exists.
    RValue** Pointers() { return m_pointers.data(); }

private:
    std::vector<RValue> m_values;
    std::vector<RValue*> m_pointers;
};

// Null for anything but a weak reference, including other objects; the callers use that to tell a
// wrong argument from a dead target.
const CWeakRef* AsWeakRef(const RValue* v)
{
    if (v->Kind() != KIND_OBJECT || v->obj == nullptr || v->obj->kind != OBJECT_KIND_WEAKREF) {
        return nullptr;
    }
    return static_cast<const CWeakRef*>(v->obj);
}

// A target that GC_IsDoomed reports counts as dead even though the pointer to it is still set.
bool WeakRefAlive(const CWeakRef* weakRef)
{
    return weakRef->target != nullptr && !GC_IsDoomed(weakRef->target);
}

// The count-bounded and table-backed families; every other tag names something that exists.
bool CountedRefExists(uint32_t tag, int32_t index, bool* known)
{
    *known = true;
    // The cases that compare with a count let negative indices through, and Ref_Exists turns those
    // away afterwards. A new reference type with a table of its own needs a case here, or
    // Ref_Exists will report every index of it as existing.
    switch (tag) {
    case kTagDbgRef:
        return index < DbgRef_Count();
    case kTagParticleSystemInstance:
        return index < ParticleSystem_Count();
    case kTagParticleType:
        return index < ParticleType_Count();
    case kTagBuffer:
        return Buffer_Get(index) != nullptr;
    case kTagVertexBuffer:
        return VertexBuffer_Get(index) != nullptr;
    case kRefVertexFormat:
        return VertexFormat_Find(static_cast<uint32_t>(index)) != nullptr;
    case kTagSurface:
        return GR_Surface_Exists(index);
    case kTagTimeSource:
        return TimeSource_Exists(index);
    default:
        *known = (tag & kTagGroupMask) == kAssetGroup || (tag & kTagGroupMask) == kDsGroup;
        // For asset and data structure tags this false is no verdict: known is set, and Ref_Exists
        // goes on to ask their own tables.
        return false;
    }
}

}  // namespace

// Decides whether handle_parse keeps the index it read. Instances come first because -4 is valid
// for them and would fail the later test for negative indices.
bool Ref_Exists(uint32_t tag, int32_t index)
{
    if (tag == kTagInstance) {
        return InstanceIdHandedOut(index);
    }
    bool known = false;
    const bool counted = CountedRefExists(tag, index, &known);
    if (!known) {
        return true;
    }
    // A negative index lies below every count but names nothing.
    if (index < 0) {
        return false;
    }
    if ((tag & kTagGroupMask) == kAssetGroup) {
        // Subtracting the tag base turns the tag into the asset type, and the asset exists if that
        // type has a name for the index.
        return Asset_GetName(index, static_cast<int32_t>(tag - ASSET_REF_TAG_BASE)) != nullptr;
    }
    if ((tag & kTagGroupMask) == kDsGroup) {
        return DS_RefExists(tag, index);
    }
    return counted;
}

BUILTIN_FUNCTION(F_IsBool)
{
    WholeKindIs<KIND_BOOL>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsReal)
{
    WholeKindIs<KIND_NUMBER>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsString)
{
    WholeKindIs<KIND_STRING>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsArray)
{
    WholeKindIs<KIND_ARRAY>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsUndefined)
{
    WholeKindIs<KIND_UNDEFINED>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsInt32)
{
    WholeKindIs<KIND_INT32>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsInt64)
{
    WholeKindIs<KIND_INT64>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsPtr)
{
    WholeKindIs<KIND_PTR>(result, argc, args);
}

BUILTIN_FUNCTION(F_IsHandle)
{
    Arguments<1> a(argc, args);
    Script_ReturnBool(result, a.v[0].Kind() == KIND_REF);
}

// Booleans and references count as numeric here, while numeric text does not.
BUILTIN_FUNCTION(F_IsNumeric)
{
    Arguments<1> a(argc, args);
    const uint32_t kind = a.v[0].Kind();
    Script_ReturnBool(result, kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL ||
                                  kind == KIND_REF);
}

// Everything object-like except an instance passes, so methods and weak references are structs to
// this test as well.
BUILTIN_FUNCTION(F_IsStruct)
{
    Arguments<1> a(argc, args);
    const RValue& v = a.v[0];
    Script_ReturnBool(result, v.kind == KIND_OBJECT && v.obj != nullptr && v.obj->kind != OBJECT_KIND_INSTANCE);
}

// A callable value that is not an object, such as a plain function index, is not a method;
// is_callable leaves that decision to VM_IsCallable.
BUILTIN_FUNCTION(F_IsMethod)
{
    Arguments<1> a(argc, args);
    Script_ReturnBool(result, a.v[0].Kind() == KIND_OBJECT && JS_IsCallable(&a.v[0]));
}

BUILTIN_FUNCTION(F_IsCallable)
{
    Arguments<1> a(argc, args);
    Script_ReturnBool(result, VM_IsCallable(&a.v[0]));
}

BUILTIN_FUNCTION(F_IsNan)
{
    Arguments<1> a(argc, args);
    const uint32_t kind = a.v[0].Kind();
    if (kind == KIND_STRING) {
        const char* text = RValue_StringText(&a.v[0]);
        double value = 0.0;
        // Text that does not parse as a number counts as NaN, and so does text that parses to a
        // NaN value.
        Script_ReturnBool(result, text == nullptr || !String_ParseReal(text, &value) || std::isnan(value));
        return;
    }
    // These kinds are answered before the numeric read, so the result does not depend on what a
    // failed conversion would return.
    if (kind == KIND_ARRAY || kind == KIND_UNDEFINED || kind == KIND_OBJECT) {
        Script_ReturnBool(result, true);
        return;
    }
    Script_ReturnBool(result, std::isnan(ReadRealQuietly(a.v)));
}

BUILTIN_FUNCTION(F_IsInfinity)
{
    Arguments<1> a(argc, args);
    Script_ReturnBool(result, std::isinf(ReadRealQuietly(a.v)));
}

BUILTIN_FUNCTION(F_Typeof)
{
    Arguments<1> a(argc, args);
    // An unset value raises an error instead of being given a type name.
    if (a.v[0].Kind() == KIND_UNSET) {
        VM_ErrorText("typeof : argument is unset");
        return;
    }
    RValue_SetStringConst(&result, RValue_KindName(&a.v[0]));
}

BUILTIN_FUNCTION(F_Instanceof)
{
    if (argc != 1) {
        VM_ErrorText("too many arguments to instanceof");
        return;
    }
    // A value that is no object leaves result as the caller set it, with no error. The same
    // happens below for an object kind that has no name and is not a struct.
    if (args[0].Kind() != KIND_OBJECT || args[0].obj == nullptr) {
        return;
    }
    const KVObjectBase* object = args[0].obj;
    if (const char* name = ObjectKindName(object)) {
        RValue_SetStringConst(&result, name);
    } else if (object->kind == OBJECT_KIND_STRUCT) {
        RValue_SetString(&result, StructName(object));
    }
}

BUILTIN_FUNCTION(F_IsInstanceof)
{
    Arguments<2> a(argc, args);
    // False is stored first, so the early return for an unknown constructor or a value that is no
    // object already has its answer.
    Script_ReturnBool(result, false);
    const char* wanted = ConstructorName(a.v);
    const RValue& value = a.v[0];
    if (wanted == nullptr || value.Kind() != KIND_OBJECT || value.obj == nullptr) {
        return;
    }
    const KVObjectBase* object = value.obj;
    if (object->kind == OBJECT_KIND_INSTANCE) {
        // Only the name of the instance's own object index is compared; parent objects are not
        // searched here.
        const char* name = Target_ObjectNameOrNull(static_cast<const CInstance*>(object)->objectIndex);
        Script_ReturnBool(result, name != nullptr && std::strcmp(name, wanted) == 0);
    } else if (const char* name = ObjectKindName(object)) {
        // Methods, weak references and accessors match by the same kind words that instanceof
        // returns, so the wanted constructor must itself be named, for example, "weakref".
        Script_ReturnBool(result, std::strcmp(name, wanted) == 0);
    } else {
        Script_ReturnBool(result, PrototypeChainNames(object, wanted));
    }
}

BUILTIN_FUNCTION(F_Real)
{
    Arguments<1> a(argc, args);
    // A number is passed on unchanged; other kinds go through the conversion.
    if (a.v[0].Kind() == KIND_NUMBER) {
        RValue_Set(&result, &a.v[0]);
        return;
    }
    const double value = RValue_ToReal(&a.v[0]);
    Script_ReturnReal(result, value);
}

BUILTIN_FUNCTION(F_Bool)
{
    Arguments<1> a(argc, args);
    const bool value = RValue_ToBool(&a.v[0]);
    Script_ReturnBool(result, value);
}

BUILTIN_FUNCTION(F_Int64)
{
    Arguments<1> a(argc, args);
    const int64_t value = RValue_ToInt64(&a.v[0]);
    RValue_SetInt64(&result, value);
}

BUILTIN_FUNCTION(F_Ptr)
{
    Arguments<1> a(argc, args);
    void* value = RValue_ToPtr(&a.v[0]);
    RValue_SetPtr(&result, value);
}

// Expects "ref", a type name and a word, separated by single spaces. Text without the prefix,
// without the second space or with an unknown type name leaves result untouched, whereas a
// well-formed handle to something missing still gives a reference.
BUILTIN_FUNCTION(F_HandleParse)
{
    Arguments<1> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    if (!StartsWith(text, kHandlePrefix)) {
        return;
    }
    const char* typeStart = text + std::strlen(kHandlePrefix);
    const char* blank = std::strchr(typeStart, ' ');
    if (blank == nullptr) {
        return;
    }
    const int32_t tag = Ref_FindTypeByName(std::string(typeStart, blank).c_str());
    if (tag == -1) {
        return;
    }
    const char* wordStart = blank + 1;
    const char* wordEnd = std::strchr(wordStart, ' ');
    // The word ends at the next space if there is one, so trailing text is ignored.
    const std::string word = wordEnd != nullptr ? std::string(wordStart, wordEnd) : std::string(wordStart);
    const auto type = static_cast<uint32_t>(tag);
    const int32_t index = HandleIndex(type, word);
    // An instance handle with id 5 lies below the first instance id and therefore becomes -4; a
    // missing item of another type becomes -1.
    const int32_t missing = type == kTagInstance ? kNoInstance : -1;
    RValue_SetRef(&result, type, Ref_Exists(type, index) ? index : missing);
}

BUILTIN_FUNCTION(F_MethodGetIndex)
{
    Arguments<1> a(argc, args);
    if (JS_IsCallable(&a.v[0])) {
        // The index is wrapped as a script reference, not returned as a bare number.
        RValue_SetRef(&result, kTagScript, Method_GetFunctionIndex(&a.v[0]));
    }
}

BUILTIN_FUNCTION(F_MethodGetSelf)
{
    Arguments<1> a(argc, args);
    if (!JS_IsCallable(&a.v[0])) {
        return;
    }
    const RValue& bound = static_cast<const CScriptRef*>(a.v[0].obj)->boundSelf;
    if (bound.Kind() != KIND_OBJECT || bound.obj == nullptr) {
        return;
    }
    // A bound instance is returned as a reference holding its id, while a bound struct is returned
    // as the object itself.
    if (bound.obj->kind == OBJECT_KIND_INSTANCE) {
        RValue_SetRef(&result, kTagInstance, static_cast<const CInstance*>(bound.obj)->id);
    } else {
        RValue_SetObject(&result, bound.obj);
    }
}

BUILTIN_FUNCTION(F_MethodCall)
{
    if (argc < 1) {
        VM_ErrorText("method_call : wrong number of arguments");
        return;
    }
    const RefArray* array = nullptr;
    if (argc >= 2) {
        if (args[1].kind != KIND_ARRAY || args[1].arr == nullptr) {
            VM_ErrorText("method_call : argument 1 must be an array");
            return;
        }
        array = args[1].arr;
    }
    // Without an array the length is 0, so the range comes out empty and CallArguments never
    // touches the null pointer.
    const int64_t n = array != nullptr ? array->length : 0;
    const int64_t offset = argc > 2 ? KVGetInt32(args, 2) : 0;
    // An omitted count means the whole length, which MethodCallRange then trims to what remains
    // after the offset.
    const int64_t count = argc > 3 ? KVGetInt32(args, 3) : n;
    const ElementRange range = MethodCallRange(n, offset, count);
    // The copies are a local so that they last through VM_CallMethod and are freed when the
    // built-in returns.
    CallArguments callArgs(array, range);
    VM_CallMethod(Instance_AsObject(self), Instance_AsObject(other), &result, callArgs.Count(), &args[0],
                  callArgs.Pointers());
}

BUILTIN_FUNCTION(F_WeakRefCreate)
{
    if (argc != 1) {
        VM_ErrorText("incorrect number of arguments to weak_ref_create");
        return;
    }
    KVObjectBase* target = nullptr;
    if (args[0].Kind() == KIND_OBJECT && args[0].obj != nullptr) {
        target = args[0].obj;
    } else {
        // A value that is not an object is read as an integer and resolved against the calling
        // self and other. If several instances match, the reference is to the first one found.
        target = Scope_GetFirstInstance(KVGetInt32(args, 0), Instance_AsObject(self), Instance_AsObject(other));
    }
    if (target == nullptr) {
        VM_ErrorText("invalid argument passed to weak_ref_create");
        return;
    }
    auto* weakRef = new CWeakRef();
    weakRef->SetTarget(target);
    RValue_SetObject(&result, weakRef);
}

BUILTIN_FUNCTION(F_WeakRefAlive)
{
    if (argc != 1) {
        VM_ErrorText("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // An argument that is not a weak reference leaves result untouched, which keeps it distinct
    // from false for a dead target.
    if (const CWeakRef* weakRef = AsWeakRef(&args[0])) {
        Script_ReturnBool(result, WeakRefAlive(weakRef));
    }
}

BUILTIN_FUNCTION(F_WeakRefAnyAlive)
{
    if (argc < 1 || argc > 3) {
        VM_ErrorText("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (args[0].Kind() != KIND_ARRAY) {
        VM_ErrorText("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefArray* array = args[0].arr;
    if (array == nullptr || array->elements == nullptr) {
        VM_ErrorText("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t n = array->length;
    int64_t offset = argc > 1 ? KVGetInt32(args, 1) : 0;
    int64_t count = argc > 2 ? KVGetInt32(args, 2) : n;
    // Unlike method_call, a negative offset does not count from the end: the part before element 0
    // is cut off the count. Offset -2 with count 4 covers elements 0 and 1.
    if (offset < 0) {
        count += offset;
        offset = 0;
    }
    // With 5 elements, offset 3 and count 4, the count becomes 2.
    if (offset + count > n) {
        count = n - offset;
    }
    // An empty range returns before false is stored, so result stays as the caller set it.
    if (offset >= n || count < 1) {
        return;
    }
    Script_ReturnBool(result, false);
    // One element that is not a weak reference makes the whole answer undefined, even if a live
    // one came earlier. That is why the loop does not stop at the first live target and why later
    // ones may no longer store true.
    bool undefinedForGood = false;
    for (int64_t i = offset; i < offset + count; ++i) {
        const CWeakRef* weakRef = AsWeakRef(&array->elements[i]);
        if (weakRef == nullptr) {
            undefinedForGood = true;
            RValue_SetUndefined(&result);
        } else if (!undefinedForGood && WeakRefAlive(weakRef)) {
            Script_ReturnBool(result, true);
        }
    }
}
