// What a handler of the local server sees: the request, and the writer of its reply.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rz::web {

struct Header {
  std::string name;
  std::string value;
};

// HTTP field names compare without regard to ASCII case.
bool sameFieldName(std::string_view a, std::string_view b);

class Request {
 public:
  // Reads the body on demand: nothing when it is longer than `limit` or cannot be read.
  using BodyReader = std::function<std::optional<std::string>(std::uint64_t limit)>;

  // Nothing when the target is neither "*", origin-form nor absolute-form, or its path holds a
  // malformed escape. The Host is the authority of an absolute target when it has one, else the
  // first Host header. Without a reader the body is empty.
  static std::optional<Request> make(std::string method, std::string target,
                                     std::vector<Header> headers, BodyReader body = {});
  // A reader over a body already in memory, for handlers driven without a socket.
  static BodyReader bodyOf(std::string body);

  const std::string& method() const { return method_; }  // exactly as sent
  const std::string& target() const { return target_; }  // raw request-target
  const std::string& path() const { return path_; }      // percent-decoded
  const std::string& rawQuery() const { return rawQuery_; }
  const std::string& host() const { return host_; }
  const std::vector<Header>& headers() const { return headers_; }
  // The first header of that name, matched without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;

  // The body is read from the connection only when a handler asks. It is read once: later calls
  // return the first outcome whatever their limit.
  std::optional<std::string> readBody(std::uint64_t limit);

 private:
  Request() = default;

  std::string method_, target_, path_, rawQuery_, host_;
  std::vector<Header> headers_;
  BodyReader reader_;
  bool bodyTried_ = false;
  std::optional<std::string> body_;
};

// Collects one reply; the server sends it once the handler returns. A handler that writes
// nothing sends status 200 with an empty body.
class ReplyWriter {
 public:
  // Replaces a header of the same name. Ignored once the reply is written. CR and LF in a value
  // become spaces; a name that is not an HTTP token is dropped.
  void setHeader(std::string_view name, std::string_view value);
  // Sets the status and the whole body. Only the first call counts.
  void write(int status, std::string_view body);

  bool written() const { return written_; }
  int status() const { return status_; }
  const std::string& body() const { return body_; }
  const std::vector<Header>& headers() const { return headers_; }
  std::optional<std::string_view> header(std::string_view name) const;

 private:
  bool written_ = false;
  int status_ = 200;
  std::string body_;
  std::vector<Header> headers_;
};

using Handler = std::function<void(ReplyWriter&, Request&)>;

}  // namespace rz::web
