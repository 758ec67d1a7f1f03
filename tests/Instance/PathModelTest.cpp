// The path model: computed polylines, setter clamps, transforms about the centre, the table's slots and names, and PATH chunks loaded for real, hostile ones included.
#include <gtest/gtest.h>

#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Files/AssetModel/Path/CPath.h"
#include "Files/Path/PathChunk.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The path table is shared by the whole program, so it is set up before and freed after each test.
// The image is unset as well, because the vectors behind it are locals of the test bodies and are
// gone by then.
class PathModelTest : public testing::Test {
protected:
    void SetUp() override { Path_Init(); }
    void TearDown() override
    {
        Path_Free();
        GameData_SetImage(nullptr, 0);
    }
};

struct Point3 {
    float x, y, speed;
};

// Points go in after the settings, so a length or position read afterwards must reflect the last
// AddPoint and not an earlier state.
void Fill(CPath& path, int32_t kind, bool closed, int32_t precision, const std::vector<Point3>& points)
{
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const Point3& p : points) {
        path.AddPoint(p.x, p.y, p.speed);
    }
}

TEST_F(PathModelTest, ComputedPolylinesOfStraightSmoothAndClosedPaths)
{
    struct Case {
        const char* name;
        int32_t kind;
        bool closed;
        int32_t precision;
        std::vector<Point3> points;
        float length;
        float fraction;
        Point3 at;
    };
    // The closed triangle measures 100 + 100 + 141.42 = 341.42; half of that is 170.71, which lies
    // 70.71 down the second side, at (100, 70.71). Point speeds are interpolated in the same way:
    // halfway between 100 and 50 gives 75. Without computed points the answer is (0, 0) at speed
    // 100, whatever the fraction.
    const Case cases[] = {
        {"new path", CPath::kStraight, true, 4, {}, 0.0f, 0.3f, {0, 0, 100}},
        {"straight closed", CPath::kStraight, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 341.42136f, 0.5f, {100, 70.71068f, 100}},
        {"straight open", CPath::kStraight, false, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 200.0f, 0.25f, {50, 0, 100}},
        {"speed interpolated", CPath::kStraight, false, 4, {{0, 0, 100}, {100, 0, 50}}, 100.0f, 0.5f, {50, 0, 75}},
        {"smooth open of two points is the segment", CPath::kSmooth, false, 4, {{0, 0, 100}, {100, 0, 100}}, 100.0f, 0.5f, {50, 0, 100}},
        {"smooth closed of one point", CPath::kSmooth, true, 4, {{7, 9, 30}}, 0.0f, 0.6f, {7, 9, 30}},
        {"smooth closed precision 0 holds nothing", CPath::kSmooth, true, 0, {{0, 0, 100}, {100, 0, 100}, {50, 80, 100}}, 0.0f, 0.5f, {0, 0, 100}},
        {"fractions clamp to the end", CPath::kStraight, false, 4, {{0, 0, 100}, {10, 0, 100}}, 10.0f, 7.0f, {10, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPath path;
        Fill(path, c.kind, c.closed, c.precision, c.points);
        EXPECT_NEAR(path.GetLength(), c.length, 1e-3f);
        // These start uninitialised, so GetPosition has to write all three even for a path without
        // points.
        float x, y, speed;
        path.GetPosition(c.fraction, &x, &y, &speed);
        EXPECT_NEAR(x, c.at.x, 1e-3f);
        EXPECT_NEAR(y, c.at.y, 1e-3f);
        EXPECT_NEAR(speed, c.at.speed, 1e-3f);
    }
    // A smooth open path of three points rounds the corner: shorter than the polyline, ends kept.
    CPath smooth;
    Fill(smooth, CPath::kSmooth, false, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    EXPECT_LT(smooth.GetLength(), 200.0f);
    // The ends lie 141.42 apart in a straight line, and no curve between them can be shorter, so
    // 141 is a floor and the polyline's 200 a ceiling.
    EXPECT_GT(smooth.GetLength(), 141.0f);
    EXPECT_FLOAT_EQ(smooth.GetX(1.0f), 100.0f);
    EXPECT_FLOAT_EQ(smooth.GetY(1.0f), 100.0f);
}

TEST_F(PathModelTest, SettersClampAndAStoredPrecisionIsKeptButSubdividesAtMostEightLevels)
{
    struct Case {
        int32_t value;
        int32_t precision;
        int32_t kind;
    };
    const Case cases[] = {{12, 8, CPath::kStraight}, {-1, 0, CPath::kStraight}, {2, 2, CPath::kStraight}, {1, 1, CPath::kSmooth}};
    for (const Case& c : cases) {
        CPath path;
        // One value feeds both setters. Precision is clamped to the range 0 to 8, so 12 gives 8
        // and -1 gives 0; for the kind, 1 selects smooth and the other values tried fall back to
        // straight.
        path.SetPrecision(c.value);
        path.SetKind(c.value);
        EXPECT_EQ(path.GetPrecision(), c.precision) << c.value;
        EXPECT_EQ(path.GetKind(), c.kind) << c.value;
    }
    // A data file's precision 1000 is stored as read and computes like 8; one that reads negative like 0.
    const float points[] = {0, 0, 100, 400, 0, 100, 400, 400, 100, 0, 400, 100};
    CPath deepest;
    // This is the reference for the loaded path: the same four corners as the flat array above,
    // with the highest precision that the setter lets through.
    Fill(deepest, CPath::kSmooth, true, 8, {{0, 0, 100}, {400, 0, 100}, {400, 400, 100}, {0, 400, 100}});
    // 0xFFFFFFF0 reads as -16 when signed. It computes like precision 0, where a smooth closed
    // path holds nothing and so has length 0.
    const std::pair<uint32_t, float> stored[] = {{1000u, deepest.GetLength()}, {0xFFFFFFF0u, 0.0f}};
    for (const auto& [precision, length] : stored) {
        CPath loaded;
        // Loading does not go through SetPrecision, so the stored number stays unclamped. The
        // point data is a run of floats, three to a point: x, y and speed.
        ASSERT_TRUE(loaded.LoadFromChunk(PathChunkRecord{1, 1, 1, precision, 4}, reinterpret_cast<const uint8_t*>(points)));
        EXPECT_EQ(loaded.GetPrecision(), static_cast<int32_t>(precision));
        EXPECT_FLOAT_EQ(loaded.GetLength(), length) << precision;
    }
}

TEST_F(PathModelTest, TransformsActAboutTheBoundingBoxCentre)
{
    CPath empty;
    // Starting from 1 shows that GetCentre writes the zeros itself when there are no points.
    float cx = 1, cy = 1;
    empty.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0.0f);
    EXPECT_EQ(cy, 0.0f);
    CPath path;
    Fill(path, CPath::kStraight, false, 4, {{0, 0, 100}, {20, 10, 50}});
    path.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 10.0f);
    EXPECT_EQ(cy, 5.0f);
    // Distances from the centre (10, 5) are multiplied: x becomes 10 - 10 * 2 = -10 and y becomes
    // 5 - 5 * 3 = -10. The box stays centred on (10, 5), so the steps below can use the same
    // centre.
    path.Scale(2, 3);
    EXPECT_EQ(path.GetPoint(0).x, -10.0f);
    EXPECT_EQ(path.GetPoint(0).y, -10.0f);
    // y is reflected about the centre: 2 * 5 + 10 = 20.
    path.Flip();
    EXPECT_EQ(path.GetPoint(0).y, 20.0f);
    // x is reflected about the centre: 2 * 10 + 10 = 30.
    path.Mirror();
    EXPECT_EQ(path.GetPoint(0).x, 30.0f);
    // Point 0 is now (30, 20), an offset of (20, 15) from the centre. The turn makes that (15,
    // -20), which lands on (25, -15).
    path.Rotate(90.0f);  // x' = cos x + sin y, y' = cos y - sin x about (10, 5)
    EXPECT_NEAR(path.GetPoint(0).x, 25.0f, 1e-4f);
    EXPECT_NEAR(path.GetPoint(0).y, -15.0f, 1e-4f);
    // The order of the points is swapped, so the one added last, with speed 50, comes to the
    // front.
    path.Reverse();
    EXPECT_EQ(path.GetPoint(0).speed, 50.0f);
    EXPECT_EQ(path.GetPoint(5).speed, 1.0f) << "out of range: the fixed point";
}

TEST_F(PathModelTest, SlotsAreNeverReusedAndNamesAreFoundLowestFirst)
{
    ASSERT_TRUE(Path_SetSlots(3));
    CPath* first = new CPath();
    // The test leaves both stored paths to the table and deletes neither itself. Slot 1 stays
    // empty on purpose.
    Path_Store(0, first, "pth_same");
    Path_Store(2, new CPath(), "pth_same");
    // The count is of slots, not of paths: slot 1 is counted although nothing was stored there.
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Find("pth_same"), 0);
    // A prefix is not a match; the whole name has to agree.
    EXPECT_EQ(Path_Find("pth_sam"), -1);
    EXPECT_TRUE(Path_Delete(0));
    // Deleting an empty slot reports false. With slot 0 gone, the search below moves on to the
    // next path of that name, in slot 2.
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_EQ(Path_Find("pth_same"), 2);
    EXPECT_EQ(Path_GetName(0), nullptr);
    // Many run-time slots through the one growth routine, duplicates included.
    for (int32_t i = 0; i < 100; ++i) {
        const int32_t index = i % 2 == 0 ? Path_Add() : Path_Duplicate(2);
        // New paths go behind the last slot although 0 and 1 are free, so an index held by a
        // script cannot come to mean a different path.
        ASSERT_EQ(index, 3 + i);
        EXPECT_EQ(Path_GetName(index), "__newpath" + std::to_string(index));
    }
    // The source slot is empty, so the copy fails and adds no slot: the count stays at 3 + 100 =
    // 103.
    EXPECT_EQ(Path_Duplicate(0), -1);
    EXPECT_EQ(Path_Count(), 103);
    std::vector<int32_t> ids;
    Path_CollectIds(ids);
    // Of the 103 slots, 0 and 1 hold no path, which leaves 101 ids, running from 2 to 102.
    ASSERT_EQ(ids.size(), 101u);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids.back(), 102);
}

// A data image holding one PATH chunk of the paths.
std::vector<uint8_t> PathImage(const std::vector<DataFilePath>& paths)
{
    DataFileWriter writer;
    writer.AddPaths(paths);
    return writer.Finish();
}

class PathChunkTest : public PathModelTest {
protected:
    bool Load(std::vector<uint8_t>& image)
    {
        // The image is registered before the load. The chunk begins with 8 bytes, a tag and the
        // payload length, so the payload starts at m_at + 8 and its length is read from m_at + 4.
        // The image base goes along because the offsets inside the chunk count from the start of
        // the image.
        GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
        m_at = DataFile_FindChunk(image, "PATH");
        EXPECT_NE(m_at, 0u);
        return Path_Load(image.data() + m_at + 8, DataFile_ReadU32(image, m_at + 4), image.data());
    }
    // The image offset of a record field: record k's offset is the (k + 1)th word of the payload.
    uint32_t Field(const std::vector<uint8_t>& image, uint32_t record, uint32_t byte) const
    {
        // The payload opens with the slot count and then holds one offset word per slot, so record
        // 0's word is at m_at + 12 and record 1's at m_at + 16. m_at must already be set when this
        // is called.
        return DataFile_ReadU32(image, m_at + 8 + 4 + 4 * record) + byte;
    }
    // The offset is in bytes and the vector holds bytes, so the word is copied in rather than
    // written through a uint32_t pointer.
    static void Put(std::vector<uint8_t>& image, uint32_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }
    uint32_t m_at = 0;
};

TEST_F(PathChunkTest, RecordsBecomePathsWithHeapNamesAndTheirStoredFields)
{
    DataFilePath empty;
    // An absent entry still takes up its slot, so pth_round keeps index 2 and slot 1 reads as not
    // existing.
    empty.present = false;
    std::vector<uint8_t> image = PathImage({DataFilePath{true, "pth_line", 0, 0, 4, {{0, 0, 100}, {30, 40, 50}}}, empty,
                                            DataFilePath{true, "pth_round", 1, 7, 12, {{0, 0, 100}, {100, 0, 100}, {0, 100, 100}}}});
    ASSERT_TRUE(Load(image));
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Find("pth_round"), 2);
    const CPath* line = Path_Get(0);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->GetClosed());
    // The single segment runs from (0, 0) to (30, 40), a 3-4-5 triangle of length 50.
    EXPECT_FLOAT_EQ(line->GetLength(), 50.0f);
    EXPECT_EQ(line->GetPoint(1).speed, 50.0f);
    const CPath* round = Path_Get(2);
    EXPECT_EQ(round->GetKind(), CPath::kSmooth);
    // The file stores 7 here; a nonzero value counts as closed.
    EXPECT_TRUE(round->GetClosed());
    EXPECT_EQ(round->GetPrecision(), 12);
    // The names are copies: the table outlives the image.
    std::fill(image.begin(), image.end(), 0);
    GameData_SetImage(nullptr, 0);
    EXPECT_STREQ(Path_GetName(0), "pth_line");
}

TEST_F(PathChunkTest, HostileRecordsFailTheLoadWithAMessage)
{
    struct Case {
        const char* name;
        uint32_t byte;  // field of record 0 to overwrite, or a payload word with fromPayload
        bool fromPayload;
        uint32_t value;
        const char* message;
    };
    // The two bad point counts are caught differently: 0xFFFFFFFF is -1 when signed and is refused
    // as a count, while 0x10000000 is a valid positive number whose run, at 12 bytes a point,
    // reaches far past the image.
    const Case cases[] = {
        {"slot count past the chunk", 0, true, 1000, "PATH: the path list lies outside the chunk\n"},
        {"record offset past the image", 4, true, 0x7FFFFFF0, "PATH: path 0: the path record lies outside the game data\n"},
        {"name offset 0", 0, false, 0, "PATH: path 0: the path name (offset 0) is damaged\n"},
        {"name offset past the image", 0, false, 0xFFFFFF00, "PATH: path 0: the path name lies outside the game data\n"},
        {"negative point count", 16, false, 0xFFFFFFFF, "PATH: path 0: the point count is damaged\n"},
        {"points past the image", 16, false, 0x10000000, "PATH: path 0: the path point run lies outside the game data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = PathImage({DataFilePath{true, "pth_a", 0, 1, 4, {{1, 2, 100}}}});
        // Field and the payload offsets need the chunk position before Load runs, so it is looked
        // up here; Load finds the same position again.
        m_at = DataFile_FindChunk(image, "PATH");
        // Payload cases overwrite the slot count or the first offset word directly. The others
        // follow that offset word into the record, whose name offset is at byte 0 and point count
        // at byte 16.
        Put(image, c.fromPayload ? m_at + 8 + c.byte : Field(image, 0, c.byte), c.value);
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_FALSE(Load(image));
        // A failed load must leave no slots behind, not even for records read before the damaged
        // one.
        EXPECT_EQ(Path_Count(), 0);
        EXPECT_TRUE(errors.Contains(c.message)) << errors.Text();
    }
}

}  // namespace
