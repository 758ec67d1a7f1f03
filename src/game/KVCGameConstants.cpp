// The game's stored test values, from the header the build writes (tools/GameData).
#include "game/KVCGame.h"

#include "GameConstants.h"

int64_t KVC_GetGameMultiplier()
{
    return KVC_GAME_MULTIPLIER;
}

int64_t KVC_GetGameTarget()
{
    return KVC_GAME_TARGET;
}

const int64_t* KVC_GetEncryptedFlag(int32_t* count)
{
    *count = KVC_GAME_FLAG_LENGTH;
    return KVC_GAME_ENCRYPTED_FLAG;
}
