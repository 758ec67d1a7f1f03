// CDS_Map: the container behind a ds_map (so far: adding an entry and finding one by text key).
#pragma once

#include <map>
#include <string>

#include "Files/Code/Script.h"

class CDS_Map {
public:
    CDS_Map() = default;
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Adds a copy of the value under the key; an existing key keeps its first value (false).
    bool Add(const char* key, const RValue* value);
    // The value under the key, or null.
    RValue* Find(const char* key);
    int32_t Size() const { return static_cast<int32_t>(m_entries.size()); }

private:
    std::map<std::string, RValue> m_entries;
};
