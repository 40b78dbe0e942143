#pragma once
#include <cstddef>
#include <string_view>

// litehtml's layout (and the HTML parser under it) grow much faster than the page with
// the depth of nested elements, and nested tables exponentially. Before a page is laid
// out it is cut where it opens an element deeper than maxDepth, or a table inside more
// than maxTables others. The depth is read from the tags as they stand: elements whose
// end tag may be left out (p, li, td, ...) and void elements do not count, an end tag
// closes up to the nearest open element of its name, and comments and the text of
// script, style and similar elements are skipped. Returns how many bytes to keep: the
// whole page, or the offset of the tag that went too deep.
size_t LimitPageNesting(std::string_view html, size_t maxDepth, size_t maxTables);

inline constexpr size_t c_MaxPageDepth = 200;
inline constexpr size_t c_MaxPageTables = 4;
