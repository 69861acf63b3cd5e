// The HTTP client loads libcurl with its first request, not when the program starts or a client is
// made, and fails a request with the library's name when it is missing.
#include "reporter/HttpClient.h"

#include "platform/CurlLibrary.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

bool CurlMapped() {
    return corvanta::test::IsLibraryMapped(platform::Internal::InstalledCurlLibraryName());
}

HttpRequest LoopbackGet() {
    HttpRequest request;
    request.url = "http://127.0.0.1:1/check";
    request.method = "GET";
    return request;
}

} // namespace

TEST(HttpClientLibrary, TheFirstRequestLoadsLibcurl) {
    EXPECT_FALSE(CurlMapped()) << "mapped at start";
    CHttpClient client;
    EXPECT_FALSE(CurlMapped()) << "mapped by making a client";
    ASSERT_TRUE(client.Begin(LoopbackGet())) << client.ErrorText();
    EXPECT_TRUE(CurlMapped());
    client.Abandon();
}

TEST(HttpClientLibrary, WithoutLibcurlARequestFailsNamingIt) {
    platform::Internal::SetCurlLibraryNameForTests("libcorvanta-no-curl.so.4");
    CHttpClient client;
    EXPECT_FALSE(client.Begin(LoopbackGet()));
    EXPECT_NE(client.ErrorNumber(), 0);
    EXPECT_NE(client.ErrorText().find("libcorvanta-no-curl.so.4"), std::string::npos) << client.ErrorText();
    EXPECT_EQ(client.Step(1024), CHttpClient::StepResult::Failed);
    int number = 0;
    std::string text;
    EXPECT_FALSE(CHttpClient::CheckUrl("https://example.org/", number, text));
    EXPECT_NE(text.find("libcorvanta-no-curl.so.4"), std::string::npos) << text;
}
