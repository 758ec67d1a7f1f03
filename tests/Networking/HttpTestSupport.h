// Shared set-up of the HTTP tests: an instance that notes every HTTP event (maps and response headers key by key), the python HTTP peer, the http_ built-ins called by name, and frames run until a request's result arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/FileAreaTest.h"
#include "Harness/HttpPeer.h"

// One event 62 as the handler saw async_load, with the response headers' map copied while it ran.
struct HttpEvent {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> headers;

    double Number(const char* key) const;
    std::string Text(const char* key) const;
    // Results carry "http_status"; progress reports do not.
    bool IsResult() const { return numbers.count("http_status") != 0; }
    int32_t Id() const { return static_cast<int32_t>(Number("id")); }
};

// A scratch bundle and save area for one test's files.
struct ScratchFileArea {
    ScratchFolder bundle{"httpbundle"};
    ScratchFolder save{"httpsave"};
    std::wstring previous = FileArea_Enter(bundle, save);
    ~ScratchFileArea() { FileArea_Leave(previous); }
};

// The events delivered since the fixture's set-up.
extern std::vector<HttpEvent> g_httpEvents;

// The fixture: the file family registered, an instance with an HTTP event that notes async_load,
// one plain HTTP peer for the whole suite, and the client started afresh for each test (its root
// handle closed, the timeout and the scripts-use-HTTP flag back at their start).
class HttpTest : public DispatchTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // http://127.0.0.1:<the peer's port><path>.
    static std::string Url(const std::string& path);
    // Calls the built-in; the result as a number (texts give -999).
    static double Call(const char* name, std::vector<RValue> args);
    static RValue Num(double d);
    static RValue Text(const char* text);
    // One frame's HTTP poll and asynchronous pass.
    static void Pass();
    // Runs frames until the condition holds (true) or a generous bound has passed (false).
    static bool PassUntil(const std::function<bool()>& condition);
    // Runs frames until the request's result has arrived: false when none came.
    static bool AwaitResult(int32_t id, HttpEvent* result);
    // The events for the request's id: its progress reports, then its result.
    static std::vector<HttpEvent> EventsFor(int32_t id);
    // The state of the listed request with that id (-1 when it is not listed).
    static int32_t StateOf(int32_t id);
    // Runs frames until the peer holds a /hold/<key> request: false when none came.
    static bool AwaitHeld(const std::string& key);
    // Lets the peer's /hold/<key> requests answer ("all" lets every held request answer until the
    // test ends).
    static void Release(const std::string& key);

    static std::unique_ptr<HttpPeer> s_peer;
};
