// The built-in game run in process: the data file the build wrote, bound to the compiled game, started in its first room on the test clock.
#include "GameRunFixture.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/GameSpeed.h"
#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Harness/BuiltinRowCall.h"
#include "RunTestClock.h"
#include "game/KVCGame.h"
#include "game/KVCGameAssets.h"
#include "game/KVCGameSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Steps a slide may take at most: the longest side's pixels at the slowest speed, with room to spare.
constexpr int kSlideStepLimit = 1000;

// A file that cannot be opened reads as already at its end, so the result is an empty vector and
// no error is raised here; the loader's emptiness check depends on that.
std::vector<uint8_t> ReadGameFile()
{
    std::ifstream in(TANDREL_GAME_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The descriptor is filled before the two load steps, because loading is what binds its tables.
// The function returns void so that the ASSERT macros can leave it; they leave only this function,
// so a caller has to test HasFatalFailure itself.
void GameTest_LoadBuiltGame(std::vector<uint8_t>* image)
{
    *image = ReadGameFile();
    ASSERT_FALSE(image->empty()) << "the build writes " << TANDREL_GAME_DATA_FILE;
    GameDescriptor_SetFiller(&KVC_FillGameDescriptor);
    GameDescriptor_Fill();
    ASSERT_TRUE(GameFile_PreLoad(image->data(), image->size()));
    ASSERT_TRUE(GameFile_LoadChunks(image->data(), image->size()));
}

void GameRunTest::SetUp()
{
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    RunTest_ResetAll();
    // The registry is emptied and filled again before the load, since loading looks the compiled
    // game's function references up in it by name.
    Function_FreeAll();
    InitTDLFunctions();
    Variable_BuiltIn_Init();
    GameTest_LoadBuiltGame(&m_image);
    // Without this check a failed load would go on to prepare and start a game that is not there.
    if (HasFatalFailure()) {
        return;
    }
    m_errors = std::make_unique<ScriptErrorCapture>();
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    Run_EnterMainLoop();
    // The lookups come after the main loop is entered, once the first room has its instances. Both
    // pointers are kept for the whole test.
    m_manager = Variable_FindFirstInstanceOf(KVC_OBJECT_MANAGER);
    m_player = Variable_FindFirstInstanceOf(KVC_OBJECT_PLAYER);
    ASSERT_NE(m_manager, nullptr);
    ASSERT_NE(m_player, nullptr);
}

void GameRunTest::TearDown()
{
    // The arrow keys are let go here because a test may end while holding one, as the solved-game
    // test does with key 39.
    for (uint32_t key = 37; key <= 40; ++key) {
        HoldKey(key, false);
    }
    Run_EndGame();
    m_errors.reset();
    Run_ResetForTests();
    Function_FreeAll();
    Variable_BuiltIn_Clear();
    GameDescriptor_SetFiller(nullptr);
    RunTest_Finish();
}

RValue GameRunTest::Variable(CInstance* instance, KVCVariable variable)
{
    RValue copy = RValue_MakeUndefined();
    RValue_Set(&copy, KVC_Read(instance, variable));
    return copy;
}

double GameRunTest::Number(CInstance* instance, KVCVariable variable)
{
    return RValue_ToReal(KVC_Read(instance, variable));
}

bool GameRunTest::Flag(CInstance* instance, KVCVariable variable)
{
    return RValue_ToBool(KVC_Read(instance, variable));
}

void GameRunTest::SetVariable(CInstance* instance, KVCVariable variable, const RValue& value)
{
    KVC_Set(instance, variable, value);
}

double GameRunTest::BuiltIn(CInstance* instance, KVCVariable variable)
{
    // KVC_ReadOwn writes into a value the caller supplies, where KVC_Read hands back a pointer;
    // the scoped value releases it after the conversion.
    ScopedRValue value;
    KVC_ReadOwn(instance, variable, &value.value);
    return RValue_ToReal(&value.value);
}

void GameRunTest::SetBuiltIn(CInstance* instance, KVCVariable variable, double value)
{
    KVC_SetBuiltIn(instance, variable, RValue_MakeReal(value));
}

void GameRunTest::Place(CInstance* instance, double x, double y)
{
    SetBuiltIn(instance, KVC_VAR_X, x);
    SetBuiltIn(instance, KVC_VAR_Y, y);
}

void GameRunTest::ManagerStep() const
{
    tdl_Object_obj_GameManager_Step_0(m_manager, m_manager);
}

void GameRunTest::PlayerStep() const
{
    tdl_Object_obj_Player_Step_0(m_player, m_player);
}

// State 1 is a running slide, tested before each step, so a call with no slide under way returns
// 0. A slide that needs exactly 1000 steps also fails the check, and the count is returned even
// then.
int GameRunTest::FinishSlide() const
{
    int steps = 0;
    while (Number(m_manager, KVC_VAR_STATE) == 1.0 && steps < kSlideStepLimit) {
        ManagerStep();
        ++steps;
    }
    EXPECT_LT(steps, kSlideStepLimit) << "the slide ends";
    return steps;
}

void GameRunTest::Frame()
{
    Run_MainLoopIteration();
}

void GameRunTest::HoldKey(uint32_t key, bool down)
{
    IO_SetGameKeyFlags(static_cast<int>(key), down, false, false);
}

std::vector<SceneryPiece> GameRunTest::Scenery() const
{
    std::vector<SceneryPiece> pieces;
    // KVC_With moves these locals from instance to instance, and the body reads the current one
    // through its reference to self. Using locals leaves m_manager alone.
    CInstance* self = m_manager;
    CInstance* other = m_manager;
    const RValue sliding = KVC_ObjectRef(KVC_OBJECT_SLIDING);
    KVC_With(self, other, &sliding, [&] {
        pieces.push_back({self->objectIndex, BuiltIn(self, KVC_VAR_X), BuiltIn(self, KVC_VAR_Y)});
    });
    // Sorting makes two snapshots comparable whatever order the instances were visited in.
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

void GameRunTest::GenerateRoom(const RValue& seed, double ox, double oy) const
{
    // The call takes pointers to writable values, so the constant seed is copied first. The scoped
    // values release the arguments and the unused result.
    ScopedRValue result, a, b, c;
    RValue_Set(&a.value, &seed);
    RValue_SetReal(&b.value, ox);
    RValue_SetReal(&c.value, oy);
    RValue* arguments[] = {&a.value, &b.value, &c.value};
    VM_CallMethod(KVC_Object(m_manager), KVC_Object(m_manager), &result.value, 3,
                  KVC_Read(m_manager, KVC_VAR_GENERATE_ROOM), arguments);
}

double GameRunTest::SequenceByte(int32_t offset) const
{
    // The buffer is looked up on each call, so the byte comes from whichever buffer the manager
    // holds now.
    RValue buffer = Variable(m_manager, KVC_VAR_SEQUENCE_BUFFER);
    const RValue byte =
        Builtin_CallRow("buffer_peek", {buffer, RValue_MakeReal(offset), RValue_MakeReal(1)}, m_manager, m_manager);
    return RValue_ToReal(&byte);
}
