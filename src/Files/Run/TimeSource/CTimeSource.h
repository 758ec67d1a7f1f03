// CTimeSource: a node of the time-source tree (the base of every source; the global and delayed-call roots).
#pragma once

#include <cstdint>
#include <vector>

// Kinds of source, in the order of the class tree.
enum TimeSourceKind : int32_t {
    TIME_SOURCE_STATELESS_ROOT = 0,
    TIME_SOURCE_STATEFUL_ROOT = 1,
    TIME_SOURCE_CONFIGURABLE = 2,
    TIME_SOURCE_SELF_DESTRUCTING = 3,
};

class CTimeSource {
public:
    CTimeSource(int32_t sourceKind, int32_t sourceId) : kind(sourceKind), id(sourceId) {}
    // Slot 0: deletes every child (recursively).
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Slot 1: deletes the child and takes it out; given this source itself, deletes all its children.
    virtual void RemoveChild(CTimeSource* child);
    // Slot 2: the parent; a root answers itself.
    virtual CTimeSource* GetParent() { return this; }
    // Slot 3: gathers the step as pending time.
    virtual void Tick(int64_t step) { pending += step; }
    // Slot 4: the source of this subtree whose callback is running, or null.
    virtual CTimeSource* FindSourceInCallback();
    // Slot 5: marks the children (recursively) when asked; a root itself is never destroyed.
    virtual void MarkForDestruction(bool recursive);
    // Slot 6: nothing for a stateless root.
    virtual void Start() {}

    // Passes the pending time to every child, then clears it.
    void DistributePending();
    // Fires the expired descendants and removes those marked for destruction; callbacks may add and
    // remove sources, so the walk is over a copy of the children.
    void ProcessExpired();

    void AddChild(CTimeSource* child)
    {
        children.push_back(child);
        ++m_childChanges;
    }
    bool HasChild(const CTimeSource* child) const;
    // The descendant with this id (depth first), or null.
    CTimeSource* FindDescendant(int32_t sourceId);
    // Calls visit on this source and on every descendant (depth first, parents before children).
    template <typename Visit>
    void VisitTree(Visit&& visit)
    {
        visit(this);
        for (CTimeSource* child : children) {
            child->VisitTree(visit);
        }
    }

    // Fields, in this order.
    int64_t pending = 0;
    std::vector<CTimeSource*> children;
    int32_t kind;
    int32_t id;

private:
    // Counts removals and additions, so that the expiry walk searches the children again only
    // after a callback has changed them.
    uint64_t m_childChanges = 0;
    // Whether child is still a child, given the change count the walk began with.
    bool StillChild(const CTimeSource* child, uint64_t changesAtStart) const;
};
