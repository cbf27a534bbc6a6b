// libcurl, loaded on the first exchange rather than when the process starts: with what it links
// (TLS, Kerberos, LDAP, SSH...) it costs more start-up time than the rest of the program, and a
// run often sends nothing before the user logs in.
#pragma once

#include <curl/curl.h>

#include <string>

namespace rz::net::detail {

// The entry points this client uses, with the types of libcurl's own header.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_free) free;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_strerror) url_strerror;
};

// Loads and initialises the library once, on the first call from any thread. nullptr when that
// failed; `why` then says why (the same text on every later call).
const CurlLibrary* curlLibrary(std::string* why = nullptr);

}  // namespace rz::net::detail
