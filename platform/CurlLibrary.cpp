/*
 * Loads libcurl by name while the program runs and fills a table with its functions. The name is
 * read from g_curlName, which tests may replace before the first Curl call. Curl loads the library
 * once, runs curl_global_init, and keeps either the table or the error for the rest of the
 * process.
 */
#include "platform/CurlLibrary.h"

#include "platform/SharedLibraryTable.h"

#include <mutex>

namespace platform::Internal {

namespace {

std::mutex g_curlNameMutex;
// Starts as the build's soname. SetCurlLibraryNameForTests can change it, but only the first
// Curl() reads it.
std::string g_curlName = CORVANTA_CURL_SONAME;

} // namespace

std::string InstalledCurlLibraryName() {
    return CORVANTA_CURL_SONAME;
}

std::unique_ptr<CurlLibrary> LoadCurlLibrary(const std::string& name, std::string& error) {
    SharedLibraryTable library("library");
    // Open takes a list of names, so the single library sits at index 0, which every Find below
    // uses.
    const std::string names[] = {name};
    if (!library.Open(names)) {
        error = library.Error();
        return nullptr;
    }
    auto table = std::make_unique<CurlLibrary>();
#define CORVANTA_CURL_FIND(name) library.Find(0, #name, table->name);
    CORVANTA_CURL_FUNCTIONS(CORVANTA_CURL_FIND)
#undef CORVANTA_CURL_FIND
    if (!library.Complete()) {
        error = library.Error();
        return nullptr;
    }
    return table;
}

void SetCurlLibraryNameForTests(const std::string& name) {
    std::lock_guard lock(g_curlNameMutex);
    g_curlName = name;
}

const CurlLibrary* Curl(std::string* error) {
    struct Loaded {
        std::string error;
        const CurlLibrary* table = nullptr;
    };
    // Never freed: a transfer may still be cleaned up while the process ends.
    static const Loaded loaded = [] {
        Loaded result;
        std::string name;
        {
            // Copied under the lock so that a concurrent SetCurlLibraryNameForTests cannot race
            // the read.
            std::lock_guard lock(g_curlNameMutex);
            name = g_curlName;
        }
        std::unique_ptr<CurlLibrary> table = LoadCurlLibrary(name, result.error);
        if (table) {
            // Runs before the table is published, so no caller sees libcurl uninitialised.
            const CURLcode code = table->curl_global_init(CURL_GLOBAL_DEFAULT);
            if (code == CURLE_OK)
                result.table = table.release();
            else
                result.error = "the library " + name + " failed to start: " + table->curl_easy_strerror(code);
        }
        return result;
    }();
    if (!loaded.table && error)
        *error = loaded.error;
    return loaded.table;
}

} // namespace platform::Internal
