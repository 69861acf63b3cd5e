// The FTP client loads libcurl with its first login, and a login without it fails with the
// library's name in the reply the caller reports.
#include "recording/FtpClient.h"

#include "platform/CurlLibrary.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvanta::test;

namespace {

bool CurlMapped() {
    return corvanta::test::IsLibraryMapped(platform::Internal::InstalledCurlLibraryName());
}

} // namespace

TEST(FtpClientLibrary, TheFirstLoginLoadsLibcurl) {
    FtpFixture ftp;
    ASSERT_TRUE(ftp.Started());
    CFtpClient client;
    EXPECT_FALSE(CurlMapped()) << "mapped before a login";
    ASSERT_EQ(client.Connect("127.0.0.1", ftp.Port(), "alarm", "secret", true), CFtpClient::kDone)
        << client.LastResponse();
    EXPECT_TRUE(CurlMapped());
    client.Close();
}

TEST(FtpClientLibrary, WithoutLibcurlTheLoginFailsNamingIt) {
    platform::Internal::SetCurlLibraryNameForTests("libcorvanta-no-curl.so.4");
    CFtpClient client;
    EXPECT_EQ(client.Connect("127.0.0.1", 21, "alarm", "secret", true), CFtpClient::kNoConnection);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_NE(client.LastResponse().find("libcorvanta-no-curl.so.4"), std::string::npos)
        << client.LastResponse();
    EXPECT_FALSE(client.Put("/etc/hostname", "h"));
}
