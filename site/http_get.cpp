#include "site/http_get.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <memory>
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
    CURLcode (*easyPerform)(CURL* request);
    void (*easyCleanup)(CURL* request);
    const char* (*easyStrerror)(CURLcode code);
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
        Resolve(library, "curl_easy_perform", loaded.easyPerform);
        Resolve(library, "curl_easy_cleanup", loaded.easyCleanup);
        Resolve(library, "curl_easy_strerror", loaded.easyStrerror);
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

}  // namespace

std::string HttpGet(const std::string& address, long timeoutSeconds) {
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
    const CURLcode result = curl.easyPerform(request.get());
    if (result != CURLE_OK) throw std::runtime_error(curl.easyStrerror(result));
    return body;
}

}  // namespace formcast
