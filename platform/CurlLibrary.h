#pragma once
// The libcurl functions the FTP, HTTP and directory clients call, looked up the first time one of
// them needs libcurl instead of linked. Linked, libcurl brings about thirty further libraries (TLS,
// Kerberos, LDAP, SSH, ...) into every program with the camera or the reporter in it, and each one
// costs every process start though few processes ever upload or post anything.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform::Internal {

// X(function) for every function the clients call.
#define CORVANTA_CURL_FUNCTIONS(X)                                                                           \
    X(curl_global_init)                                                                                      \
    X(curl_free)                                                                                             \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_easy_reset)                                                                                       \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_easy_perform)                                                                                     \
    X(curl_easy_pause)                                                                                       \
    X(curl_easy_escape)                                                                                      \
    X(curl_easy_strerror)                                                                                    \
    X(curl_multi_init)                                                                                       \
    X(curl_multi_cleanup)                                                                                    \
    X(curl_multi_add_handle)                                                                                 \
    X(curl_multi_remove_handle)                                                                              \
    X(curl_multi_perform)                                                                                    \
    X(curl_multi_poll)                                                                                       \
    X(curl_multi_info_read)                                                                                  \
    X(curl_multi_strerror)                                                                                   \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)                                                                                   \
    X(curl_url)                                                                                              \
    X(curl_url_cleanup)                                                                                      \
    X(curl_url_set)                                                                                          \
    X(curl_url_get)

// The functions, each named as in libcurl.
struct CurlLibrary {
#define CORVANTA_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    CORVANTA_CURL_FUNCTIONS(CORVANTA_CURL_MEMBER)
#undef CORVANTA_CURL_MEMBER
};

// The soname of the libcurl the build links against (libcurl.so.4, libcurl-gnutls.so.4, ...).
std::string InstalledCurlLibraryName();

// Opens the library and looks up every function (platform/SharedLibraryTable.h). Null when something
// is missing, with error naming the library, and the function when the library lacks one.
std::unique_ptr<CurlLibrary> LoadCurlLibrary(const std::string& name, std::string& error);

// The process's table: loaded by the first call, with curl_global_init run once right after (callers
// on several threads wait for that one load), and kept to the end of the process. Null, with why in
// error, when it could not be loaded or initialised; later calls answer the same.
const CurlLibrary* Curl(std::string* error = nullptr);

// Tests: the library the process's first Curl() opens instead of the installed one.
void SetCurlLibraryNameForTests(const std::string& name);

} // namespace platform::Internal
