// The asynchronous request list: posted events delivered once in order (also from another thread and from a handler), progress events in state 3, the event's map destroyed afterwards, results below 60 dispatching nothing, ids and header maps of records, and response headers parsed into a record's map.
#include "Files/Networking/AsyncRequestList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Files/Networking/HttpResponse.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ChildProcess.h"

namespace {

// Runs passes over the asynchronous request list and checks which events reach a handler and what
// they find in async_load. Tests queue records through Async_PostEvent or by constructing an
// HTTP_REQ_CONTEXT, then call AsyncList_ProcessPass on the test's thread. A record's process
// function returns the event number and hands over a map through its out parameter. The fixture's
// handler reads that map and appends a line to g_seen, which the tests compare with the expected
// order. g_seen and g_afterNote are globals shared by handler and tests, so the fixture resets
// them.
constexpr int32_t kInternalObject = 4;

// What each dispatched event saw in async_load: "number:id" ("number:-" without a map).
std::vector<std::string> g_seen;
// Run by the handler after it noted the event (null: nothing).
std::function<void()> g_afterNote;

// Negative values mean absent, because 0 is a valid id: Seen(62, 7, 10) gives "62:7/10", Seen(62,
// 7) gives "62:7" and Seen(70, -1) gives "70:-".
std::string Seen(int number, int id, int size = -1)
{
    char text[64];
    if (id < 0) {
        std::snprintf(text, sizeof text, "%d:-", number);
    } else if (size < 0) {
        std::snprintf(text, sizeof text, "%d:%d", number, id);
    } else {
        std::snprintf(text, sizeof text, "%d:%d/%d", number, id, size);
    }
    return text;
}

class AsyncRequestListTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Run_SetCurrentRoom(m_room);
        CObject* object = AddObject(0, "obj_async");
        // Looks the map up afresh through the async_load slot, as it exists only during the event.
        // A missing map and a map without "id" are both noted as "-".
        const int32_t note = AddAction([](CInstance*, CInstance*) {
            const int32_t map = *Async_LoadSlot();
            const CurrentEvent event = Event_GetCurrent();
            CDS_Map* found = DS_GetMap(map);
            RValue* id = found != nullptr ? found->FindText("id") : nullptr;
            // The process functions in these tests put only "id" in the map, so a size seen here
            // was added by the list itself.
            RValue* size = found != nullptr ? found->FindText("sizeDownloaded") : nullptr;
            g_seen.push_back(Seen(event.subtype, id != nullptr ? static_cast<int>(id->real) : -1,
                                  size != nullptr ? static_cast<int>(size->real) : -1));
            // Runs after the note, so events posted from here come later in g_seen than the event
            // that caused them.
            if (g_afterNote) {
                g_afterNote();
            }
        });
        // Only these three numbers have a handler; an event with another number would leave no
        // trace in g_seen.
        for (int32_t number : {62, 70, 75}) {
            AddHandler(object, EVENT_OTHER, number, note);
        }
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        // The handler needs a live instance of object 0 to run on.
        MakeInstance(0, 0, 0);
        g_seen.clear();
        g_afterNote = nullptr;
    }
    void TearDown() override
    {
        g_afterNote = nullptr;
        // Records go before the data structures because deleting one also releases its header map.
        // Taking the head each time avoids holding a pointer to a deleted record.
        while (AsyncList_Head() != nullptr) {
            AsyncList_RemoveAndDelete(AsyncList_Head());
        }
        DS_DestroyAll();
        ObjectLists_Free();
        DispatchTest::TearDown();
    }
};

// The worker is joined before the pass, so the order of delivery is fixed by the order of posting
// and not by thread timing.
TEST_F(AsyncRequestListTest, PostedEventsArriveOnceInOrderAndTheirMapsAreDestroyed)
{
    const int32_t first = CreateDsMap(1, "id", 11.0, nullptr);
    const int32_t second = CreateDsMap(1, "id", 22.0, nullptr);
    std::thread worker([&] {
        Async_PostEvent(first, 70);
        Async_PostEvent(second, 75);
        Async_PostEvent(-1, 70);
        Async_PostEvent(CreateDsMap(1, "id", 33.0, nullptr), 59);  // below 60: nothing dispatched
    });
    worker.join();
    AsyncList_ProcessPass();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"70:11", "75:22", "70:-"}));
    EXPECT_EQ(AsyncList_Head(), nullptr);
    EXPECT_EQ(DS_GetMap(first), nullptr) << "the event's map is destroyed after the event";
    EXPECT_EQ(DS_GetMap(second), nullptr);
    // Back to -1 after the pass, so later code cannot reach a destroyed map through the slot.
    EXPECT_EQ(*Async_LoadSlot(), -1);
    g_seen.clear();
    AsyncList_ProcessPass();
    EXPECT_TRUE(g_seen.empty()) << "delivered once";
}

TEST_F(AsyncRequestListTest, ABufferPostedWithAnEventIsDeletedAfterTheEvent)
{
    const int32_t buffer = Buffer_Create(4, 1, 1);
    Async_PostEventWithBuffer(CreateDsMap(1, "id", 5.0, nullptr), buffer, 75);
    Async_PostEvent(-1, 70);
    // Posting leaves the buffer alive for the handler; the pass is what deletes it.
    ASSERT_NE(Buffer_Get(buffer), nullptr);
    AsyncList_ProcessPass();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"75:5", "70:-"}));
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    Buffer_ResetForTest();
}

TEST_F(AsyncRequestListTest, ReceivingRequestsReportProgressEveryPassUntilDone)
{
    auto* request = new HTTP_REQ_CONTEXT("http://example.invalid/a", 0, &Async_PostedEventProcess,
                                         &Async_PostedEventCleanup, nullptr, false);
    // Replaces the process function given to the constructor, before any pass has run. It builds a
    // new map at each call, since the list destroys the map after each event.
    request->process = [](HTTP_REQ_CONTEXT* r, void*, int32_t* asyncLoad) {
        *asyncLoad = CreateDsMap(1, "id", static_cast<double>(r->id), nullptr);
        return 62;
    };
    // A record without a cleanup function must still be removed normally once it is done.
    request->cleanup = nullptr;
    request->state = HTTP_REQ_RECEIVING;
    request->received = 10;
    const int id = request->id;
    AsyncList_ProcessPass();
    request->received = 30;
    AsyncList_ProcessPass();
    // The finished record sends one last event, this time without a size, and then leaves the
    // list: 62:id/10, 62:id/30, 62:id.
    request->state = HTTP_REQ_DONE;
    AsyncList_ProcessPass();
    EXPECT_EQ(g_seen, (std::vector<std::string>{Seen(62, id, 10), Seen(62, id, 30), Seen(62, id)}));
    EXPECT_EQ(AsyncList_Head(), nullptr);
}

// A record made in state 3 whose process builds a map with its id.
HTTP_REQ_CONTEXT* ReceivingRecord(int32_t received)
{
    // Constructing the record also enters it in the list; no separate call adds it.
    auto* request = new HTTP_REQ_CONTEXT("http://example.invalid/r", 0, nullptr, nullptr, nullptr, false);
    request->process = [](HTTP_REQ_CONTEXT* r, void*, int32_t* asyncLoad) {
        *asyncLoad = CreateDsMap(1, "id", static_cast<double>(r->id), nullptr);
        return 62;
    };
    // Nothing here moves the state on, so the record survives every pass and reports each time it
    // is visited. The test removes it, or TearDown does.
    request->state = HTTP_REQ_RECEIVING;
    request->received = received;
    return request;
}

// The second event is posted while the pass is still delivering the first, and one call to
// AsyncList_ProcessPass delivers both.
TEST_F(AsyncRequestListTest, AnEventPostedFromAHandlerArrivesInTheSamePass)
{
    g_afterNote = [] {
        g_afterNote = nullptr;
        Async_PostEvent(CreateDsMap(1, "id", 2.0, nullptr), 75);
    };
    Async_PostEvent(CreateDsMap(1, "id", 1.0, nullptr), 70);
    AsyncList_ProcessPass();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"70:1", "75:2"}));
    EXPECT_EQ(AsyncList_Head(), nullptr);
}

TEST_F(AsyncRequestListTest, ARecordAheadOfTwoDeliveriesReportsProgressThreeTimes)
{
    Async_PostEvent(-1, 70);
    Async_PostEvent(-1, 75);
    HTTP_REQ_CONTEXT* receiving = ReceivingRecord(7);  // pushed at the head, ahead of both
    const int id = receiving->id;
    AsyncList_ProcessPass();
    // Fits a walk that returns to the head after each delivery: the record reports, 70 is
    // delivered, it reports again, 75 is delivered, and it reports a last time before the walk
    // reaches the end. Two deliveries thus give three reports.
    EXPECT_EQ(g_seen, (std::vector<std::string>{Seen(62, id, 7), "70:-", Seen(62, id, 7), "75:-", Seen(62, id, 7)}));
    AsyncList_RemoveAndDelete(receiving);
}

// The id counter belongs to the process, so id 0 can be observed only in a fresh one. The exit
// code carries the verdict, and the printed id shows up in the parent's failure message.
TEST_CHILD(AsyncFirstRecordId)
{
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
    const int32_t id = request->id;
    AsyncList_RemoveAndDelete(request);
    std::printf("first id %d\n", id);
    return id == 0 ? 0 : 1;
}

TEST_F(AsyncRequestListTest, TheFirstRecordOfAProcessHasIdZeroAndIdsCountUp)
{
    const ChildResult child = TestChild_Run("AsyncFirstRecordId");
    EXPECT_EQ(child.exitCode, 0u) << child.output;
    HTTP_REQ_CONTEXT* first = Async_PostEvent(-1, 70);
    HTTP_REQ_CONTEXT* second = Async_PostEvent(-1, 70);
    // Earlier tests in this process may have used up ids, so only the differences are checked.
    EXPECT_EQ(second->id, first->id + 1);
    EXPECT_EQ(AsyncList_NextRequestId(), second->id + 1);
}

TEST_F(AsyncRequestListTest, EveryRecordHoldsOneMapSlotUntilItGoes)
{
    int32_t highest = 0;
    int32_t slots = 0;
    const int32_t before = DS_CountMaps(&highest, &slots);
    const int32_t eventMap = CreateDsMap(1, "id", 3.0, nullptr);
    Async_PostEvent(eventMap, 70);
    Async_PostEvent(-1, 75);
    HTTP_REQ_CONTEXT* receiving = ReceivingRecord(0);
    // Copied now because the record is deleted before the last check uses the id.
    const int32_t headers = receiving->headerMap;
    EXPECT_NE(DS_GetMap(headers), nullptr);
    EXPECT_EQ(DS_CountMaps(&highest, &slots), before + 4) << "three header maps and the posted one";
    AsyncList_ProcessPass();
    // What remains is the receiving record's header map. The maps its process function built
    // during the pass must be gone too, or the count would be higher.
    EXPECT_EQ(DS_CountMaps(&highest, &slots), before + 1) << "the delivered records' maps and the event's map are gone";
    AsyncList_RemoveAndDelete(receiving);
    EXPECT_EQ(DS_CountMaps(&highest, &slots), before);
    EXPECT_EQ(DS_GetMap(headers), nullptr);
}

// Deleting the buffer belongs to finishing the record and not to dispatching, so it happens even
// though no handler runs.
TEST_F(AsyncRequestListTest, ABufferPostedWithAnEventBelowSixtyIsStillDeleted)
{
    const int32_t buffer = Buffer_Create(4, 1, 1);
    Async_PostEventWithBuffer(CreateDsMap(1, "id", 5.0, nullptr), buffer, 59);
    AsyncList_ProcessPass();
    EXPECT_TRUE(g_seen.empty()) << "nothing dispatched below 60";
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    Buffer_ResetForTest();
}

TEST_F(AsyncRequestListTest, ResponseHeadersFillTheRecordsMapFirstValueFirst)
{
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
    // Mixes the line ends \r\n, \r and \n, which all separate headers. The status line and
    // "NoSeparator" add no entry, and a repeated name keeps its first value, which leaves four
    // entries.
    HttpReq_ParseResponseHeaders(request,
                                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\rX-Twice: one\nX-Twice: two\r\n"
                                 "X-Colons: a: b\r\nNoSeparator\r\nX-Empty: \r\n\r\n");
    // Null headers are accepted and leave the map as it was.
    HttpReq_ParseResponseHeaders(request, nullptr);
    const CDS_Map* map = DS_GetMap(request->headerMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 4);
    const std::pair<const char*, const char*> expected[] = {
        {"Content-Type", "text/plain"}, {"X-Twice", "one"}, {"X-Colons", "a: b"}, {"X-Empty", ""}};
    // A value is split off at the first separator only, so "X-Colons: a: b" gives "a: b".
    for (const auto& [key, value] : expected) {
        const RValue* found = map->FindText(key);
        ASSERT_NE(found, nullptr) << key;
        // An empty value may come back as a null text, which counts as "" here.
        EXPECT_STREQ(RValue_StringText(found) != nullptr ? RValue_StringText(found) : "", value) << key;
    }
    // A script destroyed the map: the headers are dropped with a message.
    DestroyDsMap(request->headerMap, true);
    ConsoleCapture errors(&ErrorConsole);
    HttpReq_ParseResponseHeaders(request, "X-Late: 1\r\n");
    EXPECT_EQ(errors.Text(), "Unable to find ResponseHeaders map\n");
    // The map is already destroyed, so the id is cleared before the record is deleted and would
    // release it again.
    request->headerMap = -1;
    AsyncList_RemoveAndDelete(request);
}

}  // namespace
