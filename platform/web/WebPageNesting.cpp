/*
 * Finds where a page's markup nests too deep in one forward scan over its tags, without building a
 * tree. LimitPageNesting keeps a stack of open element names and a running count of the tables
 * among them, and stops at the first tag that takes either over its limit. The helpers decide
 * which names stay off the stack, where a tag ends and how far raw text runs.
 */
#include "platform/web/WebPageNesting.h"

#include <string>
#include <vector>

namespace
{
bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view candidate : names)
        if (name == candidate)
            return true;
    return false;
}

// No content, or an end tag the parser supplies itself: they never nest deeper.
bool IsUncounted(std::string_view name)
{
    return IsOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                          "source", "track", "wbr", "keygen", "p", "li", "dt", "dd", "tr", "td", "th", "thead",
                          "tbody", "tfoot", "colgroup", "caption", "option", "optgroup", "rb", "rt", "rtc", "rp",
                          "html", "head", "body"});
}

// Their content is text up to their own end tag.
bool IsRawText(std::string_view name)
{
    return IsOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"});
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Offset of "</name" (any case) from `from`, or the end.
size_t FindEndTag(std::string_view html, std::string_view name, size_t from)
{
    // Only the page's letters are lowered, so name must come in lower case. The length test goes
    // first, so a match cut short by the page's end is not read past it.
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2))
    {
        bool same = at + 2 + name.size() <= html.size();
        for (size_t i = 0; same && i < name.size(); ++i)
            same = Lower(html[at + 2 + i]) == name[i];
        if (same)
            return at;
    }
    return html.size();
}

// The '>' that ends a tag whose name ends at `from`; quoted attribute values may hold one.
size_t FindTagEnd(std::string_view html, size_t from)
{
    char quote = 0;
    for (size_t i = from; i < html.size(); ++i)
    {
        const char c = html[i];
        if (quote)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            return i;
        }
    }
    // An unclosed tag swallows the rest of the page; the caller's + 1 then lands past the size and
    // ends its scan.
    return html.size();
}
}  // namespace

size_t LimitPageNesting(std::string_view html, size_t maxDepth, size_t maxTables)
{
    std::vector<std::string> open;
    size_t tables = 0;
    size_t i = 0;
    while (i < html.size())
    {
        if (html[i] != '<')
        {
            ++i;
            continue;
        }
        if (html.substr(i, 4) == "<!--")
        {
            const size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        size_t name = i + 1 + (closing ? 1 : 0);
        if (name >= html.size() || !IsLetter(html[name]))
        {
            if (name < html.size() && (html[name] == '!' || html[name] == '?'))
            {
                i = FindTagEnd(html, name);
                continue;
            }
            ++i;
            continue;
        }
        std::string tag;
        size_t end = name;
        while (end < html.size() && (IsLetter(html[end]) || (html[end] >= '0' && html[end] <= '9') ||
                                     html[end] == '-' || html[end] == ':'))
        {
            // Opening and closing names are cut to 32 characters alike, so long ones still match.
            if (tag.size() < 32)
                tag += Lower(html[end]);
            ++end;
        }
        const size_t tagStart = i;
        i = FindTagEnd(html, end) + 1;

        if (closing)
        {
            // The innermost match closes with everything opened inside it: with div, table and b
            // open, a div end tag empties the stack and takes one off tables. An end tag without a
            // match changes nothing.
            for (size_t depth = open.size(); depth-- > 0;)
                if (open[depth] == tag)
                {
                    for (size_t k = depth; k < open.size(); ++k)
                        if (open[k] == "table")
                            --tables;
                    open.resize(depth);
                    break;
                }
            continue;
        }
        if (tag == "plaintext")
            return html.size();
        if (IsRawText(tag))
        {
            // Scanning resumes on the end tag itself, which closes nothing because raw text names
            // are never pushed.
            i = FindEndTag(html, tag, i);
            continue;
        }
        if (IsUncounted(tag))
            continue;
        open.push_back(tag);
        if (tag == "table")
            ++tables;
        // The tag is already counted here: with maxTables 4, the fifth open table is cut, its own
        // tag included.
        if (open.size() > maxDepth || tables > maxTables)
            return tagStart;
    }
    return html.size();
}
