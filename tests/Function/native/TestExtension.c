/* A native extension for the start and end call tests: its start and end functions count their calls,
   and its initialise hook keeps the runner table it is handed, as compiled extensions do. */
#include <stddef.h>
#include <string.h>

#include <windows.h>

#define EXPORT __declspec(dllexport)

/* Slots of the runner table the functions below use. */
enum {
    SLOT_ERROR = 3, SLOT_FREE = 6, SLOT_DUPLICATE = 7, SLOT_TO_REAL = 18, SLOT_HASH = 22, SLOT_SET_INDEXED = 23,
    SLOT_ARRAY_INDEX = 24, SLOT_FREE_VALUE = 27, SLOT_SET_STRING = 28, SLOT_REAL_ARRAY = 29, SLOT_HTTP_GET = 33,
    SLOT_HTTP_POST = 34, SLOT_HTTP_REQUEST = 35, SLOT_SPRITE_DONE = 36, SLOT_SPRITE_CLEANUP = 37,
    SLOT_SPRITE_PREPARE = 38, SLOT_POST_EVENT = 45, SLOT_CREATE_MAP = 47, SLOT_MAP_ADD_DOUBLE = 48,
    SLOT_MAP_ADD_STRING = 49, SLOT_MAP_ADD_INT64 = 50, SLOT_BUFFER_COPY_OUT = 51, SLOT_BUFFER_WRITE = 52, SLOT_BASE64 = 65,
    SLOT_ALLOW_OPEN_FILE = 68, SLOT_STRUCT_CREATE = 75, SLOT_STRUCT_ADD_REAL = 77, SLOT_STRUCT_GET_MEMBER = 91,
    SLOT_STRUCT_NAMES = 92, SLOT_STRUCT_ARGUMENT = 93, SLOT_HEADER_FLAG = 97, SLOT_ARRAY_LENGTH = 98,
    SLOT_COUNT = 100
};

/* A runner value: 16 bytes, of which the extension only writes numbers and the unset kind (a payload,
   32-bit flags, and the kind in the low 24 bits of the last word). */
typedef struct { unsigned char bytes[16]; } Value;
enum { KIND_NUMBER = 0, KIND_UNSET = 0xFFFFFF };

static Value MakeValue(double number, unsigned kind)
{
    Value value;
    memset(&value, 0, sizeof value);
    memcpy(value.bytes, &number, sizeof number);
    memcpy(value.bytes + 12, &kind, sizeof kind);
    return value;
}

typedef void (*ErrorFunction)(const char* format, ...);
typedef unsigned (*HashFunction)(const Value* value);
typedef void (*SetIndexedFunction)(Value* destination, const Value* value, void* self, int index);
typedef _Bool (*ArrayIndexFunction)(Value* out, Value* container, void* self, int index, _Bool forWrite, _Bool grow);
typedef void (*SetStringFunction)(Value* value, const char* text);
typedef void (*RealArrayFunction)(Value* value, int count, const double* reals);
typedef int (*StructNamesFunction)(Value* value, const char** names, int* count);
typedef Value* (*StructArgumentFunction)(Value* arguments, int index);
typedef _Bool (*HeaderFlagFunction)(void);
typedef int (*ArrayLengthFunction)(const Value* value);
typedef int (*ProcessFunction)(void* request, void* userData, int* asyncLoad);
typedef void (*CleanupFunction)(void* request);
typedef _Bool (*HttpGetFunction)(const char* url, void* process, void* cleanup, void* userData);
typedef _Bool (*HttpPostFunction)(const char* url, const char* body, void* process, void* cleanup, void* userData);
typedef _Bool (*HttpRequestFunction)(const char* url, const char* method, const char* headers, const void* body,
                                     void* process, void* cleanup, void* userData, int bodyLength);
typedef void* (*PostEventFunction)(int map, int event);
typedef int (*CreateMapFunction)(int count, ...);
typedef _Bool (*MapAddDoubleFunction)(int map, const char* key, double value);
typedef _Bool (*MapAddStringFunction)(int map, const char* key, const char* value);
typedef _Bool (*MapAddInt64Function)(int map, const char* key, long long value);
typedef _Bool (*CopyOutFunction)(int buffer, void** bytes, int* size);
typedef int (*BufferWriteFunction)(int buffer, int offset, const void* source, int size, _Bool grow, _Bool wrap);
typedef void* (*SpritePrepareFunction)(int* index, int xorigin, int yorigin, int frames, int flags);
typedef void (*StructCreateFunction)(Value* value);
typedef void (*StructAddRealFunction)(Value* value, const char* name, double number);
typedef Value* (*StructGetMemberFunction)(Value* value, const char* name);
typedef double (*ToRealFunction)(const Value* value);
typedef void (*FreeValueFunction)(Value* value);

typedef char* (*DuplicateFunction)(const char* text);
typedef _Bool (*Base64Function)(const void* bytes, int length, char* out, int outSize);
typedef void (*AllowFunction)(const char* path);
typedef void (*FreeFunction)(void* memory);

static double g_Starts;
static double g_Ends;
static double g_HookSize = -1.0;
static void* g_Slots[SLOT_COUNT];

EXPORT double ext_start(void) { g_Starts += 1.0; return 0.0; }
EXPORT double ext_end(void) { g_Ends += 1.0; return 0.0; }
EXPORT double ext_starts(void) { return g_Starts; }
EXPORT double ext_ends(void) { return g_Ends; }
/* The size the hook was handed, -1 before any hook call. */
EXPORT double ext_hook_size(void) { return g_HookSize; }

/* The kept table's entry at a slot as a number (addresses fit a double's 53 bits); -1 outside the table. */
EXPORT double ext_slot_address(double slot)
{
    if (slot < 0.0 || slot >= SLOT_COUNT) return -1.0;
    return (double)(unsigned long long)g_Slots[(int)slot];
}

/* The length of a copy made through the kept table's duplicate entry, freed through its free entry;
   -1 when the table lacks them. */
EXPORT double ext_copy_length(const char* text)
{
    if (g_Slots[SLOT_DUPLICATE] == NULL || g_Slots[SLOT_FREE] == NULL) return -1.0;
    char* copy = ((DuplicateFunction)g_Slots[SLOT_DUPLICATE])(text);
    const double length = copy != NULL && strcmp(copy, text) == 0 ? (double)strlen(copy) : -2.0;
    ((FreeFunction)g_Slots[SLOT_FREE])(copy);
    return length;
}

/* The text's Base64 form through the table with an output of outSize bytes; "refused" when it says no. */
EXPORT const char* ext_base64(const char* text, double outSize)
{
    static char out[256];
    if (outSize > sizeof out) return "too large";
    const _Bool done = ((Base64Function)g_Slots[SLOT_BASE64])(text, (int)strlen(text), out, (int)outSize);
    return done ? out : "refused";
}

/* Asks the runner to let the game read this file (the read list's exact entries). */
EXPORT double ext_allow_open_file(const char* path)
{
    ((AllowFunction)g_Slots[SLOT_ALLOW_OPEN_FILE])(path);
    return 0.0;
}

/* Builds a struct holding number under name through the table, reads the member back, frees the struct;
   -1 when the member is missing. */
EXPORT double ext_struct_round_trip(const char* name, double number)
{
    Value value;
    memset(&value, 0, sizeof value);
    ((StructCreateFunction)g_Slots[SLOT_STRUCT_CREATE])(&value);
    ((StructAddRealFunction)g_Slots[SLOT_STRUCT_ADD_REAL])(&value, name, number);
    Value* member = ((StructGetMemberFunction)g_Slots[SLOT_STRUCT_GET_MEMBER])(&value, name);
    const double read = member != NULL ? ((ToRealFunction)g_Slots[SLOT_TO_REAL])(member) : -1.0;
    ((FreeValueFunction)g_Slots[SLOT_FREE_VALUE])(&value);
    return read;
}

/* Exported under the runner's decorated hook name (TestExtension.def). The table is valid only during
   the call: it is copied. */
void KeepRunnerTable(void* const* table, unsigned long long size)
{
    g_HookSize = (double)size;
    memcpy(g_Slots, table, size < sizeof g_Slots ? (size_t)size : sizeof g_Slots);
}

/* Slot 22 on a number, a text (made through slot 28) or an unset value (kind 2: slot 22 raises). */
EXPORT double ext_hash(double kind, const char* text, double number)
{
    Value value = MakeValue(number, kind == 2.0 ? KIND_UNSET : KIND_NUMBER);
    if (kind == 1.0) ((SetStringFunction)g_Slots[SLOT_SET_STRING])(&value, text);
    const double hash = (double)((HashFunction)g_Slots[SLOT_HASH])(&value);
    if (kind == 1.0) ((FreeValueFunction)g_Slots[SLOT_FREE_VALUE])(&value);
    return hash;
}

/* An array of a, b, c made through slot 29, element 1 replaced with 100 through slot 23, then read back
   through slot 24: length x 10000 + the elements weighted 1, 10 and 100 (-1 when a read misses). */
EXPORT double ext_array_round_trip(double a, double b, double c)
{
    const double reals[3] = {a, b, c};
    Value array;
    memset(&array, 0, sizeof array);
    ((RealArrayFunction)g_Slots[SLOT_REAL_ARRAY])(&array, 3, reals);
    const Value hundred = MakeValue(100.0, KIND_NUMBER);
    ((SetIndexedFunction)g_Slots[SLOT_SET_INDEXED])(&array, &hundred, NULL, 1);
    double sum = 10000.0 * ((ArrayLengthFunction)g_Slots[SLOT_ARRAY_LENGTH])(&array);
    double weight = 1.0;
    for (int i = 0; i < 3; ++i, weight *= 10.0) {
        Value element;
        memset(&element, 0, sizeof element);
        if (!((ArrayIndexFunction)g_Slots[SLOT_ARRAY_INDEX])(&element, &array, NULL, i, 0, 0)) return -1.0;
        sum += weight * ((ToRealFunction)g_Slots[SLOT_TO_REAL])(&element);
        ((FreeValueFunction)g_Slots[SLOT_FREE_VALUE])(&element);
    }
    ((FreeValueFunction)g_Slots[SLOT_FREE_VALUE])(&array);
    return sum;
}

/* A struct of members "a", "b", "c" asked for its names through slot 92 with room for `room` names
   (room < 0: no count at all): members x 100 + names written x 10 + 1 when every name written is a
   different member. */
EXPORT double ext_struct_names(double room)
{
    Value value;
    memset(&value, 0, sizeof value);
    ((StructCreateFunction)g_Slots[SLOT_STRUCT_CREATE])(&value);
    ((StructAddRealFunction)g_Slots[SLOT_STRUCT_ADD_REAL])(&value, "a", 1.0);
    ((StructAddRealFunction)g_Slots[SLOT_STRUCT_ADD_REAL])(&value, "b", 2.0);
    ((StructAddRealFunction)g_Slots[SLOT_STRUCT_ADD_REAL])(&value, "c", 3.0);
    const char* names[8] = {NULL};
    int count = (int)room;
    const int members = ((StructNamesFunction)g_Slots[SLOT_STRUCT_NAMES])(&value, names, room < 0.0 ? NULL : &count);
    double first = room < 0.0 ? 0.0 : 1.0;
    unsigned seen = 0;
    for (int i = 0; i < (room < 0.0 ? 0 : count); ++i) {
        const int member = names[i] != NULL && names[i][0] >= 'a' && names[i][0] <= 'c' && names[i][1] == 0
                               ? names[i][0] - 'a' : -1;
        if (member < 0 || (seen & (1u << member)) != 0) first = 0.0;
        if (member >= 0) seen |= 1u << member;
    }
    ((FreeValueFunction)g_Slots[SLOT_FREE_VALUE])(&value);
    return members * 100.0 + (room < 0.0 ? 0.0 : count * 10.0) + first;
}

EXPORT double ext_header_flag(void)
{
    return ((HeaderFlagFunction)g_Slots[SLOT_HEADER_FLAG])() ? 1.0 : 0.0;
}

static DWORD WINAPI RaiseOnThread(LPVOID text)
{
    ((ErrorFunction)g_Slots[SLOT_ERROR])("from a thread: %s", (const char*)text);
    return 0;
}

/* Raises the text through slot 3 on a thread of the library's own and waits for it. */
EXPORT double ext_error_on_thread(const char* text)
{
    HANDLE thread = CreateThread(NULL, 0, RaiseOnThread, (LPVOID)text, 0, NULL);
    if (thread == NULL) return -1.0;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return 0.0;
}

/* Exported under the built-in-style name (TestExtension.def): it receives the runner's arguments and
   answers 1 when slot 93 finds a struct in argument 0, else 0. */
void StructArgument(Value* result, void* self, void* other, int count, Value* arguments)
{
    (void)self;
    (void)other;
    const Value* found = count > 0 ? ((StructArgumentFunction)g_Slots[SLOT_STRUCT_ARGUMENT])(arguments, 0) : NULL;
    *result = MakeValue(found != NULL ? 1.0 : 0.0, KIND_NUMBER);
}

/* The library's own completion and clean-up of its requests: they count their calls and check that the
   user data came back. */
static int g_UserWord;
static double g_Processed;
static double g_Cleaned;
static double g_UserDataKept = 1.0;

static int CountProcess(void* request, void* userData, int* asyncLoad)
{
    (void)request;
    g_Processed += 1.0;
    if (userData != &g_UserWord) g_UserDataKept = 0.0;
    *asyncLoad = -1;
    return -1;
}

static void CountCleanup(void* request)
{
    (void)request;
    g_Cleaned += 1.0;
}

/* Starts a request through slot 33 (kind 0: GET), 34 (1: POST of the body) or 35 (2: the method with a
   header line and the body): 1 when the runner took it. */
EXPORT double ext_http(double kind, const char* url, const char* method, const char* body)
{
    void* process = (void*)CountProcess;
    void* cleanup = (void*)CountCleanup;
    _Bool started = 0;
    if (kind == 0.0) {
        started = ((HttpGetFunction)g_Slots[SLOT_HTTP_GET])(url, process, cleanup, &g_UserWord);
    } else if (kind == 1.0) {
        started = ((HttpPostFunction)g_Slots[SLOT_HTTP_POST])(url, body, process, cleanup, &g_UserWord);
    } else {
        started = ((HttpRequestFunction)g_Slots[SLOT_HTTP_REQUEST])(url, method, "X-Extension: yes\r\n", body, process,
                                                                    cleanup, &g_UserWord, (int)strlen(body));
    }
    return started ? 1.0 : 0.0;
}

/* Completions x 100 + clean-ups x 10 + 1 while every completion got its user data back. */
EXPORT double ext_http_counts(void)
{
    return g_Processed * 100.0 + g_Cleaned * 10.0 + g_UserDataKept;
}

/* A sprite of `frames` frames with origin (xorigin, 7) downloaded from the url as the runner downloads
   its own (slots 38, 33, 36 and 37): its index, or -1 when the request was not taken. */
EXPORT double ext_sprite_from_url(const char* url, double frames, double xorigin)
{
    int index = -1;
    void* record = ((SpritePrepareFunction)g_Slots[SLOT_SPRITE_PREPARE])(&index, (int)xorigin, 7, (int)frames, 0);
    const _Bool started = ((HttpGetFunction)g_Slots[SLOT_HTTP_GET])(url, g_Slots[SLOT_SPRITE_DONE],
                                                                    g_Slots[SLOT_SPRITE_CLEANUP], record);
    return started ? (double)index : -1.0;
}

/* A worker thread of the library's own: each round it makes a map through slots 47 to 50, writes the
   word 1000 + round at offset 4 x round of the buffer through slot 52 (which waits for the frame lock)
   and posts the map through slot 45; at the end it copies the buffer out through slot 51 and checks it. */
static HANDLE g_Worker;
static int g_WorkerBuffer;
static int g_WorkerRounds;
static int g_WorkerEvent;
static volatile LONG g_WorkerMaps;
static volatile LONG g_WorkerWrites;
static double g_WorkerCopyOk;

static DWORD WINAPI Worker(LPVOID unused)
{
    (void)unused;
    for (int i = 0; i < g_WorkerRounds; ++i) {
        const int map = ((CreateMapFunction)g_Slots[SLOT_CREATE_MAP])(0);
        ((MapAddDoubleFunction)g_Slots[SLOT_MAP_ADD_DOUBLE])(map, "round", (double)i);
        ((MapAddStringFunction)g_Slots[SLOT_MAP_ADD_STRING])(map, "from", "worker");
        ((MapAddInt64Function)g_Slots[SLOT_MAP_ADD_INT64])(map, "big", (1LL << 40) + i);
        InterlockedIncrement(&g_WorkerMaps);
        const int word = 1000 + i;
        ((BufferWriteFunction)g_Slots[SLOT_BUFFER_WRITE])(g_WorkerBuffer, 4 * i, &word, 4, 0, 0);
        InterlockedIncrement(&g_WorkerWrites);
        ((PostEventFunction)g_Slots[SLOT_POST_EVENT])(map, g_WorkerEvent);
    }
    void* bytes = NULL;
    int size = 0;
    g_WorkerCopyOk = 0.0;
    if (((CopyOutFunction)g_Slots[SLOT_BUFFER_COPY_OUT])(g_WorkerBuffer, &bytes, &size) && size >= 4 * g_WorkerRounds) {
        g_WorkerCopyOk = 1.0;
        for (int i = 0; i < g_WorkerRounds; ++i) {
            int word = 0;
            memcpy(&word, (const char*)bytes + 4 * i, 4);
            if (word != 1000 + i) g_WorkerCopyOk = 0.0;
        }
    }
    if (bytes != NULL) ((FreeFunction)g_Slots[SLOT_FREE])(bytes);
    return 0;
}

EXPORT double ext_worker_start(double buffer, double rounds, double event)
{
    g_WorkerBuffer = (int)buffer;
    g_WorkerRounds = (int)rounds;
    g_WorkerEvent = (int)event;
    g_WorkerMaps = 0;
    g_WorkerWrites = 0;
    g_Worker = CreateThread(NULL, 0, Worker, NULL, 0, NULL);
    return g_Worker != NULL ? 1.0 : 0.0;
}

/* Maps made x 1000 + buffer writes done. */
EXPORT double ext_worker_progress(void)
{
    return (double)InterlockedCompareExchange(&g_WorkerMaps, 0, 0) * 1000.0 +
           (double)InterlockedCompareExchange(&g_WorkerWrites, 0, 0);
}

/* Waits for the worker; 1 when its copy of the buffer held every word it wrote. */
EXPORT double ext_worker_join(void)
{
    if (g_Worker == NULL) return -1.0;
    WaitForSingleObject(g_Worker, INFINITE);
    CloseHandle(g_Worker);
    g_Worker = NULL;
    return g_WorkerCopyOk;
}
