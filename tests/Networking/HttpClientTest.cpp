// The HTTP client around the requests: URLs and the secure channel, the connect timeout, the live wallpaper, refused certificates and closed ports with their error lines, requests that cannot start, starts from another thread, and the end of a run.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT_WIN32.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Networking/HttpUrl.h"
#include "Files/Run/RunLoop.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "HttpTestSupport.h"

namespace {

class HttpClientTest : public HttpTest {
protected:
    HttpEvent ResultOf(double id)
    {
        HttpEvent result;
        EXPECT_GE(id, 0.0);
        EXPECT_TRUE(AwaitResult(static_cast<int32_t>(id), &result)) << "no result for request " << id;
        return result;
    }
};

// A port nothing listens on: one the system gave a socket that is closed again.
int32_t ClosedPort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

TEST_F(HttpClientTest, UrlsCrackIntoHostPortPathAndTheSecureChannel)
{
    struct Case {
        const char* url;
        const char* host;
        uint16_t port;
        const char* path;
        bool secure;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/a/b?x=1&y=2", "127.0.0.1", 8080, "/a/b?x=1&y=2", false},
        {"http://127.0.0.1/", "127.0.0.1", 80, "/", false},
        {"https://127.0.0.1:8443/s", "127.0.0.1", 8443, "/s", true},  // the scheme asks for it
        {"http://127.0.0.1:443/p", "127.0.0.1", 443, "/p", true},     // so does the port
        {"https://127.0.0.1/", "127.0.0.1", 443, "/", true},
        {"http://[::1]:8080/six", "::1", 8080, "/six", false},
    };
    for (const Case& c : cases) {
        HttpUrlParts parts;
        HttpReq_CrackUrl(c.url, &parts);
        ASSERT_NE(parts.host, nullptr) << c.url;
        // An IPv6 host may keep its brackets; it is never cut at its colons.
        EXPECT_NE(std::string(parts.host).find(c.host), std::string::npos) << c.url << ": " << parts.host;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_STREQ(parts.path, c.path) << c.url;
        EXPECT_EQ((HttpReq_RequestFlags(parts) & INTERNET_FLAG_SECURE) != 0, c.secure) << c.url;
        EXPECT_NE(HttpReq_RequestFlags(parts) & INTERNET_FLAG_RELOAD, 0u) << c.url;
        EXPECT_NE(HttpReq_RequestFlags(parts) & INTERNET_FLAG_NO_CACHE_WRITE, 0u) << c.url;
        HttpUrlParts_Free(&parts);
    }
    HttpUrlParts parts;
    HttpReq_CrackUrl("http://user:secret@127.0.0.1:81/", &parts);
    EXPECT_STREQ(parts.userName, "user");
    EXPECT_STREQ(parts.password, "secret");
    HttpUrlParts_Free(&parts);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsUrlsStartRequests)
{
    ScratchFileArea area;
    const std::string port = std::to_string(s_peer->port());
    struct Case {
        std::string url;
        bool starts;
    };
    const Case cases[] = {
        {"ftp://127.0.0.1:" + port + "/echo", false},
        {"HTTP://127.0.0.1:" + port + "/echo", false},
        {"Https://127.0.0.1:" + port + "/echo", false},
        {" http://127.0.0.1:" + port + "/echo", false},
        {"", false},
        {"http://127.0.0.1:" + port + "/echo", true},
    };
    for (const Case& c : cases) {
        for (const char* name : {"http_get", "http_post_string", "http_get_file", "http_request"}) {
            const double id = Call(name, {Text(c.url.c_str()), Text("GET"), Num(-1), Text("")});
            if (!c.starts) {
                EXPECT_EQ(id, -1.0) << name << " " << c.url;
                EXPECT_EQ(AsyncList_Head(), nullptr) << name << " " << c.url << " started a request";
            } else {
                EXPECT_EQ(ResultOf(id).Number("http_status"), 200.0) << name;
            }
        }
    }
    // A number is no URL either.
    EXPECT_EQ(Call("http_get", {Num(80)}), -1.0);
}

TEST_F(HttpClientTest, TheConnectTimeoutIsClampedAndHandedToNewRequests)
{
    const std::pair<double, double> cases[] = {{0, 1}, {-5, 1}, {10000000, 600000}, {2500, 2500}};
    for (const auto& [set, stored] : cases) {
        Call("http_set_connect_timeout", {Num(set)});
        EXPECT_EQ(Call("http_get_connect_timeout", {}), stored) << set;
    }
    const double id = Call("http_get", {Text(Url("/echo").c_str())});
    {
        std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
        for (HTTP_REQ_CONTEXT* request = AsyncList_Head(); request != nullptr; request = request->next) {
            if (request->id == static_cast<int32_t>(id)) {
                EXPECT_EQ(static_cast<HTTP_REQ_CONTEXT_WIN32*>(request)->connectTimeout, 2500);
            }
        }
    }
    ResultOf(id);
    HttpClient_Shutdown();
    EXPECT_EQ(Http_GetConnectTimeout(), kHttpConnectTimeoutStart) << "a new run starts again at 60000";
    EXPECT_EQ(Call("http_get_request_crossorigin", {}), -999.0) << "a text";
}

TEST_F(HttpClientTest, ALiveWallpaperRefusesEveryHttpBuiltin)
{
    const char* const names[] = {
        "http_get", "http_get_file", "http_post_string", "http_request", "http_set_connect_timeout",
        "http_get_connect_timeout", "http_get_request_crossorigin", "http_set_request_crossorigin",
    };
    Run_GetLoopConfig().wallpaperMode = true;
    for (const char* name : names) {
        // With the error returning (errors suppressed), the built-in still does nothing.
        ScriptErrorCapture errors(ScriptErrorCapture::kRecord);
        Call(name, {Text(Url("/echo").c_str()), Text("GET"), Num(-1), Text("")});
        EXPECT_EQ(errors.LastError(), std::string("Error :: ") + name + " invalid in a Live Wallpaper\n");
        EXPECT_EQ(AsyncList_Head(), nullptr) << name << " started a request";
    }
    EXPECT_EQ(Http_GetConnectTimeout(), kHttpConnectTimeoutStart);
    Run_GetLoopConfig().wallpaperMode = false;
}

TEST_F(HttpClientTest, ARefusedCertificateFailsWithItsErrorLine)
{
    HttpPeer secure("https", HttpPeer::Channel::SelfSignedTls);
    ASSERT_TRUE(secure.Start()) << secure.host().Log();
    ConsoleCapture errors(&ErrorConsole);
    const std::string url = secure.Url("/echo");
    const HttpEvent result = ResultOf(Call("http_get", {Text(url.c_str())}));
    EXPECT_EQ(result.Number("status"), -1.0);
    EXPECT_EQ(result.Number("http_status"), 0.0);
    EXPECT_EQ(result.Text("result"), "");
    // Wine's WinINet has no words for the refusal: the line names the operation and the code.
    EXPECT_TRUE(errors.Contains("HttpError:") && errors.Contains("HttpSendRequest")) << errors.Text();
}

TEST_F(HttpClientTest, AClosedPortFailsAndItsErrorPrintsOnceScriptsUseHttp)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    ConsoleCapture errors(&ErrorConsole);
    // The engine's own request, before any script asked for HTTP: it fails quietly.
    std::atomic<int32_t> quiet{-2};
    static std::atomic<int32_t>* s_quiet = &quiet;
    LoadSave_HttpGet(url.c_str(),
                     [](HTTP_REQ_CONTEXT* request, void*, int32_t*) {
                         *s_quiet = request->complete ? 0 : -1;
                         return -1;
                     },
                     nullptr, nullptr, Http_GetConnectTimeout());
    ASSERT_TRUE(PassUntil([&] { return quiet != -2; }));
    EXPECT_EQ(quiet.load(), -1);
    EXPECT_FALSE(errors.Contains("HttpError:")) << errors.Text();
    const HttpEvent result = ResultOf(Call("http_get", {Text(url.c_str())}));
    EXPECT_EQ(result.Number("status"), -1.0);
    EXPECT_EQ(result.Number("http_status"), 0.0) << "no response, no status";
    EXPECT_TRUE(errors.Contains("HttpError:HttpSendRequest: ")) << errors.Text();
}

TEST_F(HttpClientTest, ARequestThatCannotStartIsDeliveredFailed)
{
    struct Case {
        HttpStartFailure failure;
        const char* operation;
    };
    const Case cases[] = {{HttpStartFailure::RootHandle, "InternetOpen"}, {HttpStartFailure::Thread, "Create Http Thread"}};
    for (const Case& c : cases) {
        ConsoleCapture errors(&ErrorConsole);
        HttpClient_FailStartsForTest(c.failure);
        const double id = Call("http_get", {Text(Url("/echo").c_str())});
        HttpClient_FailStartsForTest(HttpStartFailure::None);
        EXPECT_GE(id, 0.0) << c.operation;
        EXPECT_TRUE(errors.Contains(std::string(c.operation) + ": ")) << errors.Text();
        g_httpEvents.clear();
        Pass();
        ASSERT_EQ(g_httpEvents.size(), 1u) << c.operation << ": delivered at the next pass";
        EXPECT_EQ(g_httpEvents[0].Id(), static_cast<int32_t>(id));
        EXPECT_EQ(g_httpEvents[0].Number("status"), -1.0);
    }
}

TEST_F(HttpClientTest, RequestsStartedFromAnotherThreadWhileThePollRunsAllArrive)
{
    constexpr int kRequests = 40;
    static std::mutex s_lock;
    static std::multiset<int32_t> s_delivered;
    s_delivered.clear();
    std::vector<int32_t> started;
    std::atomic<bool> done{false};
    const std::string url = Url("/bytes/2000");
    std::thread starter([&] {
        for (int i = 0; i < kRequests; ++i) {
            started.push_back(LoadSave_HttpGet(url.c_str(),
                                               [](HTTP_REQ_CONTEXT* request, void*, int32_t*) {
                                                   std::lock_guard<std::mutex> lock(s_lock);
                                                   s_delivered.insert(request->complete ? request->id : -1);
                                                   return -1;
                                               },
                                               nullptr, nullptr, Http_GetConnectTimeout()));
        }
        done = true;
    });
    const bool all = PassUntil([&] {
        std::lock_guard<std::mutex> lock(s_lock);
        return done && s_delivered.size() == kRequests;
    });
    starter.join();
    ASSERT_TRUE(all) << s_delivered.size() << " of " << kRequests;
    EXPECT_EQ(std::set<int32_t>(started.begin(), started.end()).size(), static_cast<size_t>(kRequests)) << "distinct ids";
    EXPECT_EQ(std::multiset<int32_t>(started.begin(), started.end()), s_delivered) << "each delivered once, whole";
}

TEST_F(HttpClientTest, TheEndOfARunLeavesNoTransferBehindForTheNext)
{
    const double id = Call("http_get", {Text(Url("/hold/end").c_str())});
    ASSERT_TRUE(AwaitHeld("end"));
    ConsoleCapture errors(&ErrorConsole);
    // The transfer's handles are closed and its thread waited for, within a bound: Wine's WinINet
    // goes on waiting for the held answer, so the thread is left to end on its own.
    HttpClient_Shutdown();
    EXPECT_EQ(HttpClient_RunningCount(), 0);
    EXPECT_EQ(HttpClient_RootHandle(), nullptr);
    EXPECT_FALSE(Http_ScriptsUseHttp());
    {
        // The run forgets its requests; the one in flight writes only into its own record.
        std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
        ASSERT_NE(AsyncList_Head(), nullptr);
        EXPECT_EQ(AsyncList_Head()->id, static_cast<int32_t>(id));
        AsyncList_ForgetAll();
    }
    Pass();
    EXPECT_TRUE(g_httpEvents.empty()) << "no result of the old run";
    // The next run's requests get a new root handle.
    EXPECT_EQ(ResultOf(Call("http_get", {Text(Url("/echo").c_str())})).Number("status"), 0.0);
}

}  // namespace
