// Scope -10 keys: their text by the script-language rules, and elements of objects whose digit names address elements.
#include "VM/StackTestSupport.h"

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMArguments.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"

#include <string>
#include <vector>

namespace {

// Checks how a key on the stack picks a member or an element when code reads, stores or deletes
// through the container scope. Each test gives RunBoth a byte-code text and a function that fills
// the StackWorld first, and some add a check of the world afterwards. KeyWorld prepares members
// named like rendered keys, while ElementWorld turns the target into an object with numbered
// elements. Results and errors come back as text and are compared with the tables.
constexpr const char* kKeyError = "could not convert array-style access key to a string";

// Creates the member if it is missing and overwrites it otherwise.
void SetMember(KVObjectBase* object, const char* name, double value)
{
    const RValue number = RValue_MakeReal(value);
    RValue_Set(object->GetOrCreateVarById(Code_Variable_FindOrAdd(object, name)), &number);
}

void ToStringGivesLabel(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "label");
}

// S gets members named as the keys below render; A.tmp holds a struct key K (with a toString
// giving "label" when wanted).
void KeyWorld(StackWorld& w, bool keyConverts)
{
    // Each member has its own value, so the number read tells which name the key became. A true
    // key must give 1; a result of 5 would mean it was rendered as "1".
    SetMember(w.s, "true", 1);
    SetMember(w.s, "1.5", 2);
    SetMember(w.s, "12", 3);
    SetMember(w.s, "label", 4);
    SetMember(w.s, "1", 5);
    KVObjectBase* key = w.NewStruct();
    // Set whether or not the key converts, so the two kinds of key differ only in having a
    // toString member.
    key->getOwnProperty = &Struct_GetOwnProperty;
    if (keyConverts) {
        auto* method = new CScriptRef();
        method->nativeFunction = &ToStringGivesLabel;
        // This object is not made by w.NewStruct, so it is added to the world's list by hand.
        w.objects.push_back(method);
        RValue_SetObject(key->GetOrCreateVarById(Code_Variable_FindOrAdd(key, "toString")), method);
    }
    RValue_SetObject(w.a->GetOrCreateVarById(StackWorld::Id("tmp")), key);
}

// One read: the text that pushes the key, whether the struct key has a toString, and the expected
// result and error. An empty error text means that none may be reported.
struct KeyCase {
    const char* name;
    const char* pushKey;
    bool keyConverts;
    const char* result;
    const char* errors;
};

const KeyCase kKeys[] = {
    {"a bool is true or false, not 1 or 0", "push.b 1\nconv.b.v", true, "number 1", ""},
    {"a number in its shortest form", "push.d 1.5\nconv.d.v", true, "number 2", ""},
    {"an int64 in decimal", "push.l 12\nconv.l.v", true, "number 3", ""},
    {"an int32 in decimal", "push.i.i 1\nconv.i.v", true, "number 5", ""},
    {"a struct through its toString", "push.v self {tmp}", true, "number 4", ""},
    {"a struct without a text form", "push.v self {tmp}", false, "undefined", kKeyError},
};

class ContainerKeyTest : public StackInstructionTest {};

TEST_F(ContainerKeyTest, KeysReadMembersByTheirScriptText)
{
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        const bool converts = c.keyConverts;
        // The key is pushed first and the object last, so the object is on top when the container
        // read takes both.
        const RunOutcome outcome = RunBoth(std::string(c.pushKey) + "\npush.v self {obj}\npushv.v container", {},
                                           [converts](StackWorld& w) { KeyWorld(w, converts); });
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

TEST_F(ContainerKeyTest, KeysStoreAndDeleteMembersByTheSameText)
{
    // S[true] = 6 writes the member "true"; a key with no text stores nothing.
    RunBoth("push.d 6\npush.b 1\nconv.b.v\npush.v self {obj}\npopv.v.d container", {},
            [](StackWorld& w) { KeyWorld(w, true); },
            [](StackWorld& w) {
                // The store pushes the value, then the key, then the object. The member held 1
                // before, so 6 proves that the existing name was written.
                const RValue* member = w.s->FindVarByName("true");
                ASSERT_NE(member, nullptr);
                EXPECT_EQ(member->real, 6);
            });
    const RunOutcome refused = RunBoth("push.d 6\npush.v self {tmp}\npush.v self {obj}\npopv.v.d container", {},
                                       [](StackWorld& w) { KeyWorld(w, false); });
    EXPECT_EQ(refused.errors, kKeyError);
    // The delete form takes only a key and an object, with no value under them. The recorded name
    // shows that the key went through its toString first.
    RunBoth("push.v self {tmp}\npush.v self {obj}\npopv.v.~ container", {}, [](StackWorld& w) { KeyWorld(w, true); },
            [](StackWorld& w) { EXPECT_EQ(w.deletedNames, std::vector<std::string>{"label"}); });
}

// S becomes an object of the class with elements [10, 20, 30] in its holder (an array value or an
// object with one variable per element) and a member "hp" (99).
void ElementWorld(StackWorld& w, const char* className, bool arrayHolder)
{
    // The class name marks the struct as one whose digit keys may address elements.
    w.s->className = className;
    RValue* holder = w.s->GetOrCreateVarById(VM_ARGUMENTS_HOLDER_ID);
    KVObjectBase* elements = nullptr;
    if (!arrayHolder) {
        elements = w.NewStruct();
        RValue_SetObject(holder, elements);
    }
    // Element i holds 10 * (i + 1), so index 1 reads 20 and index 2 reads 30.
    for (int32_t i = 0; i < 3; ++i) {
        const RValue element = RValue_MakeReal(10.0 * (i + 1));
        if (arrayHolder) {
            RValue_SetIndexed(holder, &element, w.s, i);
        } else {
            // In an object holder the index itself serves as the variable id, without a name
            // lookup.
            RValue_Set(elements->GetOrCreateVarById(i), &element);
        }
    }
}

struct ElementCase {
    const char* className;
    bool arrayHolder;
};

// "Array" is tried with both kinds of holder, "Arguments" with the object holder only.
const ElementCase kElementClasses[] = {{"Array", true}, {"Array", false}, {"Arguments", false}};

TEST_F(ContainerKeyTest, DigitKeysOfElementClassesReachTheElements)
{
    struct Read {
        const char* name;
        const char* pushKey;
        const char* result;
    };
    // A number and a text made of digits must reach the elements alike. Index 7 lies past the
    // three elements and gives undefined without an error.
    const Read reads[] = {
        {"a number key", "push.i.i 1\nconv.i.v", "number 20"},
        {"a digit text", "push.d 2\nconv.d.s\nconv.s.v", "number 30"},
        {"past the elements", "push.i.i 7\nconv.i.v", "undefined"},
        {"a name that is no index is a member", "push.s 2\nconv.s.v", "number 99"},
    };
    for (const ElementCase& c : kElementClasses) {
        for (const Read& read : reads) {
            SCOPED_TRACE(std::string(c.className) + (c.arrayHolder ? " (array holder) " : " (object holder) ") + read.name);
            const RunOutcome outcome =
                RunBoth(std::string(read.pushKey) + "\npush.v self {obj}\npushv.v container", {},
                        [c](StackWorld& w) { ElementWorld(w, c.className, c.arrayHolder); });
            EXPECT_EQ(outcome.result, read.result);
            EXPECT_EQ(outcome.errors, "");
        }
    }
}

TEST_F(ContainerKeyTest, DigitKeysOfElementClassesStoreElementsThatReadBack)
{
    for (const ElementCase& c : kElementClasses) {
        SCOPED_TRACE(std::string(c.className) + (c.arrayHolder ? " (array holder)" : " (object holder)"));
        // Index 4 lies beyond the three elements, so the store has to add one. The second half
        // pushes the key and the object afresh and must read back the 6.
        const RunOutcome outcome =
            RunBoth("push.d 6\npush.i.i 4\nconv.i.v\npush.v self {obj}\npopv.v.d container\n"
                    "push.i.i 4\nconv.i.v\npush.v self {obj}\npushv.v container",
                    {}, [c](StackWorld& w) { ElementWorld(w, c.className, c.arrayHolder); },
                    [](StackWorld& w) {
                        // The element went into the holder, not into a member named "4".
                        EXPECT_EQ(w.s->FindVarByName("4"), nullptr);
                    });
        EXPECT_EQ(outcome.result, "number 6");
        EXPECT_EQ(outcome.errors, "");
    }
}

}  // namespace
