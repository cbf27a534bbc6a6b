// Errors travel as values next to results; nothing is thrown across subsystems.
#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace rz {

namespace json {
class Value;
}

// A failure reported by the account service, or raised by the session itself.
// Its text is Code; Data (the decoded failing reply) is kept but read by nobody.
struct ApiErr {
  int Status = 0;
  std::string Code;
  std::shared_ptr<const json::Value> Data;
};

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  explicit Error(ApiErr api) : text_(api.Code), api_(std::move(api)) {}

  static Error api(int status, std::string code) { return Error(ApiErr{status, std::move(code), {}}); }

  // The error's text: an ApiErr's Code, or the plain message.
  const std::string& text() const { return text_; }
  const ApiErr* apiErr() const { return api_ ? &*api_ : nullptr; }
  bool isApi() const { return api_.has_value(); }

 private:
  std::string text_;
  std::optional<ApiErr> api_;
};

// Either a value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error err) : v_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

// Success or an Error, for operations without a result.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error err) : err_(std::move(err)) {}
  static Status success() { return {}; }

  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(err_);
    return *err_;
  }

 private:
  std::optional<Error> err_;
};

}  // namespace rz
