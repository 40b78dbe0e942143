#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Address helpers shared by the HTTP requests and the web view. Addresses are narrow
// (UTF-8 or the caller's bytes); nothing here looks a name up.

// Percent-encodes what would end or split a request line: control characters, blanks and
// bytes from 0x7F on. Every other character passes as the caller built it.
std::string EncodeRequestTarget(std::string_view text);

// Splits "host", "host:port", "[v6]" or "[v6]:port" into the name to connect to and the
// port (defaultPort when none is given). False for an empty host, a port outside 1 to
// 65535, or characters that cannot stand in a host name (blanks, controls, "/", "@", ...).
[[nodiscard]] bool SplitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port);

// What a log line may show of an address: scheme, host and path. The query (which can
// carry the login values), the fragment and any user name or password are left out.
std::string UrlForLog(std::string_view url);

// The reference (an href or src of a page) resolved against the page's base address:
// relative paths, "..", "//host/..." and absolute addresses as a browser takes them.
// Empty when either cannot be parsed.
std::string ResolveUrl(std::string_view base, std::string_view reference);

// True for "http://" and "https://" addresses (any case), the only ones fetched.
bool IsHttpUrl(std::string_view url);
