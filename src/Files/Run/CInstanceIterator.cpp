// Target iteration over the room's lists, an object's instance list and the step's deferred instance lists.
#include "Files/Code/Script.h"

#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

// Walks the objects that a script target stands for, one at a time. Init picks the starting state,
// Current returns the object at the cursor or null at the end, and Next steps past it. For an
// object index the walk goes through the definition's instance list, then the object-change list,
// the activation-change list and, if asked for, the room's inactive instances. Current itself
// moves on from an exhausted deferred list, so callers alternate Current and Next until null. The
// cursor follows live links, so the current instance must stay linked until Next has run.
void CInstanceIterator::Init(int32_t target, KVObjectBase* self, KVObjectBase* other, bool includeDeactivated)
{
    *this = CInstanceIterator();
    m_target = target;
    m_includeDeactivated = includeDeactivated;
    switch (target) {
    case -1:
        // The single-object cases set only m_single and rely on the state left by the reset above.
        m_single = self;
        return;
    case -2:
        m_single = other;
        return;
    case -5:
        m_single = g_pGlobalObject;
        return;
    case -3:
        if (Run_CurrentRoom != nullptr) {
            m_instance = Run_CurrentRoom->activeInstances.first;
            m_state = kAll;
        }
        return;
    default:
        break;
    }
    // Targets from INSTANCE_ID_BASE up are instance ids; what remains is looked up as an object
    // index.
    if (target >= INSTANCE_ID_BASE) {
        m_single = Instance_Find(target);
        return;
    }
    m_definition = Object_Find(target);
    if (m_definition == nullptr) {
        m_state = kDone;
        return;
    }
    m_state = kDefinitionList;
    m_node = m_definition->allInstances.first;
    // An empty list must move on at once: Current would otherwise return null, which callers take
    // as the end, and the deferred lists would be missed.
    if (m_node == nullptr || m_node->instance == nullptr) {
        m_state = kChanged;
    }
}

bool CInstanceIterator::Matches(const CInstance* instance) const
{
    if (instance == nullptr) {
        return false;
    }
    // Without an object pointer only an equal index matches, so an instance of a descendant object
    // is not found that way.
    return instance->object != nullptr ? instance->object->IsOrDescendsFrom(m_target) : instance->objectIndex == m_target;
}

KVObjectBase* CInstanceIterator::Current()
{
    for (;;) {
        switch (m_state) {
        case kAll:
            return m_instance;
        case kSingle:
            return m_single;
        case kDefinitionList:
            // List entries are returned without a call to Matches, unlike those of the later
            // lists.
            return m_node != nullptr ? m_node->instance : nullptr;
        case kChanged:
            // The position stays on a match, so repeated calls return the same entry. If only
            // entry 1 of 3 matches, Current stops at 1, Next makes it 2, and the following Current
            // runs out and goes on to the activation list. The count is read afresh on each pass.
            for (; m_position < Run_GetObjectChangeCount(); ++m_position) {
                if (Matches(Run_GetObjectChange(m_position))) {
                    return Run_GetObjectChange(m_position);
                }
            }
            m_position = 0;
            m_state = kReactivated;
            break;
        case kReactivated:
            for (; m_position < Run_GetActivationChangeCount(); ++m_position) {
                CInstance* instance = Run_GetActivationChange(m_position);
                // An entry whose flag has been cleared is passed over though it is still in the
                // list.
                if (Matches(instance) && instance->HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED)) {
                    return instance;
                }
            }
            m_position = 0;
            m_state = kDeactivated;
            m_deactivatedCursor = nullptr;
            // The state is already kDeactivated with a null cursor, so further calls keep
            // returning null.
            if (!m_includeDeactivated) {
                return nullptr;
            }
            // The inactive list is entered only now, so the walk sees its head as it stands at
            // this point.
            m_deactivatedCursor = Run_CurrentRoom != nullptr ? Run_CurrentRoom->inactiveInstances.first : nullptr;
            break;
        case kDeactivated:
            while (m_deactivatedCursor != nullptr && !Matches(m_deactivatedCursor)) {
                m_deactivatedCursor = m_deactivatedCursor->next;
            }
            return m_deactivatedCursor;
        default:
            return nullptr;
        }
    }
}

void CInstanceIterator::Next()
{
    switch (m_state) {
    case kAll:
        if (m_instance != nullptr) {
            m_instance = m_instance->next;
        }
        break;
    case kSingle:
        m_single = nullptr;
        break;
    case kDefinitionList:
        m_node = m_node != nullptr ? m_node->next : nullptr;
        // As in Init, the end of this list leads to the deferred ones and not to a null result.
        if (m_node == nullptr || m_node->instance == nullptr) {
            m_state = kChanged;
            m_position = 0;
        }
        break;
    case kChanged:
        if (m_position < Run_GetObjectChangeCount()) {
            ++m_position;
        } else {
            m_state = kReactivated;
            m_position = 0;
        }
        break;
    case kReactivated:
        if (m_position < Run_GetActivationChangeCount()) {
            ++m_position;
        } else {
            m_state = kDeactivated;
            m_position = 0;
        }
        break;
    case kDeactivated:
        if (m_deactivatedCursor != nullptr) {
            m_deactivatedCursor = m_deactivatedCursor->next;
        }
        break;
    default:
        break;
    }
}

KVObjectBase* Scope_GetFirstInstance(int32_t target, KVObjectBase* self, KVObjectBase* other)
{
    CInstanceIterator iterator;
    iterator.Init(target, self, other, false);
    for (KVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current()) {
        // The kind is tested before the cast because a target may be an object that is no
        // instance, such as the global object; those are returned without the IsGone test.
        if (object->kind != OBJECT_KIND_INSTANCE || !static_cast<CInstance*>(object)->IsGone()) {
            return object;
        }
    }
    return nullptr;
}
