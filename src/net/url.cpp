#include "net/url.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace rz::net::detail {
namespace {

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Length of a leading "scheme:" (without the colon), or 0.
std::size_t schemeLength(std::string_view s) {
  // A scheme must begin with a letter, so "1x:y" counts as having none.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
  std::size_t i = 1;
  while (i < s.size() && isSchemeChar(s[i])) ++i;
  return i < s.size() && s[i] == ':' ? i : 0;
}

// The components of a reference; absent parts stay empty optionals.
struct Parts {
  std::optional<std::string_view> scheme, authority, query;
  std::string_view path;
};

Parts split(std::string_view s) {
  Parts p;
  // The fragment goes first so that a '/' or '?' inside it is never taken for a path or query.
  s = s.substr(0, s.find('#'));
  if (std::size_t n = schemeLength(s)) {
    p.scheme = s.substr(0, n);
    s.remove_prefix(n + 1);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    // npos is the largest value, so with neither '/' nor '?' present end is npos and the whole
    // rest becomes the authority.
    std::size_t end = std::min(s.find('/'), s.find('?'));
    p.authority = s.substr(0, end);
    // remove_prefix needs a count no larger than the size, hence npos is mapped to the whole
    // remainder.
    s.remove_prefix(end == std::string_view::npos ? s.size() : end);
  }
  std::size_t q = s.find('?');
  p.path = s.substr(0, q);
  // "p?" gives a present but empty query, which reassembly writes back as a bare '?'.
  if (q != std::string_view::npos) p.query = s.substr(q + 1);
  return p;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Drops the last output segment with its slash: out "/a/b" becomes "/a", so "/a/b/../c" ends
      // as "/a/c".
      std::size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Searching from 1 keeps a leading '/' with its segment, so each pass moves one "/seg" into
      // out.
      std::size_t next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> urlShapeProblem(std::string_view url) {
  std::size_t n = schemeLength(url);
  if (n == 0 || url.substr(n, 3) != "://") return "missing scheme";
  std::string_view rest = url.substr(n + 3);
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
    return "missing host";
  }
  return std::nullopt;
}

std::optional<std::string> resolveReference(std::string_view base, std::string_view ref) {
  Parts b = split(base), r = split(ref);
  if (!b.scheme) return std::nullopt;
  Parts t;
  std::string path;
  // An absolute reference replaces everything, authority and query included; only its path is
  // normalised.
  if (r.scheme) {
    t = r;
    path = removeDotSegments(r.path);
  } else {
    t.scheme = b.scheme;
    if (r.authority) {
      t.authority = r.authority;
      path = removeDotSegments(r.path);
      t.query = r.query;
    } else {
      t.authority = b.authority;
      // A reference such as "?q" or "" keeps the base path as it is and takes the base query only
      // when it brings none.
      if (r.path.empty()) {
        path = b.path;
        t.query = r.query ? r.query : b.query;
      } else {
        if (r.path.front() == '/') {
          path = removeDotSegments(r.path);
        } else if (b.authority && b.path.empty()) {
          std::string rooted = "/";
          rooted += r.path;
          path = removeDotSegments(rooted);
        } else {
          // Base path "/a/b" and reference "c/d" merge to "/a/c/d"; a base path without '/'
          // contributes nothing.
          std::size_t slash = b.path.rfind('/');
          std::string merged(slash == std::string_view::npos ? std::string_view()
                                                             : b.path.substr(0, slash + 1));
          path = removeDotSegments(merged + std::string(r.path));
        }
        t.query = r.query;
      }
    }
  }
  // Each branch above sets t.scheme, from the reference or the base, so it is always present here.
  std::string out(*t.scheme);
  out += ":";
  if (t.authority) {
    out += "//";
    out += *t.authority;
  }
  out += path;
  if (t.query) {
    out += '?';
    out += *t.query;
  }
  return out;
}

}  // namespace rz::net::detail
