// The snapshot of the frame an uncaught exception left, and the root source that keeps its objects.
#include "Files/Code/VM/VMFrameSnapshot.h"

#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"

#include <initializer_list>

namespace {

VMFrame g_Snapshot{};
bool g_Held = false;
bool g_RootRegistered = false;

// Stays registered after a snapshot is dropped, so the held flag must be tested first: the old
// self and other pointers are still in the copy then.
void MarkSnapshotRoots(void*)
{
    if (!g_Held) {
        return;
    }
    for (KVObjectBase* object : {g_Snapshot.self, g_Snapshot.other}) {
        if (object != nullptr) {
            GC_MarkRoot(object);
        }
    }
}

}  // namespace

void VM_SnapshotFrame(const VMFrame* frame)
{
    if (frame == nullptr) {
        return;
    }
    if (!g_RootRegistered) {
        // Keeps the result, so a registration that gives false is tried again at the next
        // snapshot.
        g_RootRegistered = GC_AddRootSource(&MarkSnapshotRoots, nullptr);
    }
    if (frame != &g_Snapshot) {
        g_Snapshot = *frame;
        // In the threaded loop the copied pc may be stale; the position comes from the source
        // frame's step pointers, which the copy then loses.
        g_Snapshot.pc = frame->Pc();
        g_Snapshot.instructionOffset = frame->InstructionOffset();
        g_Snapshot.current = nullptr;
        g_Snapshot.next = nullptr;
        g_Snapshot.inner = nullptr;
        g_Snapshot.outer = nullptr;
        // With a null base and zero size, InBlock is false for every pointer.
        g_Snapshot.stackBase = nullptr;
        g_Snapshot.stackSize = 0;
        // Marks the locals as the caller's, so ReleaseOwnLocals on the copy frees nothing.
        g_Snapshot.localsGiven = 1;
        g_Snapshot.locals = nullptr;
        g_Snapshot.arguments = nullptr;
        g_Snapshot.argumentCount = 0;
        g_Snapshot.callRecord = nullptr;
        g_Snapshot.nestedCalls = 0;
        g_Snapshot.form = nullptr;
        g_Snapshot.slots = nullptr;
        g_Snapshot.slotCount = 0;
        g_Snapshot.floor = nullptr;
        g_Snapshot.localSlots = VMLocalSlots{};
    }
    g_Held = true;
    g_VMCurrentFrame = &g_Snapshot;
}

void VM_ReturnToFrameSnapshot()
{
    if (g_Held) {
        g_VMCurrentFrame = &g_Snapshot;
    }
}

bool VM_IsFrameSnapshot(const VMFrame* frame)
{
    return g_Held && frame == &g_Snapshot;
}

void VM_DropFrameSnapshot()
{
    // A live frame that has become current since stays current.
    if (g_VMCurrentFrame == &g_Snapshot) {
        g_VMCurrentFrame = nullptr;
    }
    g_Held = false;
}
