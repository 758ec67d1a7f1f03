// Rows of the text readers: INI, JSON (the converter and the json_ built-ins), the gamepad mapping text and the ds containers' text forms.
#include "MutationReaders.h"

#include "Harness/BuiltinRowCall.h"

#include "Files/Base/IniFile.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/DS/Builtins/DsFamily.h"
#include "Files/DS/DsStore.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/IO/Json/JsonText.h"
#include "Files/Tables/BuiltinFamilies.h"

#include <iterator>
#include <string>

namespace {

// Copies the characters without a terminator, so corpus entries hold just the text itself; the NUL
// that text readers rely on comes at feeding time.
MutationBytes Text(const std::string& text)
{
    return MutationBytes(text.begin(), text.end());
}

// Returns a copy, so the caller may free the value straight after. A value that is not a string,
// or one without text, gives an empty string.
std::string TextOf(RValue& value)
{
    const char* text = value.Kind() == KIND_STRING ? RValue_StringText(&value) : nullptr;
    return text != nullptr ? text : "";
}

// Reads the number only; freeing the value stays with the caller.
double Number(RValue& value)
{
    return RValue_ToReal(&value);
}

// A built-in's result, freed; the number it gave.
double Call(const char* name, std::vector<RValue> args)
{
    // The arguments are moved in and the callee frees them, so a caller must not pass its only
    // reference to a value it still needs.
    RValue result = Builtin_CallRow(name, std::move(args));
    const double number = Number(result);
    RValue_Free(&result);
    return number;
}

// Like Call, but for a text result: the text is copied out before the result that holds it is
// freed.
std::string CallText(const char* name, std::vector<RValue> args)
{
    RValue result = Builtin_CallRow(name, std::move(args));
    const std::string text = TextOf(result);
    RValue_Free(&result);
    return text;
}

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

// The containers' kinds by the family's names, with a filled container written by its own writer.
struct DsRow {
    // The create name also serves as the kind's key: Create and Fill compare it to choose their
    // arguments.
    const char* create;
    const char* read;
    const char* write;
    const char* destroy;
    // The grid has no single size call in this table, so its width fills this field.
    const char* size;
};

// The order matters. MutationCorpus_DsText treats index 1 as the map, and g_containers uses the
// same indexes, so a moved or inserted kind must keep both in step.
constexpr DsRow kDsKinds[] = {
    {"ds_list_create", "ds_list_read", "ds_list_write", "ds_list_destroy", "ds_list_size"},
    {"ds_map_create", "ds_map_read", "ds_map_write", "ds_map_destroy", "ds_map_size"},
    {"ds_grid_create", "ds_grid_read", "ds_grid_write", "ds_grid_destroy", "ds_grid_width"},
    {"ds_queue_create", "ds_queue_read", "ds_queue_write", "ds_queue_destroy", "ds_queue_size"},
    {"ds_stack_create", "ds_stack_read", "ds_stack_write", "ds_stack_destroy", "ds_stack_size"},
    {"ds_priority_create", "ds_priority_read", "ds_priority_write", "ds_priority_destroy", "ds_priority_size"},
};

// A ds text is fed to every kind's reader; its first byte picks which goes first.
double g_containers[std::size(kDsKinds)];

// Only the grid needs arguments, here 3 wide and 2 high. Comparing through std::string compares
// the characters, where two plain pointers would compare addresses.
double Create(const DsRow& kind)
{
    return kind.create == std::string("ds_grid_create") ? Call(kind.create, {Num(3), Num(2)}) : Call(kind.create, {});
}

// Puts both text and numbers into every kind, so the written form shows each type. The grid cells
// (1,1) and (2,0) lie inside the 3 by 2 grid that Create makes; a smaller grid would leave them
// out of range. The last branch takes whatever is left, which is the priority queue, so a new kind
// needs a branch of its own before it.
void Fill(const DsRow& kind, double id)
{
    const std::string name = kind.create;
    if (name == "ds_list_create") {
        Call("ds_list_add", {Num(id), Num(1.5), RowArg_Text("two"), Num(-3)});
    } else if (name == "ds_map_create") {
        Call("ds_map_add", {Num(id), RowArg_Text("name"), RowArg_Text("value")});
        Call("ds_map_add", {Num(id), Num(7), Num(2.5)});
    } else if (name == "ds_grid_create") {
        Call("ds_grid_set", {Num(id), Num(1), Num(1), RowArg_Text("cell")});
        Call("ds_grid_set", {Num(id), Num(2), Num(0), Num(9)});
    } else if (name == "ds_queue_create") {
        Call("ds_queue_enqueue", {Num(id), Num(4), RowArg_Text("five")});
    } else if (name == "ds_stack_create") {
        Call("ds_stack_push", {Num(id), RowArg_Text("six"), Num(7)});
    } else {
        Call("ds_priority_add", {Num(id), RowArg_Text("low"), Num(1)});
        Call("ds_priority_add", {Num(id), Num(8), Num(5)});
    }
}

// The parse filter the json row hands json_parse: it gives each value back unchanged, except that
// values under the key "drop" become undefined (the filter's result replaces the value).
constexpr const char* kJsonFilterName = "mutation_json_filter";

// Called with the key and then the value. The kind is tested before the text because a key need
// not be a string. With fewer than two arguments there is no value to hand back, so the result is
// undefined.
void JsonFilter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const bool drop = argc > 0 && args[0].Kind() == KIND_STRING && TextOf(args[0]) == "drop";
    if (argc > 1 && !drop) {
        RValue_Set(&result, &args[1]);
    } else {
        RValue_SetUndefined(&result);
    }
}

// The filter as a method value (json_parse calls it as a script's function).
RValue g_jsonFilter = RValue_MakeUndefined();

}  // namespace

// The first text is plain, with a semicolon comment. The second has CRLF line ends, a # comment, a
// section name with a space and a semicolon inside quotes. The third bends the form: a key before
// any section, an empty key, a line without a value and a section given twice.
std::vector<MutationBytes> MutationCorpus_Ini()
{
    return {Text("[general]\nname = \"Player One\"\nlevel=3\n; a comment\n[audio]\nvolume = 0.75\nmute=0\n"),
            Text("# settings\r\n[a]\r\nkey=value with spaces\r\n[b c]\r\nx=\"quoted ; not a comment\"\r\n"),
            Text("key_before_any_section=1\n[s]\n=empty key\nnovalue\n[s]\nagain=2\n")};
}

bool MutationFeed_Ini(const uint8_t* data, size_t size)
{
    IniFile ini;
    ini.ParseText(reinterpret_cast<const char*>(data), size);
    // Walks the sections the input really produced, whatever their names, while the fixed names
    // further down match only the first corpus text.
    for (const IniSection* section = ini.FirstSection(); section != nullptr; section = ini.NextSection(section)) {
        IniFile::GetSectionValue(section, "level");
    }
    // Lookup, change, delete and writing back run on whatever the parse left behind, so a damaged
    // file is also tested for what it does to later edits.
    ini.GetValueText("general", "name");
    ini.SetValue("general", "name", "changed");
    ini.DeleteKey("audio", "volume");
    ini.Serialise();
    return ini.FirstSection() != nullptr;
}

// Shared setup of the json, json-builtins and ds-text rows. The threaded flag is cleared before
// the VM starts, and none of those rows sets it back.
void MutationBegin_Script()
{
    GC_GetState().threaded = false;
    VM_Init();
}

// An object, an array and a bare string as the top value. The array holds the number edge cases:
// negative zero, 1e308 close to the largest double, and a 30-digit integer that no 64-bit integer
// can hold, besides a surrogate pair and nested empty arrays. The raw literals keep the backslash
// escapes for the parser to decode.
std::vector<MutationBytes> MutationCorpus_Json()
{
    return {Text(R"({"name": "Player", "level": 3, "scores": [1, 2.5, -3e2, true, false, null],
                    "nested": {"a": {"b": [{"c": "\u00e9\n\t\"q\""}]}}, "empty": {}, "none": []})"),
            Text(R"([0, -0.0, 1e308, 123456789012345678901234567890, "\ud83d\ude00", [[[[]]]]])"),
            Text(R"("just a string")")};
}

bool MutationFeed_Json(const uint8_t* data, size_t)
{
    // Starts unset so that the writer and the free below have a defined value even when the parse
    // fails; both run whatever the outcome.
    RValue value = RValue_MakeUnset();
    std::string error;
    const bool parsed = JSON_ParseToRValue(&value, reinterpret_cast<const char*>(data), kJsonTokenerDepth, &error);
    JSON_StringifyPlain(&value);
    RValue_Free(&value);
    return parsed;
}

void MutationBegin_JsonBuiltins()
{
    MutationBegin_Script();
    Function_FreeAll();
    InitTDLFunctions();
    // Must follow Function_FreeAll, which empties the registry, and come before the lookup by name
    // that builds the method value.
    Function_Add(kJsonFilterName, &JsonFilter, 2);
    DS_ResetStoreForTests();
    RValue_Free(&g_jsonFilter);
    Method_CreateForFunctionIndex(&g_jsonFilter, Function_FindBuiltin(kJsonFilterName));
    // Held across inputs, and the collector runs after each.
    GC_AddRoot(g_jsonFilter.obj);
}

void MutationEnd_JsonBuiltins()
{
    // The root is removed while the value still holds its object pointer; after RValue_Free that
    // pointer could no longer be relied on.
    GC_RemoveRoot(g_jsonFilter.obj);
    RValue_Free(&g_jsonFilter);
    DS_ResetStoreForTests();
    Function_FreeAll();
}

// The converter row's texts, and what the json_ writers write: a struct with texts, an int64, a
// nested array and a map reference (json_stringify, plain and pretty), and a map holding a list and
// a map (json_encode, whose markers the readers read back).
std::vector<MutationBytes> MutationCorpus_JsonBuiltins()
{
    // Calls built-ins by name, so the registry that MutationBegin_JsonBuiltins fills must be in
    // place first.
    std::vector<MutationBytes> corpus = MutationCorpus_Json();
    RValue root = RValue_MakeUndefined();
    KVObjectBase* object = Script_ReturnNewStruct(root);
    RValue text = RowArg_Text("Player \"one\"\n\t\xC3\xA9 \\ /");
    object->AddValue("name", &text);
    RValue_Free(&text);
    // 2 to the 40th, 1099511627776, does not fit 32 bits, so a reader that narrows it would lose
    // the value.
    RValue big = RValue_MakeInt64(INT64_C(1) << 40);
    object->AddValue("big", &big);
    RValue list = RValue_MakeUndefined();
    Script_ReturnNewArray(list, 0);
    for (RValue value : {RValue_MakeReal(1), RValue_MakeReal(-2.5e-7), RValue_MakeBool(true), RValue_MakeUndefined()}) {
        Script_ArrayPush(list, value);
    }
    // The key is the one JsonFilter tests for, so feeding this text back makes the filter replace
    // the whole array with undefined.
    object->AddValue("drop", &list);
    const double map = Call("ds_map_create", {});
    RValue reference = RValue_MakeRef(DS_TAG_MAP, static_cast<int32_t>(map));
    object->AddValue("map", &reference);
    RValue_Free(&list);
    // Each call frees its arguments: the pretty call gets its own reference.
    RValue pretty = RValue_MakeUndefined();
    // Taken before the first json_stringify call, because that call frees root.
    RValue_Set(&pretty, &root);
    corpus.push_back(Text(CallText("json_stringify", {root})));
    corpus.push_back(Text(CallText("json_stringify", {pretty, RValue_MakeBool(true)})));
    const double inner = Call("ds_list_create", {});
    Call("ds_list_add", {Num(inner), Num(4), RowArg_Text("five"), RValue_MakeInt64(-(INT64_C(1) << 50))});
    const double nested = Call("ds_map_create", {});
    Call("ds_map_add", {Num(nested), RowArg_Text("deep"), Num(0.5)});
    // The map is filled only after both json_stringify calls, so these entries show up in the
    // json_encode texts alone.
    Call("ds_map_add", {Num(map), RowArg_Text("title"), RowArg_Text("a map")});
    Call("ds_map_add_list", {Num(map), RowArg_Text("items"), Num(inner)});
    Call("ds_map_add_map", {Num(map), RowArg_Text("inner"), Num(nested)});
    corpus.push_back(Text(CallText("json_encode", {Num(map)})));
    corpus.push_back(Text(CallText("json_encode", {Num(map), RValue_MakeBool(true)})));
    Call("ds_map_destroy", {Num(map)});
    DS_ResetStoreForTests();
    return corpus;
}

// The text through json_parse (plain, and with the filter keeping marker strings), json_decode with
// the new map written back by json_encode, and the members added to an existing map.
bool MutationFeed_JsonBuiltins(const uint8_t* data, size_t)
{
    const char* text = reinterpret_cast<const char*>(data);
    // The text goes in as a C string, so a zero byte inside the input ends it there: the built-in
    // sees only what comes before.
    RValue parsed = Builtin_CallRow("json_parse", {RowArg_Text(text)});
    const bool took = parsed.Kind() != KIND_UNDEFINED;
    RValue_Free(&parsed);
    RValue filter = RValue_MakeUndefined();
    // A new reference for each input, since the call frees its arguments and g_jsonFilter has to
    // last until the row ends.
    RValue_Set(&filter, &g_jsonFilter);
    RValue filtered = Builtin_CallRow("json_parse", {RowArg_Text(text), filter, RValue_MakeBool(true)});
    RValue_Free(&filtered);
    // The id is used unchecked: for a refused text, json_encode and ds_map_destroy get whatever
    // json_decode returned, and must cope with it.
    const double decoded = Call("json_decode", {RowArg_Text(text)});
    CallText("json_encode", {Num(decoded)});
    Call("ds_map_destroy", {Num(decoded)});
    const double existing = Call("ds_map_create", {});
    // One entry beforehand, so the decoder adds to a map that is not empty.
    Call("ds_map_add", {Num(existing), RowArg_Text("kept"), Num(1)});
    JSON_DecodeToDsMap(text, static_cast<int32_t>(existing));
    CallText("json_encode", {Num(existing)});
    DS_ResetStoreForTests();
    return took;
}

// The first text has two full mappings with a comment between them, one line ending in LF and one
// in CRLF, with half axes (+a2, -a2) and inverted ones (a1~). The second has a word in place of
// the hexadecimal id, a line without commas and a line of nothing else.
std::vector<MutationBytes> MutationCorpus_GamepadMapping()
{
    return {Text("03000000de280000ff11000000000000,Steam Virtual Gamepad,a:b0,b:b1,back:b6,dpdown:h0.4,"
                 "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b8,lefttrigger:+a2,leftx:a0,"
                 "lefty:a1,rightshoulder:b5,rightstick:b9,righttrigger:-a2,rightx:a3,righty:a4,start:b7,"
                 "x:b2,y:b3,platform:Windows,\n"
                 "# a comment line\n"
                 "03000000c82d00000290000000000000,8BitDo N64,platform:Windows,a:b0,dpup:h0.1,lefty:a1~,"
                 "righty:-a3~,lefttrigger:b6,\r\n"),
            Text("xinput,XInput Controller,a:b0,b:b1,platform:Windows\nbroken line without commas\n,,\n")};
}

bool MutationFeed_GamepadMapping(const uint8_t* data, size_t size)
{
    const int32_t added = GamepadMapping_ParseText(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    // The single-line parser gets no size and stops by the text's own end, so it depends on the
    // NUL. The mapping it returns belongs to this function, which deletes it.
    if (GamepadMapping* one = GamepadMapping_ParseLine(reinterpret_cast<const char*>(data))) {
        GamepadMapping_ToString(one);
        delete one;
    }
    // Drops the mappings ParseText added, so they do not pile up from one input to the next.
    GamepadMapping_FreeAll();
    return added > 0;
}

void MutationBegin_DsText()
{
    MutationBegin_Script();
    Function_FreeAll();
    DS_RegisterFunctions();
    DS_ResetStoreForTests();
    // Comes after the registration and the reset: Create calls the registered built-ins, and a
    // later reset would drop the containers. They then live for the whole row, so an input meets
    // what earlier ones left in them.
    for (size_t k = 0; k < std::size(kDsKinds); ++k) g_containers[k] = Create(kDsKinds[k]);
}

std::vector<MutationBytes> MutationCorpus_DsText()
{
    std::vector<MutationBytes> corpus;
    for (size_t k = 0; k < std::size(kDsKinds); ++k) {
        const double id = Create(kDsKinds[k]);
        Fill(kDsKinds[k], id);
        corpus.push_back(Text(CallText(kDsKinds[k].write, {Num(id)})));
        // Index 1 is the map. Its text is written once before the list goes in and once after, so
        // the corpus holds seven texts for six kinds.
        if (k == 1) {
            // A map holding a list, in the marked form its writer gives.
            const double list = Call("ds_list_create", {});
            Call("ds_list_add", {Num(list), Num(3)});
            Call("ds_map_add_list", {Num(id), RowArg_Text("items"), Num(list)});
            corpus.push_back(Text(CallText(kDsKinds[k].write, {Num(id)})));
        }
        Call(kDsKinds[k].destroy, {Num(id)});
    }
    return corpus;
}

bool MutationFeed_DsText(const uint8_t* data, size_t)
{
    const char* text = reinterpret_cast<const char*>(data);
    bool read = false;
    for (size_t k = 0; k < std::size(kDsKinds); ++k) {
        // An empty input still has its NUL to read here, which gives 0 and the table's own order.
        // A first byte of 65 gives 65 % 6 = 5, so the priority queue goes first, then 66 % 6 = 0,
        // the list, and so on until each kind has had one turn.
        const DsRow& kind = kDsKinds[(k + data[0]) % std::size(kDsKinds)];
        // The same index as the kind, so each reader gets a container of its own type.
        const double id = g_containers[(k + data[0]) % std::size(kDsKinds)];
        Call(kind.read, {Num(id), RowArg_Text(text)});
        // The size call stands before the "or", so it runs for every kind even once read is true.
        read = Call(kind.size, {Num(id)}) > 0.0 || read;
        // The legacy form too, where the family has it.
        Call(kind.read, {Num(id), RowArg_Text(text), Num(1)});
    }
    return read;
}

void MutationEnd_DsText()
{
    // The ids left in g_containers mean nothing after this; the next MutationBegin_DsText
    // overwrites them.
    DS_ResetStoreForTests();
    Function_FreeAll();
}
