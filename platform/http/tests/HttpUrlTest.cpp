#include "platform/http/HttpUrl.h"

#include <gtest/gtest.h>

TEST(HttpUrlTest, OnlyWhatWouldBreakTheRequestLineIsEncoded)
{
    struct TCase
    {
        const char* m_Name;
        std::string m_In;
        std::string m_Out;
    };
    const TCase cases[] = {
        {"plain", "/help.html?EventString=x&InternalInt=-1", "/help.html?EventString=x&InternalInt=-1"},
        {"blank", "/a b", "/a%20b"},
        {"line end", "?q=1\r\nHost: x", "?q=1%0D%0AHost:%20x"},
        {"nul and tab", std::string("a\0b\tc", 5), "a%00b%09c"},
        {"delete and high bytes", "\x7F\x80\xFF", "%7F%80%FF"},
        {"percent and reserved pass", "%41#?&=+/", "%41#?&=+/"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(EncodeRequestTarget(c.m_In), c.m_Out);
    }
}

TEST(HttpUrlTest, HostTextSplitsIntoNameAndPort)
{
    struct TCase
    {
        const char* m_Text;
        bool m_Ok;
        const char* m_Host;
        uint16_t m_Port;
    };
    const TCase cases[] = {
        {"web.example", true, "web.example", 80},
        {"web.example:8080", true, "web.example", 8080},
        {"127.0.0.1:1", true, "127.0.0.1", 1},
        {"127.0.0.1:65535", true, "127.0.0.1", 65535},
        {"[::1]", true, "::1", 80},
        {"[::1]:81", true, "::1", 81},
        {"", false, "", 0},
        {":80", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:123456", false, "", 0},
        {"host:-1", false, "", 0},
        {"ho st", false, "", 0},
        {"user@host", false, "", 0},
        {"host/path", false, "", 0},
        {"ERR", true, "ERR", 80},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
        {"[evil\r\n]", false, "", 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        std::string host = "untouched";
        uint16_t port = 7;
        EXPECT_EQ(SplitHostPort(c.m_Text, 80, host, port), c.m_Ok);
        if (c.m_Ok)
        {
            EXPECT_EQ(host, c.m_Host);
            EXPECT_EQ(port, c.m_Port);
        }
        else
        {
            EXPECT_EQ(host, "untouched");
            EXPECT_EQ(port, 7);
        }
    }
}

TEST(HttpUrlTest, TheLogSeesThePathOnly)
{
    struct TCase
    {
        const char* m_In;
        const char* m_Out;
    };
    const TCase cases[] = {
        {"http://web.example/help.html?ID=5&Key=secret", "http://web.example/help.html"},
        {"http://user:pass@web.example:81/a/b#frag", "http://web.example:81/a/b"},
        {"http://web.example?ID=1", "http://web.example"},
        {"about:blank", "about:blank"},
        {"/relative?Key=k", "/relative"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_In);
        EXPECT_EQ(UrlForLog(c.m_In), c.m_Out);
    }
}

TEST(HttpUrlTest, ReferencesResolveAgainstTheBase)
{
    const std::string base = "http://web.example:81/info/page.html?ElementID=5";
    struct TCase
    {
        const char* m_Reference;
        const char* m_Out;
    };
    const TCase cases[] = {
        {"map.png", "http://web.example:81/info/map.png"},
        {"../help/index.html", "http://web.example:81/help/index.html"},
        {"/top.html?a=1", "http://web.example:81/top.html?a=1"},
        {"//other.example/x", "http://other.example/x"},
        {"http://third.example/y", "http://third.example/y"},
        {"  spaced name.html ", "http://web.example:81/info/spaced%20name.html"},
        {"?q=2", "http://web.example:81/info/page.html?q=2"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Reference);
        EXPECT_EQ(ResolveUrl(base, c.m_Reference), c.m_Out);
    }
    EXPECT_EQ(ResolveUrl("", "http://web.example/a"), "http://web.example/a");
    EXPECT_TRUE(ResolveUrl("", "relative.html").empty());
    EXPECT_TRUE(IsHttpUrl("HTTP://a/"));
    EXPECT_TRUE(IsHttpUrl("https://a/"));
    EXPECT_FALSE(IsHttpUrl("javascript:alert(1)"));
    EXPECT_FALSE(IsHttpUrl("file:///etc/passwd"));
    EXPECT_FALSE(IsHttpUrl(ResolveUrl(base, "mailto:someone@example.org")));
}
