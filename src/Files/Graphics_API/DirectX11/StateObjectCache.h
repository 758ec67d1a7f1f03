// StateObjectCache: device state objects kept by their descriptions, so a description asked for again gets its object back.
#pragma once

#include "Files/Support/Support_Assert.h"

#include <cstddef>
#include <cstring>
#include <vector>

// Under Wine, making a state object and releasing it each go through the device's command thread,
// and frames ask for the same few descriptions over and over (each frame applies its render states
// again). The cache owns one reference to each object until Release, which the device's release
// calls. Descriptions are compared byte for byte: callers zero them whole before filling them.
template <class Desc, class Object>
class StateObjectCache {
public:
    // Far more distinct states of one kind than a game uses at a time; past it the cache starts over
    // (bound objects stay alive through the device's own references), so states that change without
    // end cannot grow it without bound.
    static constexpr size_t kLimit = 64;

    // The object of the description: the kept one, else the one make(desc, &object) makes (nullptr
    // when making failed, which is not kept).
    template <class Make>
    Object* Get(const Desc& desc, Make make)
    {
        if (m_last < m_entries.size() && Same(m_entries[m_last].desc, desc)) {
            return m_entries[m_last].object;
        }
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (Same(m_entries[i].desc, desc)) {
                m_last = i;
                return m_entries[i].object;
            }
        }
        Object* made = nullptr;
        make(desc, &made);
        if (made == nullptr) {
            return nullptr;
        }
        if (m_entries.size() == kLimit) {
            Release();
        }
        m_entries.push_back(Entry{desc, made});
        m_last = m_entries.size() - 1;
        SUPPORT_ASSERT(m_entries.size() <= kLimit);
        return made;
    }

    void Release()
    {
        for (Entry& entry : m_entries) {
            entry.object->Release();
        }
        m_entries.clear();
        m_last = 0;
    }

    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        Desc desc;
        Object* object;
    };

    static bool Same(const Desc& a, const Desc& b) { return std::memcmp(&a, &b, sizeof(Desc)) == 0; }

    std::vector<Entry> m_entries;
    size_t m_last = 0;
};
