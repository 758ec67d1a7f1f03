// LayerParticles: particle systems bound to kind-6 elements of the running room's layers, their moves between layers and their passage from room to room.
#include "Files/Layer/LayerParticles.h"

#include "Files/Code/Script.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

#include <string>
#include <vector>

namespace {

// The depth a system made without a layer (or cleared away from its layer) is placed at.
constexpr int32_t DEFAULT_DEPTH = 0;

// A system carried past a room end, by id, with the name of the ordinary layer it was on ("" for none).
struct CarriedSystem {
    int32_t id;
    // A copy, because the old room's layer may be gone when the next room start reads it.
    std::string layerName;
};

// Filled by ParticleSystem_RoomEnd, then read and emptied by ParticleSystem_RoomStart.
std::vector<CarriedSystem> g_Carried;

bool ReadElement(int32_t elementId, ParticleElementPlacement* placement)
{
    CLayerElement* element = Layer_FindElement(Run_CurrentRoom, elementId, nullptr);
    // An id can name an element of another kind, so the kind is checked before the cast. On
    // failure the placement is left untouched.
    if (element == nullptr || LayerElement_Kind(element) != LAYER_ELEMENT_PARTICLE) {
        return false;
    }
    const auto* particle = static_cast<const CLayerParticleElement*>(element);
    *placement = {particle->x, particle->y, particle->xscale, particle->yscale, particle->angle};
    return true;
}

// The systems' matrices read the elements they are bound to; every binding comes through here.
void Bind(CParticleSystem* system, CLayerParticleElement* element)
{
    ParticleSystem_SetElementReader(&ReadElement);
    // Without an element the system keeps -1, the mark by which ParticleSystem_RoomStart finds
    // systems that still need one.
    system->elementId = element != nullptr ? element->id : -1;
    if (element != nullptr) {
        // Only the new element is written. An earlier element would still name this system, so
        // callers remove it before binding again.
        element->systemId = system->id;
    }
}

int32_t IntegerDepth(const CParticleSystem* system)
{
    return Real_ToInt32Truncated(system->depth);
}

// A new element on a layer at the depth of the running room (a dynamic one made when needed); null
// when there is no running room.
CLayerParticleElement* NewElementAtDepth(int32_t depth)
{
    CLayerParticleElement* element = Layer_NewParticleSystemElement();
    // On -1 no layer took the element, so it is still ours and goes back to its pool. On success
    // the layer holds it.
    if (Layer_AddElementAtDepth(Run_CurrentRoom, depth, element, true, true) == -1) {
        Layer_ReturnElementRecord(element);
        return nullptr;
    }
    return element;
}

CLayerParticleElement* NewElementOn(CLayer* layer)
{
    CLayerParticleElement* element = Layer_NewParticleSystemElement();
    // The layer must belong to the running room, since the element is added there.
    if (Layer_AddElement(Run_CurrentRoom, layer, element, true) == -1) {
        Layer_ReturnElementRecord(element);
        return nullptr;
    }
    return element;
}

void RemoveElement(CParticleSystem* system)
{
    if (system->elementId != -1) {
        // The search covers the running room only, so this must run while the room holding the
        // element is still current.
        Layer_RemoveElement(Run_CurrentRoom, system->elementId, true, false, false);
        // Clearing the id makes a second call do nothing.
        system->elementId = -1;
    }
}

CLayer* ElementLayer(const CParticleSystem* system)
{
    CLayer* layer = nullptr;
    // An id the running room does not know gives null, just like no id at all.
    return system->elementId != -1 && Layer_FindElement(Run_CurrentRoom, system->elementId, &layer) != nullptr ? layer
                                                                                                              : nullptr;
}

// The systems in the passes' order, by id (destroying one moves no other).
std::vector<int32_t> SystemIds()
{
    // The ids are copied first because EndSystem destroys systems while its caller is still
    // looping. Empty table positions are skipped.
    std::vector<int32_t> ids;
    for (int32_t at = 0; at < ParticleSystemTable_Positions(); ++at) {
        if (const CParticleSystem* system = ParticleSystemTable_At(at)) {
            ids.push_back(system->id);
        }
    }
    return ids;
}

void EndSystem(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    // The layer is looked up while elementId is still set, since both branches below may clear it.
    CLayer* layer = ElementLayer(system);
    const bool ordinary = layer != nullptr && layer->dynamic == 0;
    if (system->destroyAtRoomEnd != 0) {
        if (ordinary) {
            // The element stays with the room, which frees it; one made from room data keeps its id, so
            // that entering the room again makes its system anew.
            CLayerElement* element = Layer_FindElement(Run_CurrentRoom, system->elementId, nullptr);
            auto* particle = static_cast<CLayerParticleElement*>(element);
            if (particle->systemId < PARTICLE_SYSTEM_SORTED_IDS) {
                particle->systemId = -1;
            }
            // With the id cleared, ParticleSystem_Destroy finds no element to remove and leaves
            // this one on its layer. On a dynamic layer the id stays set, so the element is
            // removed with the system.
            system->elementId = -1;
        }
        ParticleSystem_Destroy(id);
        return;
    }
    // The name is taken before RemoveElement cuts the link to the layer. A dynamic or unnamed
    // layer is stored as "", which leads to placement by depth.
    g_Carried.push_back(CarriedSystem{id, ordinary && layer->name != nullptr ? layer->name : ""});
    RemoveElement(system);
}

CLayerParticleElement* StartElement(const CParticleSystem* system, const std::string& layerName)
{
    CLayerParticleElement* element = nullptr;
    if (!layerName.empty() && Run_CurrentRoom != nullptr) {
        CLayer* layer = Layer_FindByName(Run_CurrentRoom, layerName.c_str());
        if (layer == nullptr) {
            // The new room has no layer of that name, so one is made at the system's depth, and
            // later systems carrying the same name find it.
            layer = Layer_Create(Run_CurrentRoom, IntegerDepth(system), layerName.c_str(), LAYER_KIND_ROOM);
        }
        element = layer != nullptr ? NewElementOn(layer) : nullptr;
    }
    // Reached for an empty name, a missing room or a failed add. It can still be null, and the
    // system then waits for the next room start.
    return element != nullptr ? element : NewElementAtDepth(IntegerDepth(system));
}

}  // namespace

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id)
{
    CLayer* layer = nullptr;
    CLayerParticleElement* element = nullptr;
    if (layerId != -1) {
        // The target room may differ from the running room, but elements are only ever made in the
        // running one.
        CRoom* target = Layer_GetTargetRoom();
        layer = target != nullptr ? Layer_FindByID(target, layerId) : nullptr;
        if (layer == nullptr) {
            return -1;
        }
        if (target == Run_CurrentRoom) {
            element = NewElementOn(layer);
            if (element == nullptr) {
                return -1;
            }
        } else {
            // The element sits at depth 0 of the running room, yet the system still takes the
            // target layer's depth below. For a target layer at 300 the system's depth is 300
            // while its element is on a layer at 0.
            element = NewElementAtDepth(DEFAULT_DEPTH);
        }
    } else {
        element = NewElementAtDepth(DEFAULT_DEPTH);
    }
    const int32_t made = ParticleSystem_CreateRecord(layer, persistent, element, id);
    // No system took the element, so it is removed again; otherwise it would stay in the room
    // without a system.
    if (made == -1 && element != nullptr) {
        Layer_RemoveElement(Run_CurrentRoom, element->id, true, false, false);
    }
    return made;
}

int32_t ParticleSystem_CreateRecord(CLayer* layer, bool persistent, CLayerParticleElement* element, int32_t id)
{
    const int32_t made = ParticleSystem_AddRecord(id);
    CParticleSystem* system = ParticleSystem_Get(made);
    // This returns before the element is touched, so the caller still has to dispose of it.
    if (system == nullptr) {
        return -1;
    }
    Bind(system, element);
    system->destroyAtRoomEnd = persistent ? 0 : 1;
    if (layer != nullptr) {
        // Without a layer the depth stays as ParticleSystem_AddRecord set it.
        system->depth = static_cast<float>(layer->depth);
    }
    return made;
}

int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, CLayerParticleElement* element,
                                       int32_t id)
{
    if (!ParticleSystemAsset_Exists(asset)) {
        return -1;
    }
    // A given element decides the layer, and layerId is then ignored.
    const int32_t made = element != nullptr ? ParticleSystem_CreateRecord(element->layer, persistent, element, id)
                                            : ParticleSystem_CreateOnLayer(layerId, persistent, id);
    ParticleSystem_ApplyAsset(made, asset);
    return made;
}

int32_t ParticleSystem_CreateDetached(int32_t asset)
{
    return ParticleSystem_CreateFromAsset(asset, -1, true, nullptr, -1);
}

void ParticleSystem_Reset(int32_t id, bool moveToDepthZero)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    ParticleSystem_ResetRecord(id);
    if (!moveToDepthZero) {
        return;
    }
    const CLayer* layer = ElementLayer(system);
    // An element already on a layer at depth 0 is kept, which avoids a needless remove and add.
    if (layer == nullptr || layer->depth != DEFAULT_DEPTH) {
        RemoveElement(system);
        Bind(system, NewElementAtDepth(DEFAULT_DEPTH));
    }
}

void ParticleSystem_Destroy(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    // The record is freed last, because RemoveElement still reads elementId from it.
    ParticleSystem_ResetRecord(id);
    RemoveElement(system);
    ParticleSystem_DestroyRecord(id);
}

void ParticleSystem_SetLayer(int32_t id, int32_t layerId)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    RemoveElement(system);
    // The lookup comes after the removal because removing the last element can take a dynamic
    // layer with it. A pointer fetched earlier could then be stale.
    CLayer* layer = Layer_FindByID(Run_CurrentRoom, layerId);
    CLayerParticleElement* element = layer != nullptr ? NewElementOn(layer) : nullptr;
    if (element != nullptr) {
        // The depth changes only once the element is on the layer, so the fallback below still
        // uses the system's old depth.
        system->depth = static_cast<float>(layer->depth);
    } else {
        element = NewElementAtDepth(IntegerDepth(system));
    }
    Bind(system, element);
}

void ParticleSystem_MoveToDepth(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        return;
    }
    RemoveElement(system);
    // The depth is read from the system, so a new depth must be stored before this call.
    Bind(system, NewElementAtDepth(IntegerDepth(system)));
}

int32_t ParticleSystem_GetLayer(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    const CLayer* layer = system != nullptr ? ElementLayer(system) : nullptr;
    return layer != nullptr ? layer->id : -1;
}

void ParticleSystem_RoomEnd()
{
    // Drops whatever an earlier room end left if no room start followed it.
    g_Carried.clear();
    for (const int32_t id : SystemIds()) {
        EndSystem(id);
    }
}

void ParticleSystem_RoomStart()
{
    for (const int32_t id : SystemIds()) {
        CParticleSystem* system = ParticleSystem_Get(id);
        // Systems that already have an element, such as those made on an element of this room,
        // keep it.
        if (system == nullptr || system->elementId != -1) {
            continue;
        }
        // A system that is not in the list keeps the empty name and is placed by its depth.
        std::string layerName;
        for (const CarriedSystem& carried : g_Carried) {
            if (carried.id == id) {
                layerName = carried.layerName;
                break;
            }
        }
        Bind(system, StartElement(system, layerName));
    }
    // The names serve one room start only.
    g_Carried.clear();
}

int32_t ParticleSystem_CarriedCount()
{
    return static_cast<int32_t>(g_Carried.size());
}
