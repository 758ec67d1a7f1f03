// Requests a native extension starts through its runner table (GET, POST and a general request) against the python peer, with its own completion and clean-up.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/KVRunnerInterface.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/HttpClient.h"
#include "HttpTestSupport.h"
#include "Win32/ExtensionHooks.h"

namespace {

// The extension library built beside the test programs, found by the system's search.
constexpr const char* kLibrary = "test_extension.dll";

class ExtensionHttpTest : public HttpTest {
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        Win32_InstallExtensionHooks();
        std::string path;
        void* module = DLL_Load(kLibrary, &path);
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(Extension_CallInitialiseHook(module, path.c_str()));
        const int32_t strings[] = {0, 1, 1, 1};
        m_http = DLL_Define(kLibrary, "ext_http", DLL_CALL_PLAIN, 4, strings, 0);
        m_counts = DLL_Define(kLibrary, "ext_http_counts", DLL_CALL_PLAIN, 0, strings, 0);
        ASSERT_GE(m_http, 0);
        ASSERT_GE(m_counts, 0);
    }
    void TearDown() override
    {
        DLL_ResetForTests();
        DLL_InstallHooks(DllHooks{});
        HttpTest::TearDown();
    }

    // Starts a request through the library: kind 0 GET, 1 POST, 2 the method with a header line.
    double Start(double kind, const std::string& url, const char* method, const char* body)
    {
        RValue args[4] = {RValue_MakeReal(kind), RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined()};
        RValue_SetString(&args[1], url.c_str());
        RValue_SetString(&args[2], method);
        RValue_SetString(&args[3], body);
        RValue result = RValue_MakeUndefined();
        DLL_Call(nullptr, nullptr, m_http, 4, args, &result);
        for (RValue& arg : args) RValue_Free(&arg);
        return result.real;
    }
    double Counts()
    {
        RValue result = RValue_MakeUndefined();
        DLL_Call(nullptr, nullptr, m_counts, 0, nullptr, &result);
        return result.real;
    }
    // Polls the request threads (without delivering) until the request of that url has its answer, and
    // gives its body, or "<none>".
    std::string AwaitBody(const std::string& url, int32_t* status)
    {
        std::string body = "<none>";
        for (int k = 0; k < kMaxPolls && body == "<none>"; ++k) {
            LoadSave_PollHttpThreads();
            std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
            for (HTTP_REQ_CONTEXT* r = AsyncList_Head(); r != nullptr; r = r->next) {
                if (r->state == HTTP_REQ_DONE && r->url != nullptr && url == r->url) {
                    body.assign(reinterpret_cast<const char*>(r->data), static_cast<size_t>(r->received));
                    *status = r->status;
                }
            }
            if (body == "<none>") Sleep(kPollSleepMs);
        }
        return body;
    }

    // Polls of a request's answer: 20 s at most, far beyond what loopback traffic needs.
    static constexpr int kMaxPolls = 2000;
    static constexpr DWORD kPollSleepMs = 10;
    int32_t m_http = -1;
    int32_t m_counts = -1;
};

TEST_F(ExtensionHttpTest, TheLibrarysRequestsReachThePeerAndComeBackToItsCallbacks)
{
    struct Case {
        double kind;
        const char* path;
        const char* method;
        const char* body;
        std::vector<std::string> seen;  // lines the peer's echo holds
    };
    const Case cases[] = {
        {0, "/echo/get", "", "", {"method=GET\npath=/echo/get\n"}},
        {1, "/echo/post", "", "a=1&b=2", {"method=POST\npath=/echo/post\n", "a=1&b=2"}},
        {2, "/echo/put", "PUT", "payload", {"method=PUT\npath=/echo/put\n", "header:X-Extension: yes", "payload"}},
    };
    double calls = 0;
    for (const Case& c : cases) {
        const std::string url = Url(c.path);
        EXPECT_EQ(Start(c.kind, url, c.method, c.body), 1.0) << c.path;
        int32_t status = 0;
        const std::string body = AwaitBody(url, &status);
        EXPECT_EQ(status, 200) << c.path;
        for (const std::string& line : c.seen) EXPECT_NE(body.find(line), std::string::npos) << c.path << ": " << body;
        // The next pass hands the request to the library's completion, then to its clean-up.
        ++calls;
        ASSERT_TRUE(PassUntil([&] { return Counts() == calls * 110.0 + 1.0; })) << c.path << ": " << Counts();
    }
}

}  // namespace
