// The status and execution-state commands, their memory figures and the sections they share: output, the pending message, the render words and the texture list.
#include "Files/Debug/DebugCommands.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugMemory.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Debug/DebugThread.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/VMDebugState.h"
#include "Files/Debug/VMDebugValues.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Option/Options.h"
#include "Files/Run/RunLoop.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// Status flags: bit 0 profiles, bit 1 lets the frames run without their wait.
constexpr int32_t kStatusProfile = 1 << 0;
constexpr int32_t kStatusNoFrameWait = 1 << 1;
// Words of the renderer's state block inside the render section's 40.
constexpr int kRendererStateWords = 37;

void WriteSamples(IBuffer* reply)
{
    // Taking the samples empties the store, so each status reply carries those gathered since the
    // last take.
    const std::vector<float> samples = Debug_TakeFrameSamples();
    Debug_WriteU32(reply, static_cast<uint32_t>(samples.size()));
    for (float sample : samples) {
        Debug_WriteF32(reply, sample);
    }
}

void WriteMemory(IBuffer* reply)
{
    uint64_t inUse = 0;
    uint64_t pooled = 0;
    Debug_LinkMemory(reply, &inUse, &pooled);
    // Held at the largest u32 instead of wrapping: 5368709120 bytes in use are sent as 4294967295,
    // not as 1073741824.
    Debug_WriteU32(reply, static_cast<uint32_t>(std::min<uint64_t>(inUse, std::numeric_limits<uint32_t>::max())));
    Debug_WriteU64(reply, pooled);
}

struct QueuedEvent {
    int32_t category;
    std::string text;
};

// The queued events, emptied, and the overflow mark cleared.
void WriteEvents(IBuffer* reply)
{
    // Gathered first because their number goes out ahead of them.
    std::vector<QueuedEvent> events;
    int32_t category = 0;
    char text[kDebugEventTextBytes];
    // The number travels as a u16, so at most 65535 events are taken. The size is tested first, so
    // no event is taken from the queue and then left out.
    while (events.size() < std::numeric_limits<uint16_t>::max() && Debug_TakeEvent(&category, text, sizeof text)) {
        events.push_back(QueuedEvent{category, text});
    }
    Debug_ClearEvents();
    Debug_WriteU16(reply, static_cast<uint16_t>(events.size()));
    for (const QueuedEvent& event : events) {
        // Only the low 16 bits of the category are sent.
        Debug_WriteU16(reply, static_cast<uint16_t>(event.category));
        Debug_WriteString(reply, event.text.c_str());
    }
}

// The render section: u32 40, the renderer's 37 words, the game's window and draw colours, 0; u32 0
// when the renderer cannot say.
void WriteRenderWords(IBuffer* reply, void*)
{
    const DebugDataHooks& hooks = Debug_GetCommandTable()->data;
    // Remembered so that a section that turns out incomplete can be written over from its first
    // byte.
    const uint32_t start = Debug_Position(reply);
    Debug_WriteU32(reply, VM_DEBUG_RENDER_WORDS);
    // The hook answers how many words it wrote. Any number but 37 would leave the section short of
    // or beyond the 40 promised: 37, two colours and the closing 0.
    if (hooks.writeRenderState == nullptr || hooks.writeRenderState(reply) != kRendererStateWords) {
        // Going back replaces the 40 with 0 and leaves the position just behind it, so the next
        // section overwrites whatever the hook had written.
        reply->Seek(BUFFER_SEEK_START, static_cast<int>(start));
        Debug_WriteU32(reply, 0);
        return;
    }
    const GameOptions& options = Option_Get();
    Debug_WriteU32(reply, options.windowColour);
    Debug_WriteU32(reply, options.drawColour);
    Debug_WriteU32(reply, 0);
}

void WriteMessageAndOutput(IBuffer* reply, void*)
{
    Debug_WritePendingMessage(reply);
    Debug_WriteOutput(reply);
}

void WriteTextures(IBuffer* reply, void* context)
{
    // The context is the address of the flags variable in Debug_WriteExecutionState, handed over
    // through the sections table.
    const auto flags = *static_cast<const uint32_t*>(context);
    Debug_WriteTextureList(reply, (flags & DEBUG_STATE_TEXTURE_LIST) != 0);
}

}  // namespace

void Debug_LinkMemory(const IBuffer* reply, uint64_t* inUse, uint64_t* pooled)
{
    // The link's own buffers are taken off the figure so that being debugged does not show as the
    // game's memory. If they exceed the usage, the result is 0: 1000 used and 1200 own would
    // otherwise wrap to a huge unsigned number.
    uint64_t used = 0;
    uint64_t peak = 0;
    Debug_GetMemoryUsage(&used, pooled, &peak);
    const kvSocket* client = Debug_LinkState().servedClient;
    uint64_t own = Debug_OutputBlockBytes();
    // No served client simply adds nothing.
    own += client != nullptr ? client->receiveCapacity() + client->unsentCapacity() : 0;
    own += reply != nullptr ? reply->size : 0;
    *inUse = used > own ? used - own : 0;
}

void Debug_WriteStatus(DebugPacketReader& request, IBuffer* reply)
{
    uint32_t echoed = 0;
    int32_t flags = 0;
    request.ReadU32(&echoed);
    // A request without this field reads as -3, whose bit 0 is set and bit 1 clear: profiling goes
    // on and the frames keep their wait.
    request.ReadS32(&flags);
    Debug_WriteU32(reply, Debug_LinkState().paused ? 1 : 0);
    Debug_WriteU32(reply, echoed);
    WriteSamples(reply);
    Debug_WriteS32(reply, Run_GetClock().fps);
    WriteMemory(reply);
    WriteEvents(reply);
    Debug_WriteOutput(reply);
    // Both switches follow each request in full, so a bit left out turns its switch back. Flags of
    // 2 stop the profiler and let frames run without waiting.
    g_Profiler.SetEnabled((flags & kStatusProfile) != 0);
    Run_GetFrameWait().waitingEnabled = (flags & kStatusNoFrameWait) == 0;
    // Comes after SetEnabled, so the profiler writes its part in the state this request asked for.
    g_Profiler.WriteDebuggerData(reply);
}

void Debug_WriteExecutionState(DebugPacketReader& request, IBuffer* reply)
{
    int32_t parameter = 0;
    request.ReadS32(&parameter);
    const bool paused = Debug_LinkState().paused;
    Debug_WriteU32(reply, paused ? 1 : 0);
    // On this thread the main thread may be in the middle of script work behind its dialog, so the
    // reply ends with VM_DEBUG_NONE and the script state is not read.
    if (Debug_OnDebuggerThread()) {
        Debug_WriteU32(reply, VM_DEBUG_NONE);
        return;
    }
    auto flags = static_cast<uint32_t>(parameter);
    // A running game answers a summary only; the memory figures and the full state with its
    // sections need the pause.
    if (!paused) {
        VM_DebugWriteSummary(reply, flags);
        return;
    }
    WriteMemory(reply);
    // The table holds a pointer to the local flags, so it is good only during this call.
    const VMDebugStateSections sections{&WriteMessageAndOutput, &WriteRenderWords, &WriteTextures, &flags};
    VM_DebugWriteState(reply, flags, &sections);
}

void Debug_WriteOutput(IBuffer* reply)
{
    Debug_WriteString(reply, Debug_TakeOutput().c_str());
}

void Debug_WritePendingMessage(IBuffer* reply)
{
    // Sent but not cleared: the same message goes out with every paused state until
    // Debug_SetPendingMessage replaces it. A null there empties it.
    Debug_WriteString(reply, Debug_LinkState().pendingMessage.c_str());
}

void Debug_SetPendingMessage(const char* text)
{
    Debug_LinkState().pendingMessage = text != nullptr ? text : "";
}

void Debug_WriteTextureList(IBuffer* reply, bool withEntries)
{
    const DebugDataHooks& hooks = Debug_GetCommandTable()->data;
    std::vector<int32_t> pages;
    std::vector<DebugSurfaceTexture> surfaces;
    // When the entries are not wanted or there is no hook, both lists stay empty and the two
    // counts still go out as zeros, so the layout holds.
    if (withEntries && hooks.listTextures != nullptr) {
        hooks.listTextures(&pages, &surfaces);
    }
    // Both counts come before both lists. Two pages and one surface give 2, 1, two page numbers
    // and one surface-texture pair: 24 bytes.
    Debug_WriteU32(reply, static_cast<uint32_t>(pages.size()));
    Debug_WriteU32(reply, static_cast<uint32_t>(surfaces.size()));
    for (int32_t page : pages) {
        Debug_WriteS32(reply, page);
    }
    for (const DebugSurfaceTexture& surface : surfaces) {
        Debug_WriteS32(reply, surface.surface);
        Debug_WriteS32(reply, surface.texture);
    }
}

int32_t Debug_FirstFreeFunctionId()
{
    return Debug_LinkState().firstFreeFunctionId;
}
