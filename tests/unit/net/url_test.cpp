/*
 * Tests `urlShapeProblem` on absolute URLs that must pass and on malformed or relative ones that
 * must be rejected. Tests `resolveReference` against reference-resolution cases and the forms
 * redirect targets take.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace rz::net::detail {
namespace {

TEST(Url, Shape) {
  for (const char* url :
       {"http://h", "https://vault.example:8443/base", "http://[::1]:80/", "http://user@h/"}) {
    EXPECT_FALSE(urlShapeProblem(url)) << url;
  }
  // Rejected: no scheme, an empty or missing authority, a scheme starting with a digit or
  // containing a space, and a bare path.
  for (const char* url : {"", "h/x", "://h/x", "http:/h/x", "http:///x", "http://", "http://?q",
                          "http://#f", "1http://h/", "ht tp://h/", "/api/vault"}) {
    EXPECT_TRUE(urlShapeProblem(url)) << url;
  }
}

// The reference resolution examples of RFC 3986 section 5.4, and the Location forms servers use.
TEST(Url, ResolvesReferences) {
  const std::string base = "http://a/b/c/d;p?q";
  // Each pair is a reference and its expected result against `base`. Fragments are dropped from
  // results, so "#s" yields `base` itself, and ".." segments never climb above the root.
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"https://other.example:8443/x?y#z", "https://other.example:8443/x?y"},
  };
  for (const auto& [ref, want] : cases) {
    EXPECT_EQ(resolveReference(base, ref), want) << ref;
  }
  // A base with no path gets "/" before a relative reference.
  EXPECT_EQ(resolveReference("http://127.0.0.1:8080", "next"), "http://127.0.0.1:8080/next");
  // An absolute-path reference replaces the base's path, query and fragment.
  EXPECT_EQ(resolveReference("http://127.0.0.1:8080/api/vault?x=1#f", "/login"),
            "http://127.0.0.1:8080/login");
  // A base without a scheme and authority cannot be resolved against, so the result is `nullopt`.
  EXPECT_EQ(resolveReference("/relative", "/x"), std::nullopt);
}

}  // namespace
}  // namespace rz::net::detail
