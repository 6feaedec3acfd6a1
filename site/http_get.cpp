#include "http_get.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace formcast {

namespace {

// The HTTP client library, loaded when the first request is made rather than with the
// program: it and the libraries it needs (TLS, Kerberos, LDAP, ...) take about 5 MB of
// memory that a site whose visitors never press the button has no use for.
struct HttpClient {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* request, CURLoption option, ...);
    void (*easyCleanup)(CURL* request);
    const char* (*easyStrerror)(CURLcode code);
    CURLM* (*multiInit)();
    CURLMcode (*multiSetopt)(CURLM* multi, CURLMoption option, ...);
    CURLMcode (*multiAddHandle)(CURLM* multi, CURL* request);
    CURLMcode (*multiRemoveHandle)(CURLM* multi, CURL* request);
    CURLMcode (*multiSocketAction)(CURLM* multi, curl_socket_t fd, int events, int* running);
    CURLMsg* (*multiInfoRead)(CURLM* multi, int* left);
    CURLMcode (*multiCleanup)(CURLM* multi);
};

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("the HTTP client lacks ") + name);
    std::memcpy(&function, &symbol, sizeof function);
}

// Loads the library once; the loaded library stays for the rest of the process.
const HttpClient& LoadHttpClient() {
    static const HttpClient client = [] {
        void* library = nullptr;
        for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
            library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (library != nullptr) break;
        }
        if (library == nullptr) {
            const char* reason = ::dlerror();
            throw std::runtime_error(std::string("the HTTP client could not start: ") +
                                     (reason != nullptr ? reason : "libcurl not found"));
        }
        HttpClient loaded{};
        Resolve(library, "curl_global_init", loaded.globalInit);
        Resolve(library, "curl_easy_init", loaded.easyInit);
        Resolve(library, "curl_easy_setopt", loaded.easySetopt);
        Resolve(library, "curl_easy_cleanup", loaded.easyCleanup);
        Resolve(library, "curl_easy_strerror", loaded.easyStrerror);
        Resolve(library, "curl_multi_init", loaded.multiInit);
        Resolve(library, "curl_multi_setopt", loaded.multiSetopt);
        Resolve(library, "curl_multi_add_handle", loaded.multiAddHandle);
        Resolve(library, "curl_multi_remove_handle", loaded.multiRemoveHandle);
        Resolve(library, "curl_multi_socket_action", loaded.multiSocketAction);
        Resolve(library, "curl_multi_info_read", loaded.multiInfoRead);
        Resolve(library, "curl_multi_cleanup", loaded.multiCleanup);
        if (loaded.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("the HTTP client could not start");
        }
        return loaded;
    }();
    return client;
}

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One request driven by the server's event loop: the client library says which sockets it
// waits on and when it next needs time (its socket and timer callbacks); the loop watches those
// sockets and hands readiness back. Nothing here blocks: the caller turns the loop until
// the request is done.
class LoopTransfer {
  public:
    LoopTransfer(const HttpClient& curl, formlet::Formlet& web, CURL* request)
        : curl_(curl), web_(web), request_(request), multi_(curl.multiInit()) {
        if (multi_ == nullptr) throw std::runtime_error("the HTTP client could not start");
        curl_.multiSetopt(multi_, CURLMOPT_SOCKETFUNCTION, OnSocket);
        curl_.multiSetopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_.multiSetopt(multi_, CURLMOPT_TIMERFUNCTION, OnTimer);
        curl_.multiSetopt(multi_, CURLMOPT_TIMERDATA, this);
        if (curl_.multiAddHandle(multi_, request_) != CURLM_OK) {
            curl_.multiCleanup(multi_);
            throw std::runtime_error("the HTTP client could not start");
        }
    }
    LoopTransfer(const LoopTransfer&) = delete;
    LoopTransfer& operator=(const LoopTransfer&) = delete;

    ~LoopTransfer() {
        // Removing the request makes the library report its sockets gone, which ends their
        // watches; whatever it did not report ends with watches_.
        curl_.multiRemoveHandle(multi_, request_);
        curl_.multiCleanup(multi_);
    }

    // Turns the loop until the request has finished; returns its outcome.
    CURLcode Run() {
        while (!result_) {
            web_.DoEvents(MillisecondsUntilDue());
            if (timerDue_ && std::chrono::steady_clock::now() >= *timerDue_) {
                timerDue_.reset();
                Act(CURL_SOCKET_TIMEOUT, 0);
            }
        }
        return *result_;
    }

  private:
    int MillisecondsUntilDue() const {
        // Without a pending timer the wait is capped so a lost wake-up cannot stall the request.
        constexpr long long kLongestWaitMs = 1000;
        if (!timerDue_) return static_cast<int>(kLongestWaitMs);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              *timerDue_ - std::chrono::steady_clock::now())
                              .count();
        return static_cast<int>(std::clamp<long long>(left, 0, kLongestWaitMs));
    }

    void Act(curl_socket_t fd, int events) {
        int running = 0;
        curl_.multiSocketAction(multi_, fd, events, &running);
        int left = 0;
        while (CURLMsg* message = curl_.multiInfoRead(multi_, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == request_) {
                result_ = message->data.result;
            }
        }
    }

    static int OnSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
        static_cast<LoopTransfer*>(self)->WatchSocket(fd, what);
        return 0;
    }

    static int OnTimer(CURLM*, long timeoutMs, void* self) {
        auto& transfer = *static_cast<LoopTransfer*>(self);
        if (timeoutMs < 0) {
            transfer.timerDue_.reset();
        } else {
            transfer.timerDue_ =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        }
        return 0;
    }

    void WatchSocket(curl_socket_t fd, int what) {
        using formlet::DescriptorWatch;
        const auto known = watches_.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (known != watches_.end()) watches_.erase(known);
            return;
        }
        unsigned interest = 0;
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) interest |= DescriptorWatch::kReadable;
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
            interest |= DescriptorWatch::kWritable;
        if (known != watches_.end()) {
            known->second.SetInterest(interest);
            return;
        }
        watches_.emplace(fd, web_.WatchDescriptor(fd, interest, [this, fd](unsigned ready) {
            int events = 0;
            if (ready & DescriptorWatch::kReadable) events |= CURL_CSELECT_IN;
            if (ready & DescriptorWatch::kWritable) events |= CURL_CSELECT_OUT;
            Act(fd, events);
        }));
    }

    const HttpClient& curl_;
    formlet::Formlet& web_;
    CURL* request_;
    CURLM* multi_;
    std::map<curl_socket_t, formlet::DescriptorWatch> watches_;
    std::optional<std::chrono::steady_clock::time_point> timerDue_;
    std::optional<CURLcode> result_;
};

}  // namespace

std::string HttpGet(formlet::Formlet& web, const std::string& address, long timeoutSeconds) {
    const HttpClient& curl = LoadHttpClient();
    const std::unique_ptr<CURL, void (*)(CURL*)> request(curl.easyInit(), curl.easyCleanup);
    if (!request) throw std::runtime_error("the HTTP client could not start");
    std::string body;
    curl.easySetopt(request.get(), CURLOPT_URL, address.c_str());
    curl.easySetopt(request.get(), CURLOPT_HTTPGET, 1L);
    curl.easySetopt(request.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl.easySetopt(request.get(), CURLOPT_TIMEOUT, timeoutSeconds);
    curl.easySetopt(request.get(), CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(request.get(), CURLOPT_WRITEFUNCTION, AppendBody);
    curl.easySetopt(request.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode result = LoopTransfer(curl, web, request.get()).Run();
    if (result != CURLE_OK) throw std::runtime_error(curl.easyStrerror(result));
    return body;
}

}  // namespace formcast
