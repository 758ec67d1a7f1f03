// Damaged rollback states: cut at every byte, claiming huge counts or nested past the limit, they end with an error and leave a room that a whole state restores.
#include "GameStateTest.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/RollbackDeserializer.h"
#include "multiplayer/RollbackGameState.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int32_t kHuge = 0x7FFFFFFF;
// Loads through the room for every this many cut positions (each detached read runs at every one).
constexpr size_t kLoadEvery = 11;

class HostileStateTest : public GameStateTest {
protected:
    // A room whose state holds every kind of block: structs, arrays, a method, a curve, a path, references.
    void Populate()
    {
        // The path speed is set so that the player's record has more than the fixed part that
        // Record() cuts out.
        CInstance* player = Make(kPlayerObject, 4.0f, 5.0f);
        CInstance* bullet = Make(kBulletObject);
        player->SetPathSpeed(2.0f);
        KVObjectBase* self = Instance_AsObject(player);
        KVObjectBase* bag = NewStruct();
        SetText(bag, "hostile_label", "bag");
        // The struct holds itself, so the writer and the reader must cope with a cycle.
        SetObject(bag, "hostile_self", bag);
        SetObject(self, "hostile_bag", bag);
        // The outer array takes its own reference to the nested one, so the local reference is
        // released straight after.
        RValue nested = NewArray({RValue_MakeReal(1)});
        RValue outer = NewArray({nested, RValue_MakeInt64(9)});
        RValue_Free(&nested);
        self->AddValue("hostile_list", &outer);
        RValue_Free(&outer);
        RValue method = RValue_MakeUndefined();
        ASSERT_TRUE(Method_CreateForFunctionIndex(&method, Function_FindBuiltin("ev_note")));
        // The method is bound to the same struct the player holds as hostile_bag, so one object is
        // reached by two routes.
        static_cast<CScriptRef*>(method.obj)->SetBoundSelf(bag);
        self->AddValue("hostile_method", &method);
        auto* curve = new CAnimCurve();
        curve->SetName("hostile");
        auto* channel = new CAnimCurveChannel();
        channel->AddPoint(new CCurvePoint());
        curve->AddChannel(channel);
        SetObject(self, "hostile_curve", curve);
        // The bullet points at the player in two ways, by tagged instance id and by object, which
        // gives the state both forms of reference.
        Set(Instance_AsObject(bullet), "hostile_target", RValue_MakeRef(INSTANCE_REF_TAG, player->id));
        SetObject(Instance_AsObject(bullet), "hostile_owner", self);
    }

    // The fixed part of a record (no path), as the writer makes it.
    std::vector<uint8_t> Record()
    {
        // Call this while the room has no other managed instance: the bytes are taken from the
        // start of the section, so they must belong to this one. It is made as a wall and counts
        // as managed only after the switch to the player object.
        CInstance* lone = Make(kWallObject);
        lone->SetObjectIndex(kPlayerObject, true);
        const SavedSection section = Save();
        lone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
        // Skips the section's 4-byte instance count and stops before the record's closing 4-byte
        // variable count, so each test can append its own. The error texts below show the sizes:
        // 194 bytes with the variable count, 190 without.
        return std::vector<uint8_t>(section.bytes.begin() + 4, section.bytes.begin() + 4 + ROLLBACK_INSTANCE_RECORD_BYTES - 4);
    }
};

// Reads the first count bytes as a detached section (with a spare byte behind them that must stay unread).
bool ReadDetachedCut(const std::vector<uint8_t>& bytes, size_t count, std::vector<CInstance*>* detached)
{
    // The buffer is told count bytes while the vector holds one more. A reader that goes one byte
    // too far picks up 0x7F instead of running off the allocation, and the data pointer is valid
    // even for a cut at 0.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    cut.push_back(0x7F);
    IBuffer buffer(cut.data(), static_cast<int>(count), buffer_fixed, 1, false);
    return Rollback_ReadDetachedInstances(&buffer, detached);
}

TEST_F(HostileStateTest, AStateCutAtAnyByteEndsWithAnErrorAndAWholeStateRestoresTheRoom)
{
    Populate();
    const SavedSection saved = Save();
    ScriptErrorCapture errors;
    // The loop stops one short of the full size, so every cut lacks at least one byte and must
    // fail.
    for (size_t cut = 0; cut < saved.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<CInstance*> detached;
        EXPECT_FALSE(ReadDetachedCut(saved.bytes, cut, &detached));
        // Needed after a failed read too, as instances made before the error may already be in the
        // vector.
        Rollback_FreeDetachedInstances(&detached);
        if (cut % kLoadEvery == 0) {
            // Only the section is shortened; the id list stays whole, so the error comes from the
            // missing bytes.
            SavedSection part = saved;
            part.bytes.resize(cut);
            EXPECT_FALSE(Load(part));
        }
    }
    EXPECT_FALSE(errors.Errors().empty());
    errors.Clear();
    ASSERT_TRUE(Load(saved));
    // Saving again and comparing bytes checks the whole room at once, including ids, order and
    // references, after all the failed loads before it.
    EXPECT_EQ(Save().bytes, saved.bytes);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
}

TEST_F(HostileStateTest, HugeCountsAreRefusedBeforeAnythingIsMadeForThem)
{
    const std::vector<uint8_t> record = Record();
    // One instance with one variable, ending just where that variable's name and value are to
    // follow.
    const std::vector<uint8_t> oneVariable = Bytes().S32(1).Append(record).S32(1).bytes;
    struct Case {
        const char* name;
        std::vector<uint8_t> section;
        const char* error;
    };
    // The byte counts in the messages are what remains once the reader has taken the fields around
    // the count. For instances that is the 190-byte record plus a 4-byte variable count, 194; for
    // array elements it is the one trailing 4-byte word.
    const Case cases[] = {
        {"instances", Bytes().S32(kHuge).Append(record).S32(0).bytes,
         "Rollback state claims 2147483647 instances but holds 194 more bytes (malformed input?)."},
        {"variables", Bytes().S32(1).Append(record).S32(kHuge).bytes,
         "Rollback state claims 2147483647 variables but holds 0 more bytes (malformed input?)."},
        {"array elements", Bytes().Append(oneVariable).Text("h").U32(KIND_ARRAY).U8(0).S32(0).S32(kHuge).U32(0).bytes,
         "Rollback state claims 2147483647 array elements but holds 4 more bytes (malformed input?)."},
        {"curve channels",
         Bytes().Append(oneVariable).Text("h").U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_ANIMCURVE).U8(0).S32(0).Text("c")
             .S32(kHuge).S32(0).bytes,
         "Rollback state claims 2147483647 curve channels but holds 0 more bytes (malformed input?)."},
        {"curve points",
         Bytes().Append(oneVariable).Text("h").U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_ANIMCURVE).U8(0).S32(0).Text("c")
             .S32(1).S32(0).Text("y").S32(0).S32(16).S32(kHuge).bytes,
         "Rollback state claims 2147483647 curve points but holds 0 more bytes (malformed input?)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptErrorCapture errors;
        std::vector<CInstance*> detached;
        EXPECT_FALSE(ReadDetachedCut(c.section, c.section.size(), &detached));
        EXPECT_EQ(errors.LastError(), c.error);
        // The sections carry a single record, so a refused read can leave one instance at most,
        // whatever count was claimed.
        EXPECT_LE(detached.size(), 1u);
        Rollback_FreeDetachedInstances(&detached);
    }

    // An id list longer than its block, and one naming more instances than the section holds.
    ScriptErrorCapture errors;
    Make(kPlayerObject);
    // Taken after the extra player is made, so the check at the end shows that neither refused
    // load added or removed an active instance.
    const size_t before = Instances().size();
    SavedSection damaged;
    damaged.bytes = Bytes().S32(1).Append(record).S32(0).bytes;
    // The list begins with its own count, here 2147483647, followed by a single id.
    damaged.idList = Bytes().U32(kHuge).S32(100001).bytes;
    EXPECT_FALSE(Load(damaged));
    EXPECT_EQ(errors.LastError(), "The managed instance list of a rollback state is shorter than its count (malformed input?).");
    // This list is consistent in itself, but the section holds one record. The error names the
    // list's 3 rather than the section's 1: three records need at least 3 * 194 = 582 bytes and
    // 194 are left.
    damaged.idList = Bytes().U32(3).S32(500001).S32(500002).S32(500003).bytes;
    EXPECT_FALSE(Load(damaged));
    EXPECT_EQ(errors.LastError(), "Rollback state claims 3 instances but holds 194 more bytes (malformed input?).");
    EXPECT_EQ(Instances().size(), before);
}

// A value of levels arrays (or structs) each holding the next, around the number 1.
std::vector<uint8_t> Nested(uint32_t levels, bool structs)
{
    Bytes value;
    // Written from the outside in, with no closing bytes, so a loop is enough however deep the
    // value goes. An array level takes 9 bytes and a struct level 19; two array levels give array,
    // 3, 1, array, 3, 1, then the number.
    for (uint32_t level = 0; level < levels; ++level) {
        if (structs) {
            value.U32(KIND_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(3).S32(1).Text("n");
        } else {
            value.U32(KIND_ARRAY).U8(3).S32(1);
        }
    }
    return value.U32(KIND_NUMBER).F64(1).bytes;
}

TEST_F(HostileStateTest, NestingDeeperThanTheLimitIsRefusedWithAnError)
{
    const std::vector<uint8_t> record = Record();
    char tooDeep[128];
    std::snprintf(tooDeep, sizeof tooDeep, "Rollback state nests arrays and structs more than %u deep (malformed input?).",
                  ROLLBACK_NESTING_LIMIT);
    // Far past the limit: without the bound these would overflow the stack.
    constexpr uint32_t kStackBreaking = 1000000;
    struct Case {
        const char* name;
        uint32_t levels;
        bool structs;
        bool read;
    };
    // The limit itself must load and one level more must fail, which pins the bound exactly for
    // both kinds.
    const Case cases[] = {
        {"arrays at the limit", ROLLBACK_NESTING_LIMIT, false, true},
        {"structs at the limit", ROLLBACK_NESTING_LIMIT, true, true},
        {"arrays one past it", ROLLBACK_NESTING_LIMIT + 1, false, false},
        {"structs one past it", ROLLBACK_NESTING_LIMIT + 1, true, false},
        {"arrays a million deep", kStackBreaking, false, false},
        {"structs a million deep", kStackBreaking, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> section = Bytes().S32(1).Append(record).S32(1).Text("deep").Append(Nested(c.levels, c.structs)).bytes;
        ScriptErrorCapture errors;
        std::vector<CInstance*> detached;
        EXPECT_EQ(ReadDetachedCut(section, section.size(), &detached), c.read);
        // The whole error list is compared, so the refusal must be reported once and not again by
        // each level on the way out.
        EXPECT_EQ(errors.Errors(), c.read ? std::vector<std::string>{} : std::vector<std::string>{tooDeep});
        Rollback_FreeDetachedInstances(&detached);
        SavedSection loaded;
        loaded.bytes = section;
        errors.Clear();
        // Loaded without an id list, because this section was built by hand and has none. The same
        // bytes must give the same verdict as the detached read.
        EXPECT_EQ(Load(loaded, true), c.read);
        EXPECT_EQ(errors.Errors(), c.read ? std::vector<std::string>{} : std::vector<std::string>{tooDeep});
    }
}

}  // namespace
