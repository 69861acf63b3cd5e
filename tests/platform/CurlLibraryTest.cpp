// libcurl for the network clients: not mapped at a program's start, loaded and started by the first
// use, and a missing library or function named instead of a crash.
#include "platform/CurlLibrary.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::Internal;

namespace {

bool Mapped(const std::string& library) {
    return corvanta::test::IsLibraryMapped(library);
}

} // namespace

TEST(CurlLibrary, LoadsOnFirstUseOnce) {
    const std::string name = InstalledCurlLibraryName();
    EXPECT_FALSE(Mapped(name)) << name << " is mapped before first use";
    std::string error;
    const CurlLibrary* curl = Curl(&error);
    ASSERT_NE(curl, nullptr) << error;
    EXPECT_TRUE(Mapped(name)) << name << " is not mapped after first use";
    EXPECT_EQ(Curl(), curl);
    // Started: a handle can be made and used.
    CURL* easy = curl->curl_easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(curl->curl_easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
    curl->curl_easy_cleanup(easy);
}

TEST(CurlLibrary, AMissingLibraryOrFunctionIsNamed) {
    struct Case {
        const char* what;
        std::string library;
        std::vector<std::string> said; // in the error text
    };
    const std::vector<Case> cases = {
        {"no such library", "libcorvanta-no-curl.so.4", {"libcorvanta-no-curl.so.4", "cannot be loaded"}},
        {"a library without the functions", "libz.so.1", {"libz.so.1", "has no function curl_"}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(LoadCurlLibrary(c.library, error), nullptr) << c.what;
        for (const std::string& part : c.said)
            EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    const auto table = LoadCurlLibrary(InstalledCurlLibraryName(), error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_NE(table->curl_multi_poll, nullptr);
}

TEST(CurlLibrary, WhenTheLibraryIsMissingEveryUseAnswersSo) {
    SetCurlLibraryNameForTests("libcorvanta-no-curl.so.4");
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_EQ(Curl(&error), nullptr) << i;
        EXPECT_NE(error.find("libcorvanta-no-curl.so.4"), std::string::npos) << i << ": " << error;
    }
    EXPECT_FALSE(Mapped(InstalledCurlLibraryName()));
}
