// Rollback players: player objects with their variables, player records, statuses and the layer the objects go on.
#include "multiplayer/RollbackPlayers.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sprite/SpriteCopy.h"
#include "Platform/Console.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackState.h"

#include <map>
#include <string>
#include <vector>

namespace {

// The layer the player objects go on when rollback_define_player named none.
constexpr const char* kDefaultPlayerLayer = "Instances";

// The avatar sprite made for each player id on this machine, kept across games: a player's record
// takes its own again instead of a new sprite each time.
std::map<int32_t, int32_t>& LocalAvatars()
{
    // Made on the first call and kept on the heap without a delete, so no destructor at process
    // exit takes the map away from code that still runs then.
    static auto* avatars = new std::map<int32_t, int32_t>();
    return *avatars;
}

// Uses find rather than [], which would add an empty record for an unknown player. The pointer
// leads into the state's own map, so it is good only while that record stays there.
const PlayerInfo* FindInfo(int32_t playerId)
{
    const RollbackState& state = Rollback_GetState();
    const auto found = state.playerInfo.find(playerId);
    return found != state.playerInfo.end() ? &found->second : nullptr;
}

// The record's fields as a player object and a player-info struct show them. Without a record the
// local games name the player themselves; another game must know every player.
void AddInfoFields(KVObjectBase* target, int32_t playerId)
{
    const RollbackState& state = Rollback_GetState();
    const PlayerInfo* info = FindInfo(playerId);
    if (info != nullptr) {
        target->AddString("player_name", info->name.c_str());
    } else if (state.playerCount == 1 || state.mode == RollbackMode::SyncTest) {
        // Player 2 without a record becomes "local player 2" here, while
        // Rollback_AddLocalPlayerInfo would have recorded "player 2".
        target->AddString("player_name", ("local player " + std::to_string(playerId)).c_str());
    } else {
        VM_Error("Failed to get user info for player_id %d.", playerId);
    }
    // A local player without a record still gets the remaining fields, with an empty URL, sprite
    // 0, type "User" and an empty user id, so scripts find the same names either way.
    target->AddString("player_avatar_url", info != nullptr ? info->avatarUrl.c_str() : "");
    target->AddInt("player_avatar_sprite", info != nullptr ? info->avatarSprite : 0);
    target->AddString("player_type", info != nullptr && info->guest ? "Guest" : "User");
    target->AddString("player_user_id", info != nullptr ? info->userId.c_str() : "");
}

void SetPlayerVariables(CInstance* instance, int32_t playerId)
{
    const RollbackState& state = Rollback_GetState();
    KVObjectBase* target = Instance_AsObject(instance);
    AddInfoFields(target, playerId);
    target->AddInt("player_id", playerId);
    target->AddBool("player_local", playerId == state.localPlayer);
    const auto prefs = state.prefs.find(playerId);
    // A player without stored preferences gets undefined, so player_prefs exists on the object in
    // both cases. The value belongs to this function, hence the free after it is added.
    RValue value = prefs != state.prefs.end() ? Rollback_DeserializeFromBlob(prefs->second) : RValue_MakeUndefined();
    target->AddValue("player_prefs", &value);
    RValue_Free(&value);
}

}  // namespace

CLayer* Rollback_FindPlayerLayer()
{
    const std::string& name = Rollback_GetState().playerLayer;
    // No current room gives the same null as a missing layer, which leaves callers one case to
    // test.
    if (Run_CurrentRoom == nullptr) {
        return nullptr;
    }
    return Layer_FindByName(Run_CurrentRoom, name.empty() ? kDefaultPlayerLayer : name.c_str());
}

// The keys of playerInstances decide who gets an object, so the map needs its entries before this
// call; the ids stored under them are filled in by Rollback_CreatePlayerObject. The layer is
// looked up once, and its absence is an error even when the map is empty.
void Rollback_CreatePlayerObjects()
{
    const RollbackState& state = Rollback_GetState();
    ErrorConsole->Output("Creating %d player objects in room.\n", static_cast<int32_t>(state.playerInstances.size()));
    CLayer* layer = Rollback_FindPlayerLayer();
    if (layer == nullptr) {
        VM_Error("%s", ROLLBACK_NO_PLAYER_LAYER_ERROR);
        return;
    }
    // The map may change while the objects' events run: the players are taken first.
    std::vector<int32_t> players;
    for (const auto& entry : state.playerInstances) {
        players.push_back(entry.first);
    }
    for (int32_t player : players) {
        Rollback_CreatePlayerObject(layer, player);
    }
}

void Rollback_CreatePlayerObject(CLayer* layer, int32_t playerId)
{
    RollbackState& state = Rollback_GetState();
    ErrorConsole->Output("Creating player object for player %d.\n", playerId);
    // -1 means no player object was given. The function leaves before touching playerInstances, so
    // the player's entry keeps the value it had.
    if (state.playerObject == -1) {
        ErrorConsole->Output("If player objects are created manually, make sure they are managed or multiplayer may not "
                             "work correctly.\n");
        return;
    }
    if (!Object_Exists(state.playerObject)) {
        ErrorConsole->Output("Could not find the provided player object: %d.\n", state.playerObject);
        return;
    }
    CInstance* instance =
        Run_CurrentRoom != nullptr ? Run_CurrentRoom->CreateInstance(0.0f, 0.0f, layer, state.playerObject) : nullptr;
    if (instance == nullptr) {
        return;
    }
    Run_InstanceListsChanged = true;
    // Saved states hold the managed instances, so a player object without this flag would be left
    // out of saving and loading.
    if (!instance->HasFlag(INSTANCE_FLAG_MANAGED)) {
        VM_Error("Player objects must be managed when running multiplayer games.");
    }
    // Stored before the events run, so code they call already finds the new object under its
    // player. An earlier id for the same player is overwritten.
    state.playerInstances[playerId] = instance->id;
    SetPlayerVariables(instance, playerId);
    // The done flag goes up between the two events: pre-create runs before this function sets it,
    // create after. Both can read player_id and the other player variables, which are set above.
    PerformEventGuarded(instance, instance, EVENT_PRE_CREATE, 0);
    instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    PerformEventGuarded(instance, instance, EVENT_CREATE, 0);
}

void Rollback_GetPlayerInfo(RValue& result, int32_t playerId)
{
    KVObjectBase* info = Script_ReturnNewStruct(result);
    // The struct is made before this test, so result holds one on the error path too. With a
    // playerCount of 2, ids 0 and 1 pass while -1 and 2 are refused.
    if (playerId < 0 || playerId >= Rollback_GetState().playerCount) {
        VM_Error("Info player_id %d is out of range.", playerId);
        return;
    }
    if (info != nullptr) {
        AddInfoFields(info, playerId);
    }
}

void Rollback_AddLocalPlayerInfo(int32_t playerId, bool guest)
{
    // Here [] is wanted: it makes a missing record, and an existing one has its fields overwritten
    // below.
    PlayerInfo& info = Rollback_GetState().playerInfo[playerId];
    info.name = "player " + std::to_string(playerId);
    info.avatarUrl.clear();
    info.status = "JOINED";
    info.guest = guest;
    info.userId.clear();
    const auto made = LocalAvatars().find(playerId);
    // The remembered sprite may have been deleted since, so its index is tested before reuse. If
    // it is gone, a new sprite is made and replaces the old index in the map.
    if (made != LocalAvatars().end() && Sprite_Exists(made->second)) {
        info.avatarSprite = made->second;
        return;
    }
    info.avatarSprite = Sprite_AddNew(nullptr);
    LocalAvatars()[playerId] = info.avatarSprite;
    // Without a device to draw on, the avatar stays an empty sprite.
    Sprite_MakePlaceholder(info.avatarSprite);
}

void Rollback_SetPlayerStatus(int32_t playerId, const char* status)
{
    auto& players = Rollback_GetState().playerInfo;
    // A player without a record is passed over, since adding one here would leave a record with a
    // status but no name.
    const auto found = players.find(playerId);
    if (found != players.end()) {
        found->second.status = status;
    }
}
