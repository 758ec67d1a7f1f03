// HTTP requests over WinINet against the python peer: text, file and buffer results with their maps, request bodies, headers and states, large and lying bodies, waiting for a free thread, failures and the client's end.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/HttpBuiltins.h"
#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Networking/HttpResponse.h"
#include "Files/Run/RunLoop.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TraversalArea.h"
#include "HttpTestSupport.h"

namespace {

// Starts HTTP requests against a local peer and checks what comes back. The usual path is that
// Call starts a request and gives its id, ResultOf runs frames until the handler has noted a
// result for that id in g_httpEvents, and the test reads the copied maps. Requests to /hold/ paths
// keep the client's threads busy until Release lets them go. The tests of lying lengths hand
// NoteDelivery to the client instead and read the record's fields from g_delivered, which must be
// reset before a new request.
class HttpRequestTest : public HttpTest {
protected:
    // The result of a started request (the test fails when it never arrives).
    HttpEvent ResultOf(double id)
    {
        HttpEvent result;
        EXPECT_GE(id, 0.0);
        EXPECT_TRUE(AwaitResult(static_cast<int32_t>(id), &result)) << "no result for request " << id;
        return result;
    }
    static double Get(const std::string& path) { return Call("http_get", {Text(Url(path).c_str())}); }
    static int32_t EmptyBuffer() { return Buffer_Create(0, buffer_grow, 1); }
    static RValue BufferRef(int32_t index)
    {
        RValue value = RValue_MakeUndefined();
        RValue_SetRef(&value, kRefBuffer, index);
        return value;
    }
    // A map of the header pairs; its index.
    static int32_t HeaderMap(std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        const int32_t map = CreateDsMap(0);
        for (const auto& [key, value] : pairs) {
            DsMapAddString(map, key, value);
        }
        return map;
    }
};

TEST_F(HttpRequestTest, AGetGivesTheBodyAsTextWithItsMap)
{
    const double id = Get("/echo?x=1");
    const HttpEvent result = ResultOf(id);
    EXPECT_EQ(result.Number("id"), id);
    EXPECT_EQ(result.Text("url"), Url("/echo?x=1"));
    EXPECT_EQ(result.Number("http_status"), 200.0);
    EXPECT_EQ(result.Number("status"), 0.0);
    const std::string body = result.Text("result");
    // The peer echoes the request as lines of text, so one search over two adjacent lines checks
    // the method and that the query string reached the peer with the path.
    EXPECT_NE(body.find("method=GET\npath=/echo?x=1\n"), std::string::npos) << body;
    EXPECT_NE(body.find("header:User-Agent: Tandrel HTTP"), std::string::npos) << body;
    // The response headers' map: every header once, the first of a repeated name.
    EXPECT_EQ(result.headers.at("X-Test"), "yes");
    EXPECT_EQ(result.headers.at("X-Twice"), "first");
    EXPECT_EQ(result.headers.at("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(result.headers.count("HTTP/1.0 200 OK"), 0u) << "the status line is no header";
    // The note still has the map's index, but the lookup finds nothing any more. The header checks
    // above work because the handler copied the entries while the event ran.
    EXPECT_EQ(DS_GetMap(static_cast<int32_t>(result.Number("response_headers"))), nullptr)
        << "the header map goes with its request";
}

TEST_F(HttpRequestTest, AFileResultWritesTheWholeBodyIntoTheSaveArea)
{
    ScratchFileArea area;
    const double id = Call("http_get_file", {Text(Url("/bytes/70000").c_str()), Text("downloads/sub/got.txt")});
    const HttpEvent result = ResultOf(id);
    EXPECT_EQ(result.Number("status"), 0.0);
    EXPECT_EQ(result.Number("http_status"), 200.0);
    char path[LOADSAVE_PATH_BUFFER];
    ASSERT_EQ(LoadSave_GetSaveFileName(path, sizeof path, "downloads/sub/got.txt"), 0);
    EXPECT_EQ(result.Text("result"), path);
    EXPECT_TRUE(ScratchFolder::ReadFile(path) == HttpPeer::Pattern(70000)) << "the missing folders were made";

    // A body cut short leaves the old file as it was.
    const HttpEvent cut = ResultOf(Call("http_get_file", {Text(Url("/short/5000/100").c_str()), Text("downloads/sub/got.txt")}));
    // The peer announced 5000 bytes and sent 100. The old content of 70000 bytes must survive, so
    // the partial body may not be written over the file.
    EXPECT_EQ(cut.Number("status"), -1.0);
    EXPECT_TRUE(ScratchFolder::ReadFile(path) == HttpPeer::Pattern(70000));
    // A name the save area refuses starts nothing.
    EXPECT_EQ(Call("http_get_file", {Text(Url("/bytes/10").c_str()), Text("")}), -1.0);
}

// A download driven with every way out of the save area, with the save folder missing and present:
// refused names start nothing, the others land in the save area.
TEST_F(HttpRequestTest, FileDownloadsStayInTheSaveArea)
{
    ConsoleCapture errors(&ErrorConsole);
    TraversalProbe_Run({"http_get_file", ".txt", "", false, [this](TraversalArea&, const std::string& name) {
                            // A refused name gives -1 at once and there is no request to wait for.
                            // A good id only says that the download started, so the probe gets its
                            // answer after the result event, when the status tells whether a file
                            // was written.
                            const double id = Call("http_get_file", {Text(Url("/bytes/10").c_str()), Text(name.c_str())});
                            if (id < 0) return ProbeResult::Nothing;
                            return ResultOf(id).Number("status") == 0.0 ? ProbeResult::Wrote : ProbeResult::Nothing;
                        }});
}

TEST_F(HttpRequestTest, AnEmptyBufferReceivesTheBodyAtItsPosition)
{
    const int32_t buffer = Buffer_Create(4, buffer_grow, 1);
    Buffer_Get(buffer)->position = 4;  // nothing used yet: the download goes in at the position
    const double id = Call("http_request", {Text(Url("/bytes/50000").c_str()), Text("GET"), Num(-1), BufferRef(buffer)});
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 1) << "the buffer is in use until the result has run";
    const HttpEvent result = ResultOf(id);
    EXPECT_EQ(result.Number("status"), 0.0);
    // For a buffer the result is the end offset of the data, 4 + 50000 = 50004, while the two
    // lengths below count the body alone.
    EXPECT_EQ(result.Number("result"), 50004.0);
    EXPECT_EQ(result.Number("contentLength"), 50000.0);
    EXPECT_EQ(result.Number("sizeDownloaded"), 50000.0);
    // The buffer is looked up again and its data pointer read only now, because growing from 4
    // bytes to 50004 can move the storage.
    const IBuffer* filled = Buffer_Get(buffer);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->refCount, 0);
    EXPECT_EQ(filled->position, 50004u);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(filled->data) + 4, 50000) == HttpPeer::Pattern(50000));
    Buffer_Delete(buffer);
}

}  // namespace

namespace {

TEST_F(HttpRequestTest, BodiesGoOutWithTheirMethodsAndHeaders)
{
    const int32_t buffer = Buffer_Create(16, buffer_grow, 1);
    Buffer_WriteBytesByIndex(buffer, reinterpret_cast<const uint8_t*>("bytes\0of it"), 11);
    struct Case {
        const char* name;
        std::function<double()> start;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"post_string", [&] { return Call("http_post_string", {Text(Url("/echo").c_str()), Text("a=1&b=2")}); },
         {"method=POST\n", "header:Content-Type: application/x-www-form-urlencoded\n", "body-length=7\nbody=a=1&b=2"}},
        {"text body",
         [&] {
             return Call("http_request", {Text(Url("/echo").c_str()), Text("PUT"), Num(HeaderMap({{"X-Mine", "1"}})),
                                          Text("put text")});
         },
         {"method=PUT\n", "header:X-Mine: 1\n", "body-length=8\nbody=put text"}},
        // The buffer's used bytes go out whole, the zero inside them too.
        {"buffer body",
         [&] {
             // The echo comes back as C text and is cut at the zero, so only body=bytes can be
             // seen. The line body-length=11 is what shows that the rest was sent.
             return Call("http_request", {Text(Url("/echo").c_str()), Text("POST"), Num(-1), BufferRef(buffer)});
         },
         {"method=POST\n", "body-length=11\nbody=bytes"}},
        {"no body", [&] { return Call("http_request", {Text(Url("/echo").c_str()), Text("DELETE"), Num(-1), Num(-1)}); },
         {"method=DELETE\n", "body-length=0\n"}},
    };
    for (const Case& c : cases) {
        const HttpEvent result = ResultOf(c.start());
        EXPECT_EQ(result.Number("status"), 0.0) << c.name;
        const std::string echoed = result.Text("result");
        for (const std::string& part : c.seen) {
            EXPECT_NE(echoed.find(part), std::string::npos) << c.name << ": " << part << " in\n" << echoed;
        }
    }
    Buffer_Delete(buffer);
}

TEST_F(HttpRequestTest, HeaderMapsSendOnlyLengthsTheBodyHasAndNoExtraLines)
{
    const int32_t buffer = Buffer_Create(16, buffer_grow, 1);
    // Ten of the sixteen bytes are used, so 10 is the largest length a header may claim for this
    // body.
    Buffer_WriteBytesByIndex(buffer, reinterpret_cast<const uint8_t*>("0123456789"), 10);
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        std::vector<std::string> seen;
        std::vector<std::string> unseen;
        bool warned;
    };
    // What must not be sent is looked for with its header's text: the Host line carries the
    // system-chosen port, whose digits a bare number could match.
    const Case cases[] = {
        {"larger length", "Content-Length", "50", {"header:Content-Length: 10\n", "body-length=10\nbody=0123456789"}, {}, false},
        {"smaller length", "Content-Length", "4", {"header:Content-Length: 4\n", "body-length=4\nbody=0123"}, {}, false},
        {"negative length", "Content-Length", "-3", {"body-length=10\nbody=0123456789"}, {"-3"}, false},
        {"lower-case length", "content-length", "99", {"body-length=10\n"}, {"length: 99"}, false},
        {"line break", "X-Split", "a\r\nX-Injected: 1", {"body-length=10\n"}, {"X-Injected", "X-Split"}, true},
        {"cookie", "Cookie", "flavour=oat", {"header:Cookie: flavour=oat\n"}, {}, false},
    };
    // A claimed 50 for ten bytes goes out as 10, and a claimed 4 is kept and cuts the body to
    // 0123. A value of -3 is ignored, and the lower-case name goes through the same check, so its
    // 99 is not sent either. The header with the line break is dropped with its name, so neither
    // X-Split nor X-Injected reaches the peer.
    for (const Case& c : cases) {
        ConsoleCapture errors(&ErrorConsole);
        // The second pair goes along in every case and shows that refusing one header does not
        // lose the others.
        const int32_t map = HeaderMap({{c.key, c.value}, {"X-Also", "kept"}});
        const HttpEvent result =
            ResultOf(Call("http_request", {Text(Url("/echo").c_str()), Text("POST"), Num(map), BufferRef(buffer)}));
        const std::string echoed = result.Text("result");
        EXPECT_NE(echoed.find("header:X-Also: kept\n"), std::string::npos) << c.name;
        for (const std::string& part : c.seen) {
            EXPECT_NE(echoed.find(part), std::string::npos) << c.name << ": " << part << " in\n" << echoed;
        }
        for (const std::string& part : c.unseen) {
            EXPECT_EQ(echoed.find(part), std::string::npos) << c.name << ": " << part << " in\n" << echoed;
        }
        EXPECT_EQ(errors.Contains("left out"), c.warned) << c.name;
        DestroyDsMap(map, true);
    }
    Buffer_Delete(buffer);
}

TEST_F(HttpRequestTest, TheHeaderTextTracksTheLengthAndTheCookieSwitch)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> pairs;
        int64_t body;
        int64_t length;
        bool noCookies;
    };
    // With ten bytes of body, 7 and 0 are accepted as they are, 11 is more than there is and gives
    // 10, and 7x is not a plain number and gives 10 as well. The cookie name is matched in
    // capitals too.
    const Case cases[] = {
        {{}, 10, 10, false},
        {{{"Content-Length", "7"}}, 10, 7, false},
        {{{"Content-Length", "0"}}, 10, 0, false},
        {{{"Content-Length", "11"}}, 10, 10, false},
        {{{"Content-Length", "7x"}}, 10, 10, false},
        {{{"COOKIE", "a=b"}}, 0, 0, true},
    };
    for (const Case& c : cases) {
        const int32_t map = CreateDsMap(0);
        for (const auto& [key, value] : c.pairs) {
            DsMapAddString(map, key, value);
        }
        // The length goes in and out: it starts as the body's size and the call may lower it to
        // what the header claims.
        int64_t length = c.body;
        bool noCookies = false;
        const std::string text = Http_BuildHeaderString(map, &length, &noCookies);
        EXPECT_EQ(length, c.length) << text;
        EXPECT_EQ(noCookies, c.noCookies) << text;
        // The empty test has to come first, since pairs[0] of an empty vector is undefined. The
        // line is written from the accepted length and not from the map's text, so 11 becomes
        // Content-Length: 10.
        if (!c.pairs.empty() && std::string(c.pairs[0].first) == "Content-Length") {
            EXPECT_EQ(text, "Content-Length: " + std::to_string(c.length) + "\r\n");
        }
        DestroyDsMap(map, true);
    }
    int64_t length = 5;
    bool noCookies = false;
    EXPECT_EQ(Http_BuildHeaderString(-1, &length, &noCookies), "") << "no map, no headers";
}

TEST_F(HttpRequestTest, RequestsReportTheirStateUntilTheResponseArrives)
{
    struct Case {
        const char* key;
        std::function<double(const std::string&)> start;
        int32_t held;
    };
    // The state depends on the built-in as well as the method. A post through http_post_string
    // shows HTTP_REQ_GET_SENT like the gets, while a POST through http_request has
    // HTTP_REQ_POST_SENT. HEAD and PUT are still at HTTP_REQ_CREATED while the peer holds them.
    const Case cases[] = {
        {"s-get", [](const std::string& url) { return Call("http_get", {Text(url.c_str())}); }, HTTP_REQ_GET_SENT},
        {"s-post", [](const std::string& url) { return Call("http_post_string", {Text(url.c_str()), Text("x")}); },
         HTTP_REQ_GET_SENT},
        {"s-rget", [](const std::string& url) { return Call("http_request", {Text(url.c_str()), Text("GET"), Num(-1), Num(-1)}); },
         HTTP_REQ_GET_SENT},
        {"s-rpost",
         [](const std::string& url) { return Call("http_request", {Text(url.c_str()), Text("POST"), Num(-1), Text("x")}); },
         HTTP_REQ_POST_SENT},
        {"s-head", [](const std::string& url) { return Call("http_request", {Text(url.c_str()), Text("HEAD"), Num(-1), Num(-1)}); },
         HTTP_REQ_CREATED},
        {"s-put", [](const std::string& url) { return Call("http_request", {Text(url.c_str()), Text("PUT"), Num(-1), Text("x")}); },
         HTTP_REQ_CREATED},
    };
    for (const Case& c : cases) {
        const double id = c.start(Url(std::string("/hold/") + c.key));
        // Only when the peer holds the request is its state settled. Read earlier, it could still
        // be that of a request on its way out.
        ASSERT_TRUE(AwaitHeld(c.key)) << c.key;
        EXPECT_EQ(StateOf(static_cast<int32_t>(id)), c.held) << c.key;
        Release(c.key);
        const HttpEvent result = ResultOf(id);
        EXPECT_EQ(result.Number("status"), 0.0) << c.key;
        // The answer to a HEAD has no body, so its text is empty. The PUT is held in the same
        // state, which is why the key is compared too.
        EXPECT_EQ(result.Text("result"), std::string(c.held == HTTP_REQ_CREATED && std::string(c.key) == "s-head"
                                                         ? ""
                                                         : std::string("released ") + c.key))
            << c.key;
    }
}

TEST_F(HttpRequestTest, ANinthRequestWaitsAndTheOldestWaitingStartsFirst)
{
    std::vector<double> held;
    // Takes every thread. Each request has its own key, so one of them can be let go while the
    // others stay held.
    for (int i = 0; i < kHttpMaxThreads; ++i) {
        const std::string key = "nine" + std::to_string(i);
        held.push_back(Call("http_get", {Text(Url("/hold/" + key).c_str())}));
    }
    const double ninth = Call("http_get", {Text(Url("/echo?n=9").c_str())});
    const double tenth = Call("http_post_string", {Text(Url("/echo?n=10").c_str()), Text("ten")});
    EXPECT_EQ(HttpClient_RunningCount(), kHttpMaxThreads);
    EXPECT_EQ(StateOf(static_cast<int32_t>(ninth)), HTTP_REQ_WAITING_GET);
    EXPECT_EQ(StateOf(static_cast<int32_t>(tenth)), HTTP_REQ_WAITING_POST);
    EXPECT_TRUE(HttpClient_IsWaiting(static_cast<int32_t>(ninth)));
    EXPECT_FALSE(HttpClient_IsWaiting(static_cast<int32_t>(held[0]))) << "a running request does not wait";
    for (int i = 0; i < kHttpMaxThreads; ++i) {
        ASSERT_TRUE(AwaitHeld("nine" + std::to_string(i)));
    }
    // One request ends: the poll that reaps it starts the oldest waiting one at once.
    Release("nine3");
    HttpEvent first;
    ASSERT_TRUE(AwaitResult(static_cast<int32_t>(held[3]), &first));
    EXPECT_NE(StateOf(static_cast<int32_t>(ninth)), HTTP_REQ_WAITING_GET);
    EXPECT_FALSE(HttpClient_IsWaiting(static_cast<int32_t>(ninth))) << "the ninth started";
    // AwaitResult returns straight after the frame that delivered nine3. No further poll has run
    // that could reap the ninth and hand its thread to the tenth, so the tenth must still wait.
    EXPECT_EQ(StateOf(static_cast<int32_t>(tenth)), HTTP_REQ_WAITING_POST);
    Release("all");
    EXPECT_NE(ResultOf(tenth).Text("result").find("body=ten"), std::string::npos);
    EXPECT_EQ(ResultOf(ninth).Number("status"), 0.0);
    EXPECT_FALSE(HttpClient_IsWaiting(static_cast<int32_t>(tenth))) << "a delivered request is no longer listed";
}

TEST_F(HttpRequestTest, AFailedStartLeavesTheNextWaitingRequestToStart)
{
    for (int i = 0; i < kHttpMaxThreads; ++i) {
        Call("http_get", {Text(Url("/hold/fail" + std::to_string(i)).c_str())});
    }
    const double older = Call("http_get", {Text(Url("/echo?older").c_str())});
    const double newer = Call("http_get", {Text(Url("/echo?newer").c_str())});
    ASSERT_EQ(StateOf(static_cast<int32_t>(newer)), HTTP_REQ_WAITING_GET);
    // Armed for one start, and only after the threads are full. Set earlier, it would hit one of
    // the requests that fill them; here it hits the older waiting one when fail0 gives up its
    // thread.
    HttpClient_FailStartsForTest(HttpStartFailure::Thread, 1);
    Release("fail0");
    EXPECT_EQ(ResultOf(older).Number("status"), -1.0) << "the oldest waiting request could not start";
    EXPECT_EQ(ResultOf(newer).Number("status"), 0.0) << "the next one started in its place";
}

}  // namespace

namespace {

// What a request record looked like when the list delivered it (process callbacks of the tests).
struct Delivered {
    int32_t capacity = -1;
    bool complete = false;
    // The value -1 means that nothing has been delivered. The waits test for 0 or more, so a body
    // of no bytes counts as delivered.
    int32_t received = -1;
};
Delivered g_delivered;

// Runs as the request's process callback while PassUntil drives the frames. It copies the fields
// by value, because the record leaves the list once it is delivered.
int32_t NoteDelivery(HTTP_REQ_CONTEXT* request, void*, int32_t*)
{
    g_delivered = Delivered{request->capacity, request->complete, request->received};
    return -1;
}

TEST_F(HttpRequestTest, LargeBodiesArriveWholeWithOrWithoutALength)
{
    struct Case {
        const char* path;
        size_t size;
    };
    const Case cases[] = {
        {"/bytes/300000", 300000},     // announced: one buffer of that size
        {"/nolength/300000", 300000},  // the 128 KiB buffer grows by half as often as needed
        {"/slow/60000/6", 60000},      // six pieces with pauses: progress on the way
    };
    for (const Case& c : cases) {
        // Clearing here leaves only the last case's events in the list after the loop. The
        // progress check at the end relies on this, so the slow body has to stay the last case.
        g_httpEvents.clear();
        const double id = Get(c.path);
        const HttpEvent result = ResultOf(id);
        EXPECT_EQ(result.Number("status"), 0.0) << c.path;
        EXPECT_EQ(result.Text("result").size(), c.size) << c.path;
        EXPECT_TRUE(result.Text("result") == HttpPeer::Pattern(c.size)) << c.path;
        for (const HttpEvent& progress : EventsFor(static_cast<int32_t>(id))) {
            // Progress reports have status 1 and may not claim more bytes than the body has. How
            // many come depends on timing, so their number is not checked.
            if (!progress.IsResult()) {
                EXPECT_EQ(progress.Number("status"), 1.0) << c.path;
                EXPECT_LE(progress.Number("sizeDownloaded"), c.size) << c.path;
                EXPECT_EQ(progress.Text("url"), Url(c.path)) << c.path;
            }
        }
    }
    // The slow body reported its progress with the announced length before it was whole.
    bool reported = false;
    for (const HttpEvent& event : g_httpEvents) {
        reported |= !event.IsResult() && event.Number("contentLength") == 60000.0 &&
                    event.Number("sizeDownloaded") < 60000.0;
    }
    EXPECT_TRUE(reported);
}

TEST_F(HttpRequestTest, LengthsThatLieAreNotBelieved)
{
    struct Case {
        const char* path;
        bool complete;
        int32_t received;
    };
    const Case cases[] = {
        {"/short/5000/100", false, 100},        // the connection ends before the announced length
        {"/long/100/5000", true, 100},          // the announced length ends the body
        {"/short/4000000000/10", false, 10},    // a huge announcement reserves no more than a bounded buffer
        {"/bytes/0", true, 0},
    };
    for (const Case& c : cases) {
        // Without the reset the previous case's count would end the wait at once.
        g_delivered = Delivered{};
        LoadSave_HttpGet(Url(c.path).c_str(), &NoteDelivery, nullptr, nullptr, Http_GetConnectTimeout());
        ASSERT_TRUE(PassUntil([] { return g_delivered.received >= 0; })) << c.path;
        EXPECT_EQ(g_delivered.complete, c.complete) << c.path;
        EXPECT_EQ(g_delivered.received, c.received) << c.path;
        // The bound is 128 * 1048576 = 134217728 bytes. An announcement of 4000000000 is far above
        // it and does not even fit an int32_t.
        EXPECT_LE(g_delivered.capacity, 128 << 20) << c.path << ": reserved more than any real body here needs";
    }
    // A "HEAD" answer announces the length of a body it never sends: no room is reserved for it.
    g_delivered = Delivered{};
    LoadSave_HttpRequest(Url("/bytes/400000").c_str(), "HEAD", "", nullptr, &NoteDelivery, nullptr, nullptr,
                         Http_GetConnectTimeout(), 0, false);
    ASSERT_TRUE(PassUntil([] { return g_delivered.received >= 0; }));
    EXPECT_TRUE(g_delivered.complete);
    EXPECT_EQ(g_delivered.received, 0);
    EXPECT_LT(g_delivered.capacity, 400000);
}

TEST_F(HttpRequestTest, ABodyPastTheLimitFails)
{
    const int64_t previous = HttpReq_SetBodyLimitForTest(100000);
    ConsoleCapture errors(&ErrorConsole);
    // No length is announced, so the limit can only act on the bytes as they arrive: 300000 passes
    // 100000, while 90000 stays below and must still succeed after the failure.
    const HttpEvent over = ResultOf(Get("/nolength/300000"));
    const HttpEvent under = ResultOf(Get("/nolength/90000"));
    // The limit would outlast this test, so it goes back before the checks. ResultOf uses EXPECT
    // and does not leave the test early when a result is missing.
    HttpReq_SetBodyLimitForTest(previous);
    EXPECT_EQ(over.Number("status"), -1.0);
    EXPECT_TRUE(errors.Contains("HttpError:InternetReadFile: response body larger than 100000 bytes"));
    EXPECT_EQ(under.Number("status"), 0.0);
    EXPECT_EQ(under.Text("result").size(), 90000u);
}

}  // namespace
