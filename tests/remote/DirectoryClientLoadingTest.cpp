// The directory client loads libcurl with its first form post, and a post without it answers no
// status and names the library on stderr.
#include "remote/DirectoryClient.h"

#include "platform/CurlLibrary.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

bool CurlMapped() {
    return corvanta::test::IsLibraryMapped(platform::Internal::InstalledCurlLibraryName());
}

DirectoryPost ClosedPortPost() {
    DirectoryPost post;
    post.path = "/Vrel/OnlineUsers/check.php";
    post.userAgent = "Lumivue";
    post.form = "id=1";
    return post;
}

} // namespace

TEST(DirectoryClientLibrary, TheFirstPostLoadsLibcurl) {
    EXPECT_FALSE(CurlMapped()) << "mapped at start";
    std::string body;
    // Port 1 on loopback refuses: no answer, but the library was needed.
    EXPECT_EQ(PostDirectoryForm(MakerEndpoint{"127.0.0.1", 1}, ClosedPortPost(), body), 0);
    EXPECT_TRUE(CurlMapped());
}

TEST(DirectoryClientLibrary, WithoutLibcurlAPostAnswersNothingAndNamesIt) {
    platform::Internal::SetCurlLibraryNameForTests("libcorvanta-no-curl.so.4");
    std::string body = "old";
    testing::internal::CaptureStderr();
    EXPECT_EQ(PostDirectoryForm(MakerEndpoint{"127.0.0.1", 1}, ClosedPortPost(), body), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(body, "");
    EXPECT_NE(said.find("libcorvanta-no-curl.so.4"), std::string::npos) << said;
}
