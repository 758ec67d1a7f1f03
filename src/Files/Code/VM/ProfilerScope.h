// ProfilerScope: a profiler measurement for the life of a scope, with the kinds and engine sections the measured places name.
#pragma once

#include <cstdint>

#include "Files/Code/VM/DebuggerLink.h"

// Kinds of profiled items: the top 4 bits of a key, the id in the low 28.
constexpr uint32_t PROFILER_KIND_BUILTIN = 0;  // id: the built-in's registry index
constexpr uint32_t PROFILER_KIND_CODE = 1;     // id: the code index of a CCode block
constexpr uint32_t PROFILER_KIND_SECTION = 6;  // id: an engine section below
constexpr uint32_t PROFILER_KIND_SHIFT = 28;
constexpr uint32_t PROFILER_ID_MASK = 0x0FFFFFFFu;

// Engine sections (ids of kind 6), in the order of Profiler_SectionNames.
enum ProfilerSection : uint32_t {
    PROFILER_SECTION_HANDLE_COLLISION = 0,
    PROFILER_SECTION_COLLISION_INSTANCE = 1,
    PROFILER_SECTION_COMPUTE_BOUNDING_BOX = 2,
    PROFILER_SECTION_PRECISE_COLLISION = 3,
    PROFILER_SECTION_HANDLE_STEP = 4,
    PROFILER_SECTION_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILER_SECTION_PHYSICS_WORLD_UPDATE = 6,
    PROFILER_SECTION_UPDATE_ACTIVE_LISTS = 7,
    PROFILER_SECTION_HANDLE_ALARM = 8,
    PROFILER_SECTION_HANDLE_MOUSE = 9,
    PROFILER_SECTION_HANDLE_OTHER = 10,
    PROFILER_SECTION_PARTICLE_UPDATE_ALL = 11,
    PROFILER_SECTION_DRAW_ROOM = 12,
    PROFILER_SECTION_DRAW_THE_ROOM = 13,
    PROFILER_SECTION_GRAPHICS_FLUSH = 14,
    PROFILER_SECTION_SPRITE_DRAW = 15,
    PROFILER_SECTION_SPRITE_DRAW_SIMPLE = 16,
    PROFILER_SECTION_SOUND_TICK = 17,
    PROFILER_SECTION_PROCESS_MESSAGES = 18,
    PROFILER_SECTION_MAINLOOP_PROCESS = 19,
    PROFILER_SECTION_ROOM_SPEED_SYNC = 20,
    PROFILER_SECTION_DO_A_STEP = 21,
    PROFILER_SECTION_ROUND_TRIP = 22,
    PROFILER_SECTION_PROFILE_CODE = 23,
    PROFILER_SECTION_TICK_DEBUGGER = 24,
    PROFILER_SECTION_START_FRAME = 25,
    PROFILER_SECTION_END_FRAME = 26,
    PROFILER_SECTION_COUNT = 27,
};

// A measurement for the life of a scope, opened only while the profiler is on. The close also asks
// the byte: a pause in between stops measuring at once (the frame begin drops what stays open).
class ProfilerScope {
public:
    ProfilerScope(uint32_t kind, uint32_t id) : m_open(g_ProfilerActive)
    {
        if (m_open) {
            Debug_ProfilerPush(kind, id);
        }
    }
    ~ProfilerScope()
    {
        if (m_open && g_ProfilerActive) {
            Debug_ProfilerPop();
        }
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_open;
};
