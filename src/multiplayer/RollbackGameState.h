// The rollback game state's face: its layout, the writer, the reader, the instance reference check and the diff.
#pragma once

#include "multiplayer/RollbackDeserializer.h"
#include "multiplayer/RollbackDiff.h"
#include "multiplayer/RollbackReferenceCheck.h"
#include "multiplayer/RollbackSerializer.h"
#include "multiplayer/RollbackStateFormat.h"
