/* A native extension for the start and end call tests: its start and end functions count their calls,
   and its initialise hook keeps the runner table it is handed, as compiled extensions do. */
#include <stddef.h>
#include <string.h>

#define EXPORT __declspec(dllexport)

/* Slots of the runner table the functions below use. */
enum {
    SLOT_FREE = 6, SLOT_DUPLICATE = 7, SLOT_TO_REAL = 18, SLOT_FREE_VALUE = 27, SLOT_BASE64 = 65,
    SLOT_ALLOW_OPEN_FILE = 68, SLOT_STRUCT_CREATE = 75, SLOT_STRUCT_ADD_REAL = 77, SLOT_STRUCT_GET_MEMBER = 91,
    SLOT_COUNT = 100
};

/* A runner value: 16 bytes the extension never looks into. */
typedef struct { unsigned char bytes[16]; } Value;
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
