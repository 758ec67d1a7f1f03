// Shared pieces of the sequence property tests.
#include "SequencePropertyTestSupport.h"

#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/SequenceTable.h"
#include "Harness/CollectorTestSupport.h"

std::string SequenceTest_FirstError(const ScriptErrorCapture& errors)
{
    // front() on an empty list is undefined, so a step that raised nothing gives an empty text.
    return errors.Errors().empty() ? std::string() : errors.Errors().front();
}

void SequencePropertyTest::SetUp()
{
    GCTest_CollectOnMainThread();
    SequenceTable_Clear();
    AnimCurveTable_Clear();
    GCTest_CollectNow();
}

void SequencePropertyTest::TearDown()
{
    // The roots come off before the closing collection, which would otherwise have to keep the
    // test's objects for the next test.
    for (KVObjectBase* root : m_roots) {
        GC_RemoveRoot(root);
    }
    SequenceTable_Clear();
    AnimCurveTable_Clear();
    GCTest_CollectNow();
}
