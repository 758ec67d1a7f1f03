/* Forced into every json-c source file: routes json-c's heap use to the engine's allocator hooks. */
#ifndef TANDREL_JSON_ALLOC_H
#define TANDREL_JSON_ALLOC_H

/* The C library declarations come first, so the renames below cannot rewrite them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Defined by the engine; json-c itself only calls them. */
void *JsonAlloc_Malloc(size_t size);
void *JsonAlloc_Calloc(size_t count, size_t size);
void *JsonAlloc_Realloc(void *block, size_t size);
void JsonAlloc_Free(void *block);
char *JsonAlloc_Strdup(const char *text);

#ifdef __cplusplus
}
#endif

/* Object-like on purpose: also catches `free` passed as a callback. */
#define malloc JsonAlloc_Malloc
#define calloc JsonAlloc_Calloc
#define realloc JsonAlloc_Realloc
#define free JsonAlloc_Free
#define strdup JsonAlloc_Strdup

/* The C runtime's vasprintf returns a C-heap block that json-c would free through the hook;
   json-c's own fallback allocates through the hook instead. The rename keeps that fallback
   from clashing with the runtime's inline definition. */
#define vasprintf JsonAlloc_CompatVasprintf

#endif
