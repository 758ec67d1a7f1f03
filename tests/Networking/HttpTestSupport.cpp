// The HTTP tests' fixture: the event notes, the suite's HTTP peer and the frames that deliver results.
#include "HttpTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "Files/Builtins/FileFamily.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Harness/BuiltinRowCall.h"

// Turns the events a request causes into notes that a test can read after the event has ended. An
// instance with an HTTP handler copies the async_load map into g_httpEvents, and Pass drives the
// client by one frame, so PassUntil and the waits built on it run frames until a note or a held
// request turns up. One peer serves the whole suite. SetUp starts a test with the client shut down
// and no notes, and TearDown releases and drains the requests before it deletes records and maps.
std::vector<HttpEvent> g_httpEvents;
std::unique_ptr<HttpPeer> HttpTest::s_peer;

namespace {

// Every wait of the tests gives up after this long: far beyond what loopback traffic needs.
constexpr auto kWaitBound = std::chrono::seconds(20);
// The suite's peer lives this long at most (the whole suite runs well within it).
constexpr int kPeerLifetimeSeconds = 900;

void CopyMap(int32_t index, HttpEvent* note, bool headers)
{
    const CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) {
        return;
    }
    map->ForEach([&](const MapEntry& entry) {
        const std::string key = RValue_StringText(&entry.key);
        if (headers) {
            note->headers[key] = entry.value.Kind() == KIND_STRING ? RValue_StringText(&entry.value) : "?";
        } else if (entry.value.Kind() == KIND_STRING) {
            note->texts[key] = RValue_StringText(&entry.value) != nullptr ? RValue_StringText(&entry.value) : "";
        } else {
            note->numbers[key] = entry.value.real;
        }
    });
}

HttpEvent NoteEvent()
{
    HttpEvent note;
    CopyMap(*Async_LoadSlot(), &note, false);
    // The key is tested first because operator[] would add it with 0, and map 0 would then be
    // copied as the headers.
    if (note.numbers.count("response_headers") != 0) {
        CopyMap(static_cast<int32_t>(note.numbers["response_headers"]), &note, true);
    }
    return note;
}

}  // namespace

double HttpEvent::Number(const char* key) const
{
    const auto found = numbers.find(key);
    // Far from the -1, 0 and 1 that the tests expect as a status, so a missing key cannot pass for
    // one.
    return found != numbers.end() ? found->second : -12345.0;
}

std::string HttpEvent::Text(const char* key) const
{
    const auto found = texts.find(key);
    return found != texts.end() ? found->second : std::string("<none>");
}

void HttpTest::SetUpTestSuite()
{
    s_peer = std::make_unique<HttpPeer>("http", HttpPeer::Channel::Plain, kPeerLifetimeSeconds);
    // A failed start is only printed here. The port check in SetUp then fails each test with the
    // peer's log.
    if (!s_peer->Start()) {
        std::fprintf(stderr, "the HTTP peer did not start: %s\n", s_peer->host().Log().c_str());
    }
}

void HttpTest::TearDownTestSuite()
{
    s_peer.reset();
}

void HttpTest::SetUp()
{
    DispatchTest::SetUp();
    ASSERT_GT(s_peer->port(), 0) << s_peer->host().Log();
    int32_t index = -1;
    // The built-ins outlive a single test, so they are registered only if the table does not have
    // them yet.
    if (!Function_Find("http_get", &index)) {
        File_RegisterBuiltins();
    }
    HttpClient_Shutdown();
    Run_SetCurrentRoom(m_room);
    CObject* object = AddObject(0, "obj_http");
    const int32_t note = AddAction([](CInstance*, CInstance*) { g_httpEvents.push_back(NoteEvent()); });
    AddHandler(object, EVENT_OTHER, EVENT_OTHER_HTTP, note);
    Object_LinkAll();
    ObjectLists_Init();
    MakeInstance(0, 0, 0);
    g_httpEvents.clear();
}

void HttpTest::TearDown()
{
    // Every request still running or waiting ends before its record goes.
    HttpClient_FailStartsForTest(HttpStartFailure::None);
    // Requests still held by the peer would otherwise keep their threads until the wait below
    // gives up.
    Release("all");
    EXPECT_TRUE(PassUntil([] {
        // The lock covers both reads, so the count and the list belong to the same moment.
        std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
        return HttpClient_RunningCount() == 0 && AsyncList_Head() == nullptr;
    })) << "requests still listed at the end of the test";
    HttpClient_Shutdown();
    // Finds records only when the wait above gave up.
    while (AsyncList_Head() != nullptr) {
        AsyncList_RemoveAndDelete(AsyncList_Head());
    }
    // Otherwise the next test's /hold/ requests would be answered at once.
    s_peer->ForgetReleaseAll();
    g_httpEvents.clear();
    DS_DestroyAll();
    ObjectLists_Free();
    DispatchTest::TearDown();
}

std::string HttpTest::Url(const std::string& path)
{
    return s_peer->Url(path);
}

double HttpTest::Call(const char* name, std::vector<RValue> args)
{
    RValue result = Builtin_CallRow(name, std::move(args));
    const double value = result.Kind() == KIND_NUMBER ? result.real : -999.0;
    RValue_Free(&result);
    return value;
}

RValue HttpTest::Num(double d)
{
    return RValue_MakeReal(d);
}

RValue HttpTest::Text(const char* text)
{
    return RowArg_Text(text);
}

void HttpTest::Pass()
{
    // The poll comes first, so a request it finds finished can be delivered in the same frame.
    LoadSave_PollHttpThreads();
    AsyncList_ProcessPass();
}

bool HttpTest::PassUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    // The condition is tested before the first frame, so a result that has already arrived costs
    // no frame, and none runs after it holds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool HttpTest::AwaitResult(int32_t id, HttpEvent* result)
{
    return PassUntil([&] {
        for (const HttpEvent& event : g_httpEvents) {
            if (event.IsResult() && event.Id() == id) {
                *result = event;
                return true;
            }
        }
        return false;
    });
}

std::vector<HttpEvent> HttpTest::EventsFor(int32_t id)
{
    std::vector<HttpEvent> events;
    for (const HttpEvent& event : g_httpEvents) {
        if (event.Id() == id) {
            events.push_back(event);
        }
    }
    return events;
}

int32_t HttpTest::StateOf(int32_t id)
{
    // Held for the whole walk, so that the list and the states do not change under it.
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    for (const HTTP_REQ_CONTEXT* request = AsyncList_Head(); request != nullptr; request = request->next) {
        if (request->id == id) {
            return request->state;
        }
    }
    return -1;
}

bool HttpTest::AwaitHeld(const std::string& key)
{
    return PassUntil([&] { return s_peer->IsHeld(key); });
}

void HttpTest::Release(const std::string& key)
{
    s_peer->Release(key);
}
