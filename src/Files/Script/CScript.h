// CScript: a script asset, the named, callable code of one script slot.
#pragma once

#include <cstdint>

class CCode;
class KVObjectBase;
struct KVCScriptEntry;

// Bit 31 of a script's code index marks a constructor script (its methods may be used with new).
constexpr uint32_t SCRIPT_CONSTRUCTOR_FLAG = 0x80000000;
constexpr uint32_t SCRIPT_CODE_INDEX_MASK = 0x7FFFFFFF;

class CScript {
public:
    explicit CScript(const char* scriptName) : name(scriptName) {}
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Takes a record's fields: the name (in the loaded game data) and its second field, a code index
    // when the game has code (byte code or natively compiled), else a source text, copied.
    void Load(const char* recordName, uint32_t codeIndexField, const char* sourceField);

    // Binds the script to its code: the compiled game's table row (native), or a new code block for
    // its code index. False when it cannot be bound (no game code; a native index past the table).
    bool CreateCode();

    // The byte-code block the script runs, or null (a natively compiled script, or not bound yet).
    CCode* GetCode() const { return code; }

    // True when methods made from the script may construct with new.
    bool IsConstructor() const { return (codeIndex & SCRIPT_CONSTRUCTOR_FLAG) != 0; }

    CCode* code = nullptr;  // owned when ownsCode (made by CreateCode), else the code list's
    const KVCScriptEntry* nativeEntry = nullptr;  // natively compiled: the game's function-table row
    KVObjectBase* staticStruct = nullptr;  // made when a method of the script first needs it
    uint32_t codeIndex = 0;  // with SCRIPT_CONSTRUCTOR_FLAG
    char* sourceText = nullptr;  // owned: a game without code gives source instead of a code index
    const char* name = nullptr;  // lives in the loaded game data
    bool ownsCode = false;

private:
    void DropCode();
};
