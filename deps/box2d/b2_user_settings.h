// Box2D build settings for the engine: larger polygons, engine-owned memory, logging and assertions.
#ifndef B2_USER_SETTINGS_H
#define B2_USER_SETTINGS_H

// Included by b2_settings.h once b2_types.h (int32) and b2_api.h (B2_API) are in.
#include <stdarg.h>
#include <stdint.h>

// Lengths are in metres; the engine converts from room pixels before calling Box2D.
#define b2_lengthUnitsPerMeter 1.0f

// Shapes built from room data may carry up to 32 points; the block allocator's largest size
// class (640 bytes) still holds a polygon shape of this size.
#define b2_maxPolygonVertices 32

// Engine hooks, defined by the physics code.
void* Physics_Alloc(int32 size);
void Physics_Free(void* mem);
void Physics_Log(const char* format, va_list args);
void Physics_AssertHook(const char* expression, const char* file, int line);

// The engine keeps its own object pointers here; zero means "none".
struct B2_API b2BodyUserData
{
	uintptr_t pointer = 0;
};

class b2Fixture;

// Beside the pointer, the collision filter the engine's contact filter applies (b2Filter's words
// are 16-bit; categories here are 32-bit), and the twin link of a chain bound from both sides.
struct B2_API b2FixtureUserData
{
	uintptr_t pointer = 0;
	uint32_t categoryBits = 0x0001;
	uint32_t maskBits = 0xFFFF;
	int16_t groupIndex = 0;
	// Set on the second fixture of a chain binding (the reversed winding): the first one, which
	// stands for both in the engine's bookkeeping.
	b2Fixture* first = nullptr;
};

struct B2_API b2JointUserData
{
	uintptr_t pointer = 0;
};

// Box2D's own heap functions stay available as a fallback for the hooks.
B2_API void* b2Alloc_Default(int32 size);
B2_API void b2Free_Default(void* mem);
B2_API void b2Log_Default(const char* string, va_list args);

inline void* b2Alloc(int32 size)
{
	return Physics_Alloc(size);
}

inline void b2Free(void* mem)
{
	Physics_Free(mem);
}

inline void b2Log(const char* string, ...)
{
	va_list args;
	va_start(args, string);
	Physics_Log(string, args);
	va_end(args);
}

// Checked in every build type: the hook decides whether a failure stops the game.
#define b2Assert(A) ((A) ? (void)0 : Physics_AssertHook(#A, __FILE__, __LINE__))

#endif
