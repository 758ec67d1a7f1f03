// The frame's order as one table of named stages: it names every subsystem's step, so it sits at the top of the subsystem tier.
#pragma once

struct FrameStageTable;

// The table the start-up hands to the runner core (Run_SetFrameStages); its lists live for the process.
const FrameStageTable& FrameStages_Get();
