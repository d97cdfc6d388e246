// The origin the front end is served from inside the shell.
//
// A scheme of our own rather than https: the page is not on the secure web protocol, so its
// offline worker is never registered, and the host name is the same on every run, so the web
// view's storage for this origin persists. The front end tells it is on the desktop by this
// host name or by the bridge object (see bridge_script.h).
#pragma once

#include <string>
#include <string_view>

namespace zaqpop::local_origin {

// The build names the scheme: WebView2 on Windows serves its own origins over plain HTTP, so the
// Windows build passes ZAQPOP_LOCAL_SCHEME="http"; the host name is the same everywhere.
#ifndef ZAQPOP_LOCAL_SCHEME
#define ZAQPOP_LOCAL_SCHEME "zaqpop"
#endif
inline constexpr std::string_view kScheme = ZAQPOP_LOCAL_SCHEME;
inline constexpr std::string_view kHost = "zaqpop.localhost";
// The loopback host reserved for the bridge in the content policy (plain HTTP). The bridge
// itself travels over the web view's script message channel.
inline constexpr std::string_view kBridgeHost = "http://ipc.localhost";

// "zaqpop://zaqpop.localhost"
std::string origin();
// The address of the index document.
std::string index_url();
// Whether `url` lies on the local origin (scheme and host exactly, no user info or port).
bool contains(std::string_view url);
// The path part of an address on the local origin ("/" when it has none), without query or
// fragment.
std::string_view path_of(std::string_view url);

}  // namespace zaqpop::local_origin
