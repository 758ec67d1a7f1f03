// Benchmarks of the debugger's game data for a game of 1,000 objects and 2,000 code blocks against writing the same fields from prepared arrays with the packet writers, and of one status command (its heap walk).
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Object/CEvent.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/GameFile.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A large game as the debugger sees it: every object with a create and a step event of its own.
constexpr int kObjects = 1000;
// Reply buffer's first size: the game data of this game is about 200 KiB.
constexpr int32_t kReplyBytes = 256 * 1024;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr auto kEventTypes = static_cast<uint32_t>(EVENT_TYPE_COUNT);

std::vector<uint8_t> WriteGame()
{
    std::vector<DataFileCode> code;
    std::vector<DataFileObject> objects(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        const std::string object = "obj_" + std::to_string(i);
        code.push_back(Asm_DataFileCode(("tdl_Object_" + object + "_Create_0").c_str(), "exit.i"));
        code.push_back(Asm_DataFileCode(("tdl_Object_" + object + "_Step_0").c_str(), "exit.i"));
        objects[i].name = object;
        objects[i].events.resize(EVENT_TYPE_COUNT);
        objects[i].events[EVENT_CREATE] = {{0, 2 * i}};
        objects[i].events[EVENT_STEP] = {{EVENT_STEP_NORMAL, 2 * i + 1}};
    }
    DataFileWriter writer;
    DataFileHeader header;
    header.version = 15;
    writer.AddHeader(header);
    writer.SetCode(code, true);
    writer.AddCode();
    writer.AddVariables(0, 0, 1);
    writer.AddFunctions();
    writer.AddObjects(objects, header.version);
    DataFileRoom room;
    room.name = "room_0";
    writer.AddRooms({room});
    return writer.Finish();
}

// The game loaded with the program's built-ins, the collector without its thread; all unloaded after.
class LoadedGame {
public:
    LoadedGame() : m_threaded(GC_GetState().threaded), m_image(WriteGame())
    {
        GC_GetState().threaded = false;
        VM_Init();
        Function_FreeAll();
        InitTDLFunctions();
        m_loaded = GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
        m_reply = Buffer_Create(kReplyBytes, buffer_grow, 1);
    }
    ~LoadedGame()
    {
        Buffer_Delete(m_reply);
        Run_ResetForTests();
        Code_FreeList();
        GameFile_Unload();
        GC_GetState().threaded = m_threaded;
    }
    LoadedGame(const LoadedGame&) = delete;
    LoadedGame& operator=(const LoadedGame&) = delete;

    bool Loaded() const { return m_loaded; }
    IBuffer* Reply() const { return Buffer_Get(m_reply); }

    // The game data's bytes as the command writes them.
    std::string GameData() const
    {
        IBuffer* reply = Reply();
        reply->Seek(BUFFER_SEEK_START, 0);
        Debug_WriteGameData(reply);
        return std::string(reinterpret_cast<const char*>(reply->data), Debug_Position(reply));
    }

private:
    bool m_threaded;
    std::vector<uint8_t> m_image;
    bool m_loaded = false;
    int32_t m_reply = -1;
};

// One field of the reply: a word, a u64 or a text.
struct Field {
    enum Kind { kWord, kWide, kText } kind;
    uint64_t value = 0;
    std::string text;
};

// The game data's fields in order, read back from its bytes by its layout.
class FieldReader {
public:
    explicit FieldReader(const std::string& bytes) : m_reader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                              static_cast<uint32_t>(bytes.size())) {}

    std::vector<Field> Read()
    {
        Words(3);  // the version
        for (uint32_t n = Tagged(), i = 0; i < n; ++i) {  // code blocks
            Word();
            Text();
        }
        for (uint32_t n = Tagged(), i = 0; i < n; ++i) {  // objects
            Words(6);
            Text();
            for (uint32_t type = 0; type < kEventTypes; ++type) {
                for (uint32_t events = Word(), k = 0; k < events; ++k) {
                    Words(2);
                    Wide();
                    Text();
                }
            }
        }
        for (uint32_t n = Tagged(), i = 0; i < n; ++i) {  // scripts
            if (Word() != kNone) {
                Wide();
                Wide();
            }
            Text();
        }
        for (uint32_t n = Tagged(), i = 0; i < n; ++i) {  // built-ins, then script functions
            Text();
        }
        for (uint32_t n = Word(), i = 0; i < n; ++i) {
            Word();
            Text();
        }
        for (uint32_t n = Tagged(), i = 0; i < n; ++i) {  // rooms' creation code
            Text();
            if (Word() != kNone) {
                Wide();
            }
            for (uint32_t instances = Word(), k = 0; k < instances; ++k) {
                Instance();
            }
        }
        for (uint32_t n = Tagged(), i = 0; i < n; ++i) {  // UI layers' creation code
            Instance();
        }
        for (uint32_t n = Tagged(), i = 0; i < n; ++i) {  // timelines
            Text();
            for (uint32_t moments = Word(), k = 0; k < moments; ++k) {
                Words(2);
                Wide();
            }
        }
        return m_fields;
    }

private:
    uint32_t Word()
    {
        uint32_t value = 0;
        m_reader.ReadU32(&value);
        m_fields.push_back(Field{Field::kWord, value, {}});
        return value;
    }
    void Words(int count)
    {
        for (int i = 0; i < count; ++i) {
            Word();
        }
    }
    uint32_t Tagged()
    {
        Word();
        return Word();
    }
    void Wide()
    {
        uint64_t value = 0;
        m_reader.ReadU64(&value);
        m_fields.push_back(Field{Field::kWide, value, {}});
    }
    void Text()
    {
        const char* text = "";
        m_reader.ReadText(&text);
        m_fields.push_back(Field{Field::kText, 0, text});
    }
    void Instance()
    {
        Word();
        Wide();
        Text();
        Word();
    }

    DebugPacketReader m_reader;
    std::vector<Field> m_fields;
};

void BM_DebugGameData(benchmark::State& state)
{
    LoadedGame game;
    if (!game.Loaded()) {
        state.SkipWithError("the game did not load");
        return;
    }
    IBuffer* reply = game.Reply();
    for (auto _ : state) {
        reply->Seek(BUFFER_SEEK_START, 0);
        Debug_WriteGameData(reply);
        benchmark::DoNotOptimize(reply->data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Debug_Position(reply));
}
BENCHMARK(BM_DebugGameData)->Unit(benchmark::kMicrosecond);

// The same bytes from the fields read back once, so only the writing is left.
void BM_DebugGameData_Anchor(benchmark::State& state)
{
    LoadedGame game;
    if (!game.Loaded()) {
        state.SkipWithError("the game did not load");
        return;
    }
    const std::string expected = game.GameData();
    const std::vector<Field> fields = FieldReader(expected).Read();
    IBuffer* reply = game.Reply();
    const auto write = [&] {
        reply->Seek(BUFFER_SEEK_START, 0);
        for (const Field& field : fields) {
            switch (field.kind) {
            case Field::kWord:
                Debug_WriteU32(reply, static_cast<uint32_t>(field.value));
                break;
            case Field::kWide:
                Debug_WriteU64(reply, field.value);
                break;
            case Field::kText:
                Debug_WriteString(reply, field.text.c_str());
                break;
            }
        }
    };
    write();
    if (Debug_Position(reply) != expected.size() || std::memcmp(reply->data, expected.data(), expected.size()) != 0) {
        state.SkipWithError("the prepared fields do not give the command's bytes");
        return;
    }
    for (auto _ : state) {
        write();
        benchmark::DoNotOptimize(reply->data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Debug_Position(reply));
}
BENCHMARK(BM_DebugGameData_Anchor)->Unit(benchmark::kMicrosecond);

// One status: samples, fps, the memory figures (a walk over every heap block), events, output and the
// profiler's record, with the loaded game's blocks on the heap.
void BM_DebugStatus(benchmark::State& state)
{
    LoadedGame game;
    if (!game.Loaded()) {
        state.SkipWithError("the game did not load");
        return;
    }
    const uint32_t request[] = {0, 0};
    IBuffer* reply = game.Reply();
    for (auto _ : state) {
        reply->Seek(BUFFER_SEEK_START, 0);
        DebugPacketReader reader(reinterpret_cast<const uint8_t*>(request), sizeof request);
        Debug_WriteStatus(reader, reply);
        benchmark::DoNotOptimize(reply->data);
    }
}
BENCHMARK(BM_DebugStatus)->Unit(benchmark::kMicrosecond);

}  // namespace
