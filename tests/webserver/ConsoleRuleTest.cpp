// The signs of a request sent for a page of another site, and the HTTP request line the command
// socket refuses.

#include "webserver/ConsoleRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ConsoleRule, CrossSiteMarkers) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers; // lower-case names
        std::string marker;
    };
    const std::vector<Case> cases = {
        // Tools and the camera's own pages.
        {{}, ""},
        {{{"host", "127.0.0.1:8080"}}, ""},
        {{{"host", "localhost:8080"}, {"user-agent", "curl/7.88.1"}}, ""},
        {{{"host", "127.0.0.1:8080"}, {"origin", "http://127.0.0.1:8080"}, {"sec-fetch-site", "same-origin"}},
         ""},
        {{{"host", "127.0.0.1:8080"}, {"referer", "http://127.0.0.1:8080/index.php?a=b"}}, ""},
        {{{"host", "LocalHost:8080"},
          {"referer", "http://user@localhost:8080/x"},
          {"sec-fetch-site", "none"}},
         ""},
        {{{"origin", "http://127.0.0.1:8080"}}, ""}, // no Host: the address reached
        // DNS rebinding and other names.
        {{{"host", "evil.example:8080"}}, "Host: evil.example:8080"},
        {{{"host", "127.0.0.1"}}, "Host: 127.0.0.1"},
        {{{"host", "127.0.0.1:8081"}}, "Host: 127.0.0.1:8081"},
        {{{"host", "127.0.0.2:8080"}}, "Host: 127.0.0.2:8080"},
        {{{"host", "[::1]:8080"}}, "Host: [::1]:8080"},
        {{{"host", "127.0.0.1:8080x"}}, "Host: 127.0.0.1:8080x"},
        {{{"host", ""}}, "Host: "},
        // Pages of other sites, or of another port of this machine.
        {{{"host", "127.0.0.1:8080"}, {"origin", "http://evil.example"}}, "Origin: http://evil.example"},
        {{{"host", "127.0.0.1:8080"}, {"origin", "null"}}, "Origin: null"},
        {{{"host", "127.0.0.1:8080"}, {"origin", "http://127.0.0.1:9999"}}, "Origin: http://127.0.0.1:9999"},
        {{{"host", "127.0.0.1:8080"}, {"origin", "http://localhost:8080"}}, "Origin: http://localhost:8080"},
        {{{"host", "127.0.0.1:8080"}, {"referer", "http://evil.example/a"}},
         "Referer: http://evil.example/a"},
        {{{"host", "127.0.0.1:8080"}, {"referer", "http://127.0.0.1:8080@evil.example/"}},
         "Referer: http://127.0.0.1:8080@evil.example/"},
        {{{"host", "127.0.0.1:8080"}, {"referer", "garbage"}}, "Referer: garbage"},
        {{{"origin", "http://evil.example"}}, "Origin: http://evil.example"},
        {{{"sec-fetch-site", "cross-site"}}, "Sec-Fetch-Site: cross-site"},
        {{{"host", "127.0.0.1:8080"}, {"sec-fetch-site", "Same-Site"}}, "Sec-Fetch-Site: Same-Site"},
    };
    for (const Case& c : cases) {
        CRequest request;
        std::string shown;
        for (const auto& [name, value] : c.headers) {
            request.m_headers[name] = value;
            shown += name + "=" + value + " ";
        }
        EXPECT_EQ(CrossSiteMarker(request, "127.0.0.1", 8080), c.marker) << shown;
    }
    // A connection that reached another address of the machine is no loopback connection.
    CRequest lan;
    lan.m_headers["host"] = "192.168.1.5:8080";
    EXPECT_EQ(CrossSiteMarker(lan, "192.168.1.5", 8080), "Host: 192.168.1.5:8080");
    CRequest standard;
    standard.m_headers["host"] = "localhost";
    EXPECT_EQ(CrossSiteMarker(standard, "127.0.0.1", 80), "");
}

TEST(ConsoleRule, HttpRequestLines) {
    for (const std::string text : {"POST / HTTP/1.1\r\nHost: x\r\n\r\n\x01GV\x01", "GET /x?a=b HTTP/1.0\n",
                                   "OPTIONS * HTTP/1.1", "M-SEARCH * HTTP/1.1\r\n"})
        EXPECT_TRUE(BeginsWithHttpRequestLine(text)) << text;
    for (const std::string text :
         {"\x01GV\x01", "GV", "junk\x01GV\x01", "POST /\x01GV\x01", "POST  / HTTP/1.1", "POST / http/1.1",
          " POST / HTTP/1.1", "PO(ST / HTTP/1.1", "POST / \r\n HTTP/1.1", ""})
        EXPECT_FALSE(BeginsWithHttpRequestLine(text)) << text;
}

} // namespace
