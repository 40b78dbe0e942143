#include "platform/web/WebMasterStyleSheet.h"

// Kept small on purpose: what a page of the web host needs to look like a page, and the
// elements whose content must never show (head, scripts, styles).
const char* const c_WebMasterStyleSheet = R"css(
html { display: block; }
head, title, meta, link, base, style, script, noscript, template { display: none; }
body { display: block; margin: 8px; }

div, p, address, blockquote, center, dl, dt, dd, form, pre, hr, ul, ol, menu, dir,
header, footer, section, article, nav, main, aside, figure, figcaption,
h1, h2, h3, h4, h5, h6 { display: block; }
p, dl, blockquote, figure { margin-top: 1em; margin-bottom: 1em; }
dd { margin-left: 40px; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
center { text-align: center; }
address { font-style: italic; }

h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }

b, strong { font-weight: bold; }
i, em, cite, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
pre, code, tt, kbd, samp { font-family: monospace; }
pre { white-space: pre; margin-top: 1em; margin-bottom: 1em; }

a { color: #0000EE; text-decoration: underline; cursor: pointer; }

ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
ol ol, ul ol { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }

hr { border-style: solid; border-width: 1px; border-color: #808080; margin-top: 0.5em; margin-bottom: 0.5em; }

table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
table[border] { border-style: solid; border-color: #808080; }
table[border] td, table[border] th { border-style: solid; border-width: 1px; border-color: #808080; }

img { display: inline-block; }
br { display: block; }
)css";
