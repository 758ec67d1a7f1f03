// Run_InstallSubsystemHooks: hands the run loop the services of the subsystems that exist.
#pragma once

// Fills the run loop's hook and sprite service tables with the named entries of each subsystem's home. Called once at
// start-up, before the main loop is entered.
void Run_InstallSubsystemHooks();
