// The asynchronous request list: posted events delivered once in order (also from another thread), progress events in state 3, the event's map destroyed afterwards, results below 60 dispatching nothing.
#include "Files/Networking/AsyncRequestList.h"

#include <gtest/gtest.h>

#include <cstdio>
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
#include "Harness/DispatchTestSupport.h"

namespace {

constexpr int32_t kInternalObject = 4;

// What each dispatched event saw in async_load: "number:id" ("number:-" without a map).
std::vector<std::string> g_seen;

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
        const int32_t note = AddAction([](CInstance*, CInstance*) {
            const int32_t map = *Async_LoadSlot();
            const CurrentEvent event = Event_GetCurrent();
            CDS_Map* found = DS_GetMap(map);
            RValue* id = found != nullptr ? found->FindText("id") : nullptr;
            RValue* size = found != nullptr ? found->FindText("sizeDownloaded") : nullptr;
            g_seen.push_back(Seen(event.subtype, id != nullptr ? static_cast<int>(id->real) : -1,
                                  size != nullptr ? static_cast<int>(size->real) : -1));
        });
        for (int32_t number : {62, 70, 75}) {
            AddHandler(object, EVENT_OTHER, number, note);
        }
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        MakeInstance(0, 0, 0);
        g_seen.clear();
    }
    void TearDown() override
    {
        while (AsyncList_Head() != nullptr) {
            AsyncList_RemoveAndDelete(AsyncList_Head());
        }
        DS_DestroyAll();
        ObjectLists_Free();
        DispatchTest::TearDown();
    }
};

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
    request->process = [](HTTP_REQ_CONTEXT* r, void*, int32_t* asyncLoad) {
        *asyncLoad = CreateDsMap(1, "id", static_cast<double>(r->id), nullptr);
        return 62;
    };
    request->cleanup = nullptr;
    request->state = HTTP_REQ_RECEIVING;
    request->received = 10;
    const int id = request->id;
    AsyncList_ProcessPass();
    request->received = 30;
    AsyncList_ProcessPass();
    request->state = HTTP_REQ_DONE;
    AsyncList_ProcessPass();
    EXPECT_EQ(g_seen, (std::vector<std::string>{Seen(62, id, 10), Seen(62, id, 30), Seen(62, id)}));
    EXPECT_EQ(AsyncList_Head(), nullptr);
}

}  // namespace
