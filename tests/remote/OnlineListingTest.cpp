// The listing's form and answer, the maker's host setting, and the address check of "pi".
#include "remote/OnlineListing.h"
#include "remote/DirectoryClient.h"
#include "remote/SettingsCommands.h"
#include "remote/SystemCommands.h"

#include <gtest/gtest.h>

#include <cmath>

// Both flags true give the six-field form. Both false append nine more fields, with the name and
// keywords escaped as shown. The comparison is exact, so any change in field order or escaping
// fails it.
TEST(OnlineListing, TheFormCarriesSixFieldsOrFifteen) {
    UserInfoValues v;
    v.videoReady = true;
    v.id = std::string(32, 'A');
    v.port = 8080;
    v.sessions = 2;
    v.name = "Cam";
    v.publishedAddress = "192.168.0.10";
    v.keywords = "k";
    v.city = "c";
    v.country = "d";
    v.rating = 1;
    const std::string shortForm =
        "video=Y&GuestAllowed=N&id=" + v.id + "&has_id=yes&PortNum=8080&AccessNum=2";
    EXPECT_EQ(BuildUserInfoForm(v, true, true), shortForm);
    EXPECT_EQ(BuildUserInfoForm(v, false, false),
              shortForm +
                  "&UserName=%43%61%6d&SkeyraIP=192.168.0.10&listed=N&Keywords=%6b%22%63%22%20%22%64%22"
                  "&SaveInfo=yes&SkeyraVersion=5.12&ListingURL=&censored=Y&des=");
}

TEST(OnlineListing, TheIdAndTheAnswer) {
    // The 32 hex digits are kept in order, without the braces and dashes. A group one digit short
    // gives an empty id.
    EXPECT_EQ(DirectoryId("{0123ABCD-0123-4567-89AB-0123456789AB}"), "0123ABCD0123456789AB0123456789AB");
    EXPECT_EQ(DirectoryId("{0123ABC-0123-4567-89AB-0123456789AB}"), ""); // 31 digits
    std::string seen = "old", real = "old";
    // Each value is read after its key up to "!", or to the end of the text. A key that is absent
    // leaves its output as it was, as the second answer shows for the first address.
    ReadUserInfoAnswer("ok SkeyraIP=203.0.113.7! RealIP=198.51.100.2!", seen, real);
    EXPECT_EQ(seen, "203.0.113.7");
    EXPECT_EQ(real, "198.51.100.2");
    ReadUserInfoAnswer("RealIP=198.51.100.3", seen, real);
    EXPECT_EQ(seen, "203.0.113.7");
    EXPECT_EQ(real, "198.51.100.3");
}

TEST(OnlineListing, MakerHostAndPort) {
    // Port 80 is used when no port is given, and also when the port is out of range (70000) or not
    // a number.
    EXPECT_EQ(ParseMakerHost("maker.example").port, 80);
    EXPECT_EQ(ParseMakerHost("127.0.0.1:8081").host, "127.0.0.1");
    EXPECT_EQ(ParseMakerHost("127.0.0.1:8081").port, 8081);
    EXPECT_EQ(ParseMakerHost("h:70000").port, 80);
    EXPECT_EQ(ParseMakerHost("h:x").port, 80);
}

TEST(SystemCommands, OnlyDottedAddressesPass) {
    // Only four dot-separated decimal parts of 0 to 255 pass. Trailing text, three or five parts,
    // an empty part, letters, an empty string and a four-digit part all fail.
    for (const char* good : {"1.2.3.4", "81.2.3.4", "255.255.255.255", "0.0.0.0"})
        EXPECT_TRUE(IsDottedIPv4(good)) << good;
    for (const char* bad :
         {"1.2.3.4&x=1", "256.1.1.1", "1.2.3", "1.2.3.4.", "a.b.c.d", "", "1..2.3", "1.2.3.0004"})
        EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
}

TEST(SettingsCommands, DecimalsReadAsTheCLibraryReadsThem) {
    // The cases follow strtod: leading blanks and trailing junk are ignored, sign and exponent are
    // read, text without digits gives 0, "nan" and "inf" are read, and an overflow gives infinity.
    EXPECT_EQ(DecimalValue("30"), 30.0);
    EXPECT_EQ(DecimalValue(" -9.5x"), -9.5);
    EXPECT_EQ(DecimalValue("+2e1"), 20.0);
    EXPECT_EQ(DecimalValue("abc"), 0.0);
    EXPECT_TRUE(std::isnan(DecimalValue("nan")));
    EXPECT_TRUE(std::isinf(DecimalValue("inf")));
    EXPECT_TRUE(std::isinf(DecimalValue("1e999")));
}
