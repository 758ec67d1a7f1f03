// InstanceListNode and InstanceNodeList: intrusive, circular instance lists whose nodes live inside instances.
#pragma once

class CInstance;
struct InstanceNodeList;

// A node links to itself and has no owning list while it is on no list.
struct InstanceListNode {
    InstanceListNode* next;
    InstanceListNode* previous;
    InstanceNodeList* owningList;
    CInstance* owner;  // the instance the node lives in

    void Init(CInstance* instance)
    {
        next = this;
        previous = this;
        owningList = nullptr;
        owner = instance;
    }

    bool IsListed() const { return owningList != nullptr; }

    // Takes the node off its list (nothing when on none).
    void Unlink()
    {
        if (owningList == nullptr) {
            return;
        }
        previous->next = next;
        next->previous = previous;
        next = this;
        previous = this;
        owningList = nullptr;
    }
};

// A list with a sentinel node; new entries go to the head.
struct InstanceNodeList {
    InstanceListNode head;

    InstanceNodeList() { head.Init(nullptr); }
    InstanceNodeList(const InstanceNodeList&) = delete;
    InstanceNodeList& operator=(const InstanceNodeList&) = delete;

    bool IsEmpty() const { return head.next == &head; }

    // Moves the node to the head of this list (from whichever list held it).
    void PushFront(InstanceListNode* node)
    {
        node->Unlink();
        node->next = head.next;
        node->previous = &head;
        head.next->previous = node;
        head.next = node;
        node->owningList = this;
    }

    // The instance at the head, or null when empty.
    CInstance* Front() const { return IsEmpty() ? nullptr : head.next->owner; }

    // Unlinks every node.
    void Clear()
    {
        while (!IsEmpty()) {
            head.next->Unlink();
        }
    }
};
