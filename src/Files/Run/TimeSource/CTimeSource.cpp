// CTimeSource: the tree's walk (time distribution, expiry, removal) shared by every kind of source.
#include "Files/Run/TimeSource/CTimeSource.h"

#include <algorithm>

#include "Files/Run/TimeSource/CConfigurableTimeSource.h"

CTimeSource::~CTimeSource()
{
    for (CTimeSource* child : children) {
        delete child;
    }
}

void CTimeSource::RemoveChild(CTimeSource* child)
{
    if (child == this) {
        std::vector<CTimeSource*> doomed;
        doomed.swap(children);
        ++m_childChanges;
        for (CTimeSource* each : doomed) {
            delete each;
        }
        return;
    }
    auto found = std::find(children.begin(), children.end(), child);
    if (found != children.end()) {
        children.erase(found);
        ++m_childChanges;
        delete child;
    }
}

CTimeSource* CTimeSource::FindSourceInCallback()
{
    for (CTimeSource* child : children) {
        if (CTimeSource* running = child->FindSourceInCallback()) {
            return running;
        }
    }
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive)
{
    if (!recursive) {
        return;
    }
    for (CTimeSource* child : children) {
        child->MarkForDestruction(true);
    }
}

void CTimeSource::DistributePending()
{
    for (CTimeSource* child : children) {
        child->Tick(pending);
    }
    pending = 0;
}

bool CTimeSource::HasChild(const CTimeSource* child) const
{
    return std::find(children.begin(), children.end(), child) != children.end();
}

CTimeSource* CTimeSource::FindDescendant(int32_t sourceId)
{
    for (CTimeSource* child : children) {
        if (child->id == sourceId) {
            return child;
        }
        if (CTimeSource* found = child->FindDescendant(sourceId)) {
            return found;
        }
    }
    return nullptr;
}

bool CTimeSource::StillChild(const CTimeSource* child, uint64_t changesAtStart) const
{
    return m_childChanges == changesAtStart || HasChild(child);
}

void CTimeSource::ProcessExpired()
{
    const std::vector<CTimeSource*> snapshot = children;
    uint64_t changesAtStart = m_childChanges;
    for (CTimeSource* child : snapshot) {
        if (!StillChild(child, changesAtStart)) {
            continue;  // removed by a callback earlier in this walk
        }
        CConfigurableTimeSource* configurable = nullptr;
        if (child->kind >= TIME_SOURCE_CONFIGURABLE) {
            configurable = static_cast<CConfigurableTimeSource*>(child);
            if (configurable->IsExpired()) {
                configurable->Fire();
            }
        }
        // The callback may have removed the child (a tree destroy from its own or a sibling's callback).
        if (!StillChild(child, changesAtStart)) {
            continue;
        }
        child->ProcessExpired();
        if (configurable != nullptr && configurable->pendingDestruction) {
            const bool unchanged = m_childChanges == changesAtStart;
            RemoveChild(child);
            if (unchanged) {
                changesAtStart = m_childChanges;  // only this removal: the rest of the copy still holds
            }
        }
    }
}
