/*
 * Implements the request and reply objects that handlers use, apart from the socket layer.
 * Request::make splits the target into path and query and picks the Host, and the body is pulled
 * once, lazily, through the BodyReader; ReplyWriter keeps its headers free of line breaks and
 * records only the first write. Header lookups compare names without ASCII case and return the
 * first match.
 */
#include "web/message.h"

#include <utility>

#include "web/url.h"

namespace rz::web {

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The HTTP token set: letters, digits and these fifteen symbols; anything else, space and colon
// included, cannot appear in a field name.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

std::optional<std::string_view> findHeader(const std::vector<Header>& headers,
                                           std::string_view name) {
  for (const Header& h : headers) {
    if (sameFieldName(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

}  // namespace

bool sameFieldName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters fold; all other bytes must be equal.
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::optional<Request> Request::make(std::string method, std::string target,
                                     std::vector<Header> headers, BodyReader body) {
  auto parts = parseTarget(target);
  if (!parts) return std::nullopt;
  Request r;
  r.method_ = std::move(method);
  r.target_ = std::move(target);
  r.path_ = std::move(parts->path);
  r.rawQuery_ = std::move(parts->rawQuery);
  r.headers_ = std::move(headers);
  if (!parts->authority.empty()) {
    r.host_ = std::move(parts->authority);
  } else if (auto host = findHeader(r.headers_, "Host")) {
    r.host_ = std::string(*host);
  }
  r.reader_ = std::move(body);
  return r;
}

Request::BodyReader Request::bodyOf(std::string body) {
  return [b = std::move(body)](std::uint64_t limit) -> std::optional<std::string> {
    // The in-memory reader applies the same limit as a socket body would.
    if (b.size() > limit) return std::nullopt;
    return b;
  };
}

std::optional<std::string_view> Request::header(std::string_view name) const {
  return findHeader(headers_, name);
}

std::optional<std::string> Request::readBody(std::uint64_t limit) {
  // Every outcome, nullopt included, is cached, so a failed read is never retried.
  if (!bodyTried_) {
    bodyTried_ = true;
    // Without a reader the body is empty rather than absent.
    body_ = reader_ ? reader_(limit) : std::optional<std::string>(std::string());
  }
  return body_;
}

void ReplyWriter::setHeader(std::string_view name, std::string_view value) {
  if (written_ || name.empty()) return;
  for (char c : name) {
    if (!isTokenChar(c)) return;
  }
  std::string v(value);
  for (char& c : v) {
    // Turning CR and LF into spaces stops a value from starting a new line in the reply head.
    if (c == '\r' || c == '\n') c = ' ';
  }
  // Only the first header of the same name is replaced; as setHeader never adds a duplicate, there
  // is at most one.
  for (Header& h : headers_) {
    if (sameFieldName(h.name, name)) {
      h.value = std::move(v);
      return;
    }
  }
  headers_.push_back({std::string(name), std::move(v)});
}

void ReplyWriter::write(int status, std::string_view body) {
  if (written_) return;
  written_ = true;
  status_ = status;
  body_.assign(body);
}

std::optional<std::string_view> ReplyWriter::header(std::string_view name) const {
  return findHeader(headers_, name);
}

}  // namespace rz::web
