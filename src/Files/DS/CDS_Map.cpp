// CDS_Map: entries keyed by text, each holding a counted copy of its value.
#include "Files/DS/CDS_Map.h"

CDS_Map::~CDS_Map()
{
    for (auto& entry : m_entries) {
        RValue_Free(&entry.second);
    }
}

bool CDS_Map::Add(const char* key, const RValue* value)
{
    auto [place, added] = m_entries.try_emplace(key, RValue_MakeUndefined());
    if (added) {
        RValue_CopyInit(&place->second, value);
    }
    return added;
}

RValue* CDS_Map::Find(const char* key)
{
    auto found = m_entries.find(key);
    return found != m_entries.end() ? &found->second : nullptr;
}
