// The demo game's data file, written with the data-file writer.
#include "Harness/DemoGame.h"

#include "DistanceFieldShaders.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"

namespace {

// Instruction words (opcode byte, first type in bits 16-19, second in 20-23, short field).
constexpr uint32_t OP_CALL_I = 0xD9020000;  // call.i function, argument count in the short field; operand: function id
constexpr uint32_t OP_POPZ_V = 0x9E050000;  // popz.v: drop the call's result
constexpr uint32_t OP_POPZ_I = 0x9E020000;
constexpr uint32_t OP_PUSH_I = 0x84020000;  // push.i with a 16-bit immediate
constexpr uint32_t OP_DIV_I_I = 0x09220000;
constexpr uint32_t OP_CONV_I_V = 0x07520000;  // conv.i.v: a call's argument is a whole value
constexpr uint32_t OP_EXIT_I = 0x9D020000;
// Event types and how many event-type lists an object record carries.
constexpr uint32_t EVENT_CREATE = 0;
constexpr uint32_t EVENT_STEP = 3;
constexpr uint32_t EVENT_TYPE_LISTS = 15;
// Bytes of an action record before its code index.
constexpr size_t ACTION_CODE_INDEX_AT = 0x20;
// Code entries of the demo.
constexpr uint32_t CODE_CREATE = 0;
constexpr uint32_t CODE_STEP = 1;
constexpr uint32_t CODE_SCRIPT = 2;
// The one instance's id.
constexpr int32_t DEMO_INSTANCE_ID = 100001;
// Header flag: show the mouse cursor.
constexpr uint32_t HEADER_SHOW_CURSOR = 0x20;

// Calls game_end with the code when one is given, the built-in when one is named, then the script;
// each result is dropped.
DataFileCode CallScript(const char* codeName, const char* script, const std::string& builtin,
                        std::optional<int16_t> endCode = std::nullopt)
{
    DataFileCode code;
    code.name = codeName;
    if (endCode.has_value()) {
        code.words.insert(code.words.end(), {OP_PUSH_I | static_cast<uint16_t>(*endCode), OP_CONV_I_V});
        code.refs.push_back({code.words.size(), "game_end", true});
        code.words.insert(code.words.end(), {OP_CALL_I | 1, 0, OP_POPZ_V});
    }
    if (!builtin.empty()) {
        code.refs.push_back({code.words.size(), builtin, true});
        code.words.insert(code.words.end(), {OP_CALL_I, 0, OP_POPZ_V});
    }
    code.refs.push_back({code.words.size(), script, true});
    code.words.insert(code.words.end(), {OP_CALL_I, 0, OP_POPZ_V, OP_EXIT_I});
    return code;
}

DataFileCode DivideByZero(const char* codeName)
{
    DataFileCode code;
    code.name = codeName;
    code.words = {OP_PUSH_I | 1, OP_PUSH_I | 0, OP_DIV_I_I, OP_POPZ_I, OP_EXIT_I};
    return code;
}

void AddScripts(DataFileWriter& writer)
{
    DataFileWriter::Chunk& chunk = writer.Add("SCPT");
    chunk.U32(1).Ref("scpt:0");
    chunk.Label("scpt:0").Str(DEMO_SCRIPT_NAME).U32(CODE_SCRIPT);
}

void AddEvent(DataFileWriter::Chunk& chunk, const std::string& label, int32_t subtype, uint32_t codeIndex)
{
    chunk.Label(label).I32(subtype).U32(1).Ref(label + ":action");
    chunk.Label(label + ":action").Zeros(ACTION_CODE_INDEX_AT).I32(static_cast<int32_t>(codeIndex));
}

void AddObjects(DataFileWriter& writer)
{
    DataFileWriter::Chunk& chunk = writer.Add("OBJT");
    chunk.U32(1).Ref("objt:0");
    chunk.Label("objt:0").Str(DEMO_OBJECT_NAME);
    chunk.I32(-1).U32(1).U32(0).U32(0).I32(0).U32(0).I32(-1).I32(-1);  // sprite .. mask
    // Physics block: off, no shape points.
    chunk.U32(0).U32(0).I32(0).F32(0.5f).F32(0.1f).I32(0).F32(0.1f).F32(0.1f).I32(0).F32(0.2f).U32(1).U32(0);
    chunk.U32(EVENT_TYPE_LISTS);
    for (uint32_t type = 0; type < EVENT_TYPE_LISTS; ++type) {
        chunk.Ref("objt:0:list:" + std::to_string(type));
    }
    for (uint32_t type = 0; type < EVENT_TYPE_LISTS; ++type) {
        std::string list = "objt:0:list:" + std::to_string(type);
        bool hasEvent = type == EVENT_CREATE || type == EVENT_STEP;
        chunk.Label(list).U32(hasEvent ? 1 : 0);
        if (hasEvent) {
            chunk.Ref(list + ":event");
            AddEvent(chunk, list + ":event", 0, type == EVENT_CREATE ? CODE_CREATE : CODE_STEP);
        }
    }
}

void AddRooms(DataFileWriter& writer, const DemoGameOptions& options)
{
    DataFileWriter::Chunk& chunk = writer.Add("ROOM");
    chunk.U32(1).Ref("room:0");
    chunk.Label("room:0").Str(DEMO_ROOM_NAME).Str(options.displayName);
    chunk.I32(static_cast<int32_t>(options.width)).I32(static_cast<int32_t>(options.height));
    chunk.I32(static_cast<int32_t>(options.gameSpeed)).U32(0).U32(0).U32(0).I32(-1);
    chunk.U16(0).I16(4);  // flags, record version 4: a creation order, no layers or sequences
    chunk.Ref("room:0:backgrounds").Ref("room:0:views").Ref("room:0:instances").Ref("room:0:tiles");
    chunk.Ref("room:0:order").U32(0).Zeros(16).F32(0.0f).F32(10.0f).F32(0.1f).U32(0).U32(0);
    chunk.Label("room:0:order").U32(1).I32(DEMO_INSTANCE_ID);
    chunk.Label("room:0:backgrounds").U32(0);
    chunk.Label("room:0:views").U32(0);
    chunk.Label("room:0:tiles").U32(0);
    chunk.Label("room:0:instances").U32(1).Ref("room:0:instance:0");
    chunk.Label("room:0:instance:0").I32(static_cast<int32_t>(options.width / 2));
    chunk.I32(static_cast<int32_t>(options.height / 2)).I32(0).I32(DEMO_INSTANCE_ID).I32(-1);
    chunk.F32(1.0f).F32(1.0f).F32(1.0f).I32(0).U32(0xFFFFFFFF).F32(0.0f).I32(-1);
}

}  // namespace

std::vector<uint8_t> DemoGame_Build(const DemoGameOptions& options)
{
    DataFileWriter writer;
    DataFileHeader header;
    header.gameName = options.gameName;
    header.displayName = options.displayName;
    header.width = options.width;
    header.height = options.height;
    header.flags = HEADER_SHOW_CURSOR;
    header.gameSpeed = options.gameSpeed;
    header.roomOrder = options.roomOrder;
    writer.AddHeader(header);

    const char* called = options.unknownFunction ? "no_such_function_anywhere" : DEMO_SCRIPT_NAME;
    std::vector<DataFileCode> code;
    const char* create = "tdl_Object_obj_demo_Create_0";
    code.push_back(!options.createAssembly.empty() ? Asm_DataFileCode(create, options.createAssembly)
                   : options.failInCreate          ? DivideByZero(create)
                                                   : CallScript(create, called, options.builtin, options.endCode));
    code.push_back(CallScript("tdl_Object_obj_demo_Step_0", called, options.builtin));
    DataFileCode script;
    script.name = std::string("tdl_Script_") + DEMO_SCRIPT_NAME;
    script.words = {OP_EXIT_I};
    code.push_back(script);
    writer.SetCode(code, true);
    // The chunks in a real data file's order: the scripts, objects and rooms before the code they
    // bind to, the functions after the scripts they name.
    AddScripts(writer);
    AddObjects(writer);
    AddRooms(writer, options);
    writer.AddShaders(DistanceField_Shaders());
    writer.AddCode();
    writer.AddVariables(0, 0, 0);
    writer.AddFunctions();
    return writer.Finish();
}
