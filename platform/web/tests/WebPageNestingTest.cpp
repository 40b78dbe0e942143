/*
 * Checks how many leading bytes of a page LimitPageNesting keeps, with limits of 4 nested elements
 * and 2 nested tables.
 */
#include "platform/web/WebPageNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}
}  // namespace

TEST(WebPageNestingTest, DeepPagesAreCutAtTheTagThatGoesTooDeep)
{
    struct TCase
    {
        const char* m_Name;
        std::string m_Html;
        size_t m_Keep;  // npos: the whole page
    };
    const std::string deep = Repeat("<div>", 5);
    // A cut falls at the start of the tag that goes too deep. Five 5-byte divs keep 4 x 5 = 20
    // bytes, three 15-byte table openings keep 2 x 15 = 30, and five 12-byte pieces with a stray
    // end tag keep 48, where the fifth div begins.
    const TCase cases[] = {
        {"flat", "<p>a</p><div>b</div><div>c</div>", std::string::npos},
        {"at the limit", Repeat("<div>", 4), std::string::npos},
        {"one too deep", deep, 20},
        {"closed again", Repeat("<div><span>x</span></div>", 100), std::string::npos},
        {"end tags close up to their name", Repeat("<div><b><i>x</div>", 50), std::string::npos},
        {"stray end tags close nothing", Repeat("<div></span>", 5), 5 * 12 - 12},
        {"optional end tags do not count", Repeat("<ul><li>", 4) + Repeat("<p>x<li>y<td>z", 50), std::string::npos},
        {"void elements do not count", Repeat("<br><img src=x><hr/>", 50), std::string::npos},
        {"comments and scripts are text", "<!--" + deep + "--><script>" + deep + "</script><STYLE>" + deep + "</style>", std::string::npos},
        {"quoted brackets", "<div title='<div><div><div><div>'>" + Repeat("<b>", 3), std::string::npos},
        {"upper case", Repeat("<DIV>", 5), 20},
        {"tables nest less deep", Repeat("<table><tr><td>", 3), 30},
        {"a table per cell is fine", Repeat("<table><tr><td>x</td></tr></table>", 40), std::string::npos},
        {"unfinished tag", "<div><div", std::string::npos},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A page that is not cut returns its full length rather than npos, so the table's marker
        // is turned into the size first.
        const size_t keep = c.m_Keep == std::string::npos ? c.m_Html.size() : c.m_Keep;
        EXPECT_EQ(LimitPageNesting(c.m_Html, 4, 2), keep);
    }
}
