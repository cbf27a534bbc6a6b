/*
 * Loads libcurl.so.4 at run time with dlopen, binds each entry point of CurlLibrary by name, then
 * runs curl_global_init once. curlLibrary keeps the result in a function-local static. The load
 * therefore happens on the first call, and concurrent first calls wait for it. A failure is
 * remembered with its reason rather than retried.
 */
#include "net/curl_library.h"

#include <dlfcn.h>

namespace rz::net::detail {
namespace {

struct Loaded {
  CurlLibrary lib{};
  bool ok = false;
  std::string why;
};

template <typename Fn>
bool bind(void* handle, const char* name, Fn& fn, std::string& why) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  // Only the first missing name is kept, since why is written only while it is still empty.
  if (!fn && why.empty()) why = std::string("libcurl has no ") + name;
  return fn != nullptr;
}

Loaded load() {
  Loaded l;
  // Never closed: handles and shares made from it live until the process ends.
  void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* err = dlerror();
    l.why = std::string("libcurl could not be loaded: ") + (err ? err : "unknown error");
    return l;
  }
  CurlLibrary& c = l.lib;
  // curl_global_init is needed only here, so it is not kept in the struct.
  decltype(&::curl_global_init) global_init = nullptr;
  bool ok = bind(h, "curl_global_init", global_init, l.why);
  // bind comes first in each && so every symbol is still looked up after a failure; ok simply
  // stays false.
  ok = bind(h, "curl_easy_init", c.easy_init, l.why) && ok;
  ok = bind(h, "curl_easy_setopt", c.easy_setopt, l.why) && ok;
  ok = bind(h, "curl_easy_getinfo", c.easy_getinfo, l.why) && ok;
  ok = bind(h, "curl_easy_perform", c.easy_perform, l.why) && ok;
  ok = bind(h, "curl_easy_reset", c.easy_reset, l.why) && ok;
  ok = bind(h, "curl_easy_cleanup", c.easy_cleanup, l.why) && ok;
  ok = bind(h, "curl_easy_strerror", c.easy_strerror, l.why) && ok;
  ok = bind(h, "curl_free", c.free, l.why) && ok;
  ok = bind(h, "curl_share_init", c.share_init, l.why) && ok;
  ok = bind(h, "curl_share_setopt", c.share_setopt, l.why) && ok;
  ok = bind(h, "curl_share_cleanup", c.share_cleanup, l.why) && ok;
  ok = bind(h, "curl_slist_append", c.slist_append, l.why) && ok;
  ok = bind(h, "curl_slist_free_all", c.slist_free_all, l.why) && ok;
  ok = bind(h, "curl_url", c.url, l.why) && ok;
  ok = bind(h, "curl_url_set", c.url_set, l.why) && ok;
  ok = bind(h, "curl_url_get", c.url_get, l.why) && ok;
  ok = bind(h, "curl_url_cleanup", c.url_cleanup, l.why) && ok;
  ok = bind(h, "curl_url_strerror", c.url_strerror, l.why) && ok;
  if (!ok) return l;
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.why = "libcurl could not be initialised";
    return l;
  }
  l.ok = true;
  return l;
}

}  // namespace

const CurlLibrary* curlLibrary(std::string* why) {
  static const Loaded loaded = load();
  // why is written only on failure and left untouched on success.
  if (!loaded.ok && why) *why = loaded.why;
  return loaded.ok ? &loaded.lib : nullptr;
}

}  // namespace rz::net::detail
