/* A native library for the extension tests: one exported function per call signature the runner supports. */
#include <stdio.h>
#include <string.h>

/* Exports plain C functions whose results reveal which arguments arrived, and in which position.
   Most come in pairs: the real_ one returns a weighted sum as a double, and its text_ twin returns
   the same sum printed by AsText. The letters after the underscore give the parameters in order, r
   for a double and s for a C string. The reals_ functions carry longer lists of doubles, and the
   last exports hold state between calls: an initialisation text and a table of callbacks that must
   be registered before a map can be made. */
#define EXPORT __declspec(dllexport)

/* Argument i adds its value times 100 to the power i: a real its own value, a text its length. */
static double Weigh(double value, int position)
{
    /* Position 0 skips the loop and keeps weight 1; position 3 gives 1,000,000. Each argument thus
       owns two decimal digits of the sum, as long as its value is a whole number from 0 to 99. A
       larger value carries into the next pair: 100 at position 0 looks the same as 1 at position
       1. */
    double weight = 1.0;
    for (int i = 0; i < position; ++i) weight *= 100.0;
    return value * weight;
}

static double Len(const char* text)
{
    /* NULL counts as -1 so that it differs from an empty text, which counts as 0: real_rs(5, NULL)
       gives 5 - 100 = -95, while real_rs(5, "") gives 5. */
    return text != NULL ? (double)strlen(text) : -1.0;
}

/* Static, because its address is handed to the caller and must outlive the call. Every text result
   built by AsText shares this one buffer, so a caller must copy or compare the text before it
   calls another text_ function. */
static char g_Text[64];

static const char* AsText(double value)
{
    /* Prints without decimals, so 7.0 becomes "7" with no trailing point. A fraction is rounded
       away here but kept by the real_ twin: 2.25 comes back as 2.25 from real_r and as "2" from
       text_r. */
    snprintf(g_Text, sizeof g_Text, "%.0f", value);
    return g_Text;
}

/* With no argument to weigh, a fixed non-zero result shows that the call was made and its return
   value was read. */
EXPORT double real_none(void) { return 7.0; }
EXPORT const char* text_none(void) { return AsText(7.0); }
EXPORT double real_r(double a0) { return Weigh(a0, 0); }
EXPORT const char* text_r(double a0) { return AsText(Weigh(a0, 0)); }
EXPORT double real_s(const char* a0) { return Weigh(Len(a0), 0); }
EXPORT const char* text_s(const char* a0) { return AsText(Weigh(Len(a0), 0)); }
/* The weights make the order visible: (3, 4) gives 3 + 400 = 403, while the same values swapped
   give 304. */
EXPORT double real_rr(double a0, double a1) { return Weigh(a0, 0) + Weigh(a1, 1); }
EXPORT const char* text_rr(double a0, double a1) { return AsText(Weigh(a0, 0) + Weigh(a1, 1)); }
/* On 64-bit Windows the position and type of an argument together choose its register,
   floating-point or integer, for the first four. Mixed signatures therefore need their own
   exports: a caller that takes a text for a real fills the wrong register. Here (5, "abc") gives 5
   + 300 = 305. */
EXPORT double real_rs(double a0, const char* a1) { return Weigh(a0, 0) + Weigh(Len(a1), 1); }
EXPORT const char* text_rs(double a0, const char* a1) { return AsText(Weigh(a0, 0) + Weigh(Len(a1), 1)); }
EXPORT double real_sr(const char* a0, double a1) { return Weigh(Len(a0), 0) + Weigh(a1, 1); }
EXPORT const char* text_sr(const char* a0, double a1) { return AsText(Weigh(Len(a0), 0) + Weigh(a1, 1)); }
EXPORT double real_ss(const char* a0, const char* a1) { return Weigh(Len(a0), 0) + Weigh(Len(a1), 1); }
EXPORT const char* text_ss(const char* a0, const char* a1) { return AsText(Weigh(Len(a0), 0) + Weigh(Len(a1), 1)); }
EXPORT double real_rrr(double a0, double a1, double a2) { return Weigh(a0, 0) + Weigh(a1, 1) + Weigh(a2, 2); }
EXPORT const char* text_rrr(double a0, double a1, double a2) { return AsText(Weigh(a0, 0) + Weigh(a1, 1) + Weigh(a2, 2)); }
EXPORT double real_rrs(double a0, double a1, const char* a2) { return Weigh(a0, 0) + Weigh(a1, 1) + Weigh(Len(a2), 2); }
EXPORT const char* text_rrs(double a0, double a1, const char* a2) { return AsText(Weigh(a0, 0) + Weigh(a1, 1) + Weigh(Len(a2), 2)); }
/* A text of length n weighs the same as the number n, so (1, "ab", 3) gives 30201, just as
   real_rrr does for (1, 2, 3). */
EXPORT double real_rsr(double a0, const char* a1, double a2) { return Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(a2, 2); }
EXPORT const char* text_rsr(double a0, const char* a1, double a2) { return AsText(Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(a2, 2)); }
EXPORT double real_rss(double a0, const char* a1, const char* a2) { return Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2); }
EXPORT const char* text_rss(double a0, const char* a1, const char* a2) { return AsText(Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2)); }
EXPORT double real_srr(const char* a0, double a1, double a2) { return Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(a2, 2); }
EXPORT const char* text_srr(const char* a0, double a1, double a2) { return AsText(Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(a2, 2)); }
EXPORT double real_srs(const char* a0, double a1, const char* a2) { return Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(Len(a2), 2); }
EXPORT const char* text_srs(const char* a0, double a1, const char* a2) { return AsText(Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(Len(a2), 2)); }
EXPORT double real_ssr(const char* a0, const char* a1, double a2) { return Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(a2, 2); }
EXPORT const char* text_ssr(const char* a0, const char* a1, double a2) { return AsText(Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(a2, 2)); }
EXPORT double real_sss(const char* a0, const char* a1, const char* a2) { return Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2); }
EXPORT const char* text_sss(const char* a0, const char* a1, const char* a2) { return AsText(Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2)); }
/* Four arguments are the longest mixed lists, with weights 1, 100, 10,000 and 1,000,000: (1, 2, 3,
   4) gives 4030201. */
EXPORT double real_rrrr(double a0, double a1, double a2, double a3) { return Weigh(a0, 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(a3, 3); }
EXPORT const char* text_rrrr(double a0, double a1, double a2, double a3) { return AsText(Weigh(a0, 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(a3, 3)); }
EXPORT double real_rrrs(double a0, double a1, double a2, const char* a3) { return Weigh(a0, 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(Len(a3), 3); }
EXPORT const char* text_rrrs(double a0, double a1, double a2, const char* a3) { return AsText(Weigh(a0, 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(Len(a3), 3)); }
EXPORT double real_rrsr(double a0, double a1, const char* a2, double a3) { return Weigh(a0, 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(a3, 3); }
EXPORT const char* text_rrsr(double a0, double a1, const char* a2, double a3) { return AsText(Weigh(a0, 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(a3, 3)); }
EXPORT double real_rrss(double a0, double a1, const char* a2, const char* a3) { return Weigh(a0, 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3); }
EXPORT const char* text_rrss(double a0, double a1, const char* a2, const char* a3) { return AsText(Weigh(a0, 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3)); }
EXPORT double real_rsrr(double a0, const char* a1, double a2, double a3) { return Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(a3, 3); }
EXPORT const char* text_rsrr(double a0, const char* a1, double a2, double a3) { return AsText(Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(a3, 3)); }
EXPORT double real_rsrs(double a0, const char* a1, double a2, const char* a3) { return Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(Len(a3), 3); }
EXPORT const char* text_rsrs(double a0, const char* a1, double a2, const char* a3) { return AsText(Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(Len(a3), 3)); }
EXPORT double real_rssr(double a0, const char* a1, const char* a2, double a3) { return Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(a3, 3); }
EXPORT const char* text_rssr(double a0, const char* a1, const char* a2, double a3) { return AsText(Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(a3, 3)); }
EXPORT double real_rsss(double a0, const char* a1, const char* a2, const char* a3) { return Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3); }
/* An empty text leaves its two digits at zero without moving the others: (9, "a", "", "abc") gives
   9 + 100 + 0 + 3000000, returned as "3000109". */
EXPORT const char* text_rsss(double a0, const char* a1, const char* a2, const char* a3) { return AsText(Weigh(a0, 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3)); }
EXPORT double real_srrr(const char* a0, double a1, double a2, double a3) { return Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(a3, 3); }
EXPORT const char* text_srrr(const char* a0, double a1, double a2, double a3) { return AsText(Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(a3, 3)); }
EXPORT double real_srrs(const char* a0, double a1, double a2, const char* a3) { return Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(Len(a3), 3); }
EXPORT const char* text_srrs(const char* a0, double a1, double a2, const char* a3) { return AsText(Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(a2, 2) + Weigh(Len(a3), 3)); }
EXPORT double real_srsr(const char* a0, double a1, const char* a2, double a3) { return Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(a3, 3); }
EXPORT const char* text_srsr(const char* a0, double a1, const char* a2, double a3) { return AsText(Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(a3, 3)); }
EXPORT double real_srss(const char* a0, double a1, const char* a2, const char* a3) { return Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3); }
EXPORT const char* text_srss(const char* a0, double a1, const char* a2, const char* a3) { return AsText(Weigh(Len(a0), 0) + Weigh(a1, 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3)); }
EXPORT double real_ssrr(const char* a0, const char* a1, double a2, double a3) { return Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(a3, 3); }
EXPORT const char* text_ssrr(const char* a0, const char* a1, double a2, double a3) { return AsText(Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(a3, 3)); }
EXPORT double real_ssrs(const char* a0, const char* a1, double a2, const char* a3) { return Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(Len(a3), 3); }
EXPORT const char* text_ssrs(const char* a0, const char* a1, double a2, const char* a3) { return AsText(Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(a2, 2) + Weigh(Len(a3), 3)); }
EXPORT double real_sssr(const char* a0, const char* a1, const char* a2, double a3) { return Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(a3, 3); }
EXPORT const char* text_sssr(const char* a0, const char* a1, const char* a2, double a3) { return AsText(Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(a3, 3)); }
EXPORT double real_ssss(const char* a0, const char* a1, const char* a2, const char* a3) { return Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3); }
/* A NULL in the last place turns the whole sum negative: ("a", "bb", "ccc", NULL) gives 1 + 200 +
   30000 - 1000000, returned as "-969799". */
EXPORT const char* text_ssss(const char* a0, const char* a1, const char* a2, const char* a3) { return AsText(Weigh(Len(a0), 0) + Weigh(Len(a1), 1) + Weigh(Len(a2), 2) + Weigh(Len(a3), 3)); }
/* From here the weights are 1, 2, 3 and so on, since powers of 100 would soon pass the whole
   numbers a double holds exactly. Swapping two neighbours with different values still changes the
   sum by their difference. The values 1 to 5 give 1 + 4 + 9 + 16 + 25 = 55. On 64-bit Windows the
   fifth and later arguments travel on the stack. */
EXPORT double reals_5(double a0, double a1, double a2, double a3, double a4) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5; }
EXPORT double reals_6(double a0, double a1, double a2, double a3, double a4, double a5) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6; }
EXPORT double reals_7(double a0, double a1, double a2, double a3, double a4, double a5, double a6) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7; }
EXPORT double reals_8(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8; }
EXPORT double reals_9(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9; }
EXPORT double reals_10(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10; }
EXPORT double reals_11(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11; }
EXPORT double reals_12(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11 + a11 * 12; }
EXPORT double reals_13(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11 + a11 * 12 + a12 * 13; }
EXPORT double reals_14(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11 + a11 * 12 + a12 * 13 + a13 * 14; }
EXPORT double reals_15(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11 + a11 * 12 + a12 * 13 + a13 * 14 + a14 * 15; }
/* The longest list: sixteen ones give 136, and the values 1 to 16 give 1496. A dropped last
   argument would lower these by 16 and 256. */
EXPORT double reals_16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) { return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11 + a11 * 12 + a12 * 13 + a13 * 14 + a14 * 15 + a15 * 16; }

/* The only text export that returns NULL, which a caller must tell apart from an empty text. */
EXPORT const char* null_text(void) { return NULL; }


/* Kept apart from g_Text so that text_ calls made in between do not overwrite it. It starts
   zeroed, so it reads as an empty text until PreGraphicsInitialisation has run. */
static char g_InitText[64];

EXPORT double PreGraphicsInitialisation(const char* text)
{
    /* Copies the characters, so the caller's text need not outlive the call. At most 63 are kept
       plus the terminator, and a later call replaces the earlier text. Passing the text through
       "%s" keeps any percent sign in it literal. */
    snprintf(g_InitText, sizeof g_InitText, "%s", text);
    return 0.0;
}

/* Returns the buffer itself, so a pointer fetched earlier shows the new text after another
   PreGraphicsInitialisation. */
EXPORT const char* init_text(void) { return g_InitText; }

/* The runner's callback table: event posting, ds_map making and filling. */
static void* g_Callbacks[4];

/* Only stores the pointers and calls none of them. Calling it again replaces the whole table. */
EXPORT double RegisterCallbacks(void* postEvent, void* createMap, void* addDouble, void* addString)
{
    /* The slot numbers are a contract with make_map_through_callbacks, which takes the map maker
       from slot 1 and the number adder from slot 2. Reordering them would make it call a function
       through the wrong type. */
    g_Callbacks[0] = postEvent;
    g_Callbacks[1] = createMap;
    g_Callbacks[2] = addDouble;
    g_Callbacks[3] = addString;
    return 0.0;
}

/* Makes a map through the table: {"answer": 42}; its index. */
EXPORT double make_map_through_callbacks(void)
{
    /* The table holds untyped pointers, so these types must match the registered functions
       exactly; the compiler cannot check the casts. */
    typedef int (*CreateMap)(int, ...);
    typedef int (*AddDouble)(int, const char*, double);
    /* Both slots are checked before either is called, so no map is made that could not then be
       filled. Before RegisterCallbacks has run, the table is all NULL and the result is -1. */
    if (g_Callbacks[1] == NULL || g_Callbacks[2] == NULL) return -1.0;
    const int map = ((CreateMap)g_Callbacks[1])(0);
    ((AddDouble)g_Callbacks[2])(map, "answer", 42.0);
    /* Every int fits a double exactly, so the caller can turn the result back into the same index.
       The map is not destroyed here and outlives the call. */
    return (double)map;
}
