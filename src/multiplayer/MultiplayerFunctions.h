// The rollback family of built-ins: the rollback session seen from scripts.
#pragma once

// Registers the rollback_ family ("rollback_use_manual_start", ...).
void Multiplayer_RegisterFunctions();
