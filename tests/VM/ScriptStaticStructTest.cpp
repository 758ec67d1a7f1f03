// Script_GetStaticStruct: script ids, the code-block fallback, ids that name nothing, and rebinding.
#include "VM/VMTestSupport.h"

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/ScriptStaticStructs.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

#include <cstdint>

namespace {

constexpr int32_t kScriptBase = 100000;
const char* const kBody = "push.i.i 0\nconv.i.v\nret.v";

using ScriptStaticStructTest = InterpreterTest;

TEST_F(ScriptStaticStructTest, IdsOutsideTheScriptRangeGiveNone)
{
    Script(0, kBody);
    for (int32_t id : {-1, 0, 7, kScriptBase - 1, 500000, 500001}) {
        EXPECT_EQ(Script_GetStaticStruct(id), nullptr) << id;
    }
}

TEST_F(ScriptStaticStructTest, AScriptIdGivesTheScriptsStructMadeOnce)
{
    CCode* code = Script(3, kBody);
    KVObjectBase* first = Script_GetStaticStruct(kScriptBase + 3);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->className, Script_Get(3)->name);
    EXPECT_EQ(Script_GetStaticStruct(kScriptBase + 3), first);
    // The script, its code block and methods made from it share the one struct.
    EXPECT_EQ(Script_Get(3)->staticStruct, first);
    EXPECT_EQ(code->staticStruct, first);
    EXPECT_EQ(Method_GetScriptStaticStruct(Script_Get(3)), first);
    EXPECT_GE(Script_StaticStructMapCount(), 1);
}

TEST_F(ScriptStaticStructTest, AScriptWhoseCodeAlreadyHasAStructKeepsIt)
{
    CCode* code = Script(4, kBody);
    KVObjectBase* made = Code_GetStaticStruct(code);
    EXPECT_EQ(Script_GetStaticStruct(kScriptBase + 4), made);
}

TEST_F(ScriptStaticStructTest, WithoutAScriptTheCodeBlockOfThatIndexServes)
{
    CCode* code = Code(kBody, "code_only");
    code->index = 41;
    KVObjectBase* found = Script_GetStaticStruct(kScriptBase + 41);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, code->staticStruct);
    EXPECT_STREQ(found->className, "code_only");
    EXPECT_EQ(Script_GetStaticStruct(kScriptBase + 42), nullptr);
}

TEST_F(ScriptStaticStructTest, AnswersFollowTheScriptsAsTheyAreBoundAndCleared)
{
    // Nothing at slot 9 yet: a script bound later is found, not a remembered miss.
    EXPECT_EQ(Script_GetStaticStruct(kScriptBase + 9), nullptr);
    Script(9, kBody);
    KVObjectBase* before = Script_GetStaticStruct(kScriptBase + 9);
    ASSERT_NE(before, nullptr);
    // A new script in the slot brings its own struct; the old map entry no longer counts.
    Script_ClearCode();
    EXPECT_EQ(Script_GetStaticStruct(kScriptBase + 9), nullptr);
    Script(9, kBody);
    KVObjectBase* after = Script_GetStaticStruct(kScriptBase + 9);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, Script_Get(9)->staticStruct);
}

}  // namespace
