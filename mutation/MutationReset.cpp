// The runner's reset between rows: each table, option block and generator a row's reader may touch, back to its start-up state.
#include "MutationReset.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputRecorder.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Option/Options.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Support/Support_Random.h"

void Mutation_ResetProcessState()
{
    Run_ResetForTests();
    Camera_FreeAll();
    Option_Reset();
    Random_ResetForTests();
    InputRecorder_ResetForTest();
    IO_ResetForTest();
    // Events and requests a row's readers posted are forgotten, as at a run's end (their maps go with
    // the containers).
    AsyncList_ForgetAll();
    DS_ResetStoreForTests();
    Buffer_ResetForTest();
    VertexBuffer_FreeAll();
    Function_FreeAll();
    Code_Variable_Init(0, 0);
    // A fresh program has no global scope before its first game: the one a row's game file made took
    // the next rows' global stores (the byte-code row's succeeded after the data-file row and failed
    // alone). Unrooted, the collection below frees it.
    g_pGlobalObject = nullptr;
    // What the row and these resets let go of goes now, not during the next row's first input.
    GC_CollectAll();
}
