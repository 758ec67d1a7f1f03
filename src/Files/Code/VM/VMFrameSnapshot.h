// The copy of a failed frame that stays the current frame for a connected debugger after an uncaught exception.
#pragma once

struct VMFrame;

// The decode loop, when an exception leaves it uncaught while a debugger is connected: frame is
// copied into the snapshot, which becomes the current frame, so the debugger can still show where
// the exception came from once the entries have ended. The copy keeps what outlives the entry (the
// code, its name, line table and source, the pc and instruction offset, self and other); the value
// stack, call records, arguments and locals end with the entry and are cleared in it. While it is
// held, its self and other are kept alive by the collector.
void VM_SnapshotFrame(const VMFrame* frame);

// Makes the snapshot the current frame again: an outer loop that the same exception passes through
// keeps the innermost failed frame.
void VM_ReturnToFrameSnapshot();

bool VM_IsFrameSnapshot(const VMFrame* frame);

// Lets the snapshot go; when it is the current frame there is no current frame any more.
void VM_DropFrameSnapshot();
