// WinHTTP backend. One session handle for the client; a connection and a request handle for each
// hop of a send.
//
// WinHTTP has no overall limit, and closing a handle from another thread does not abort a
// request everywhere (Wine), so the limit is a deadline checked between phases, with every
// time-out set to the time left. Redirects are followed here, one hop at a time, so that the
// deadline also bounds them and every redirect code behaves the same on every WinHTTP (Wine
// follows neither 303 nor 308). Cookies are kept by our own jar: WinHTTP's store is not held to
// RFC 6265 everywhere (Wine ignores expiry and matches domains by substring).
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <limits>

#include "net/cookie_jar.h"
#include "net/http_client.h"
#include "net/request_check.h"
#include "net/url.h"

namespace rz::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
constexpr DWORD kSocketTimedOut = 10060;  // WSAETIMEDOUT, which Wine reports for time-outs

struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET handle) : h(handle) {}
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

std::string utf8(std::wstring_view s) {
  if (s.empty()) return {};
  int len = static_cast<int>(s.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

// UTF-8 to UTF-16; nothing when the bytes are not UTF-8.
std::optional<std::wstring> widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  if (s.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  int len = static_cast<int>(s.size());
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), len, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), len, out.data(), n);
  return out;
}

// Header fields travel as bytes, which WinHTTP carries one per UTF-16 unit.
std::wstring bytesToWide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (char c : s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string wideToBytes(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    if (c > 0xff) return utf8(s);  // not a byte string after all
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string errorText(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE;
  DWORD n = FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n ? utf8(std::wstring_view(buf, n)) : std::string();
  if (buf) LocalFree(buf);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  std::string number = "WinHTTP error " + std::to_string(code);
  return text.empty() ? number : text + " (" + number + ")";
}

HttpFailure noReply(std::string text) {
  return {HttpFailure::NoReply, std::move(text)};
}

HttpFailure noReply(DWORD code) {
  if (code == ERROR_WINHTTP_TIMEOUT || code == kSocketTimedOut) {
    return noReply("timed out (" + errorText(code) + ")");
  }
  return noReply(errorText(code));
}

HttpFailure timedOut() {
  return noReply("timed out");
}

HttpFailure badUrl(const std::string& url, const std::string& why) {
  return {HttpFailure::BadUrl, "bad URL \"" + url + "\": " + why};
}

// The characters of a registered name or an IP literal; anything else (a space, a quote, a
// control character) is refused before WinHTTP sees the host.
bool isHostChar(wchar_t c) {
  if (c >= 0x80) return true;  // an internationalised name, left to name resolution
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return true;
  return std::wstring_view(L"-._~%!$&'()*+,;=[]:").find(c) != std::wstring_view::npos;
}

// One hop's destination.
struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring object;  // path and query, without the fragment
  detail::CookieSite site;

  bool sameOrigin(const Target& o) const {
    return secure == o.secure && port == o.port && site.host == o.site.host;
  }
};

std::variant<Target, HttpFailure> crack(const std::string& url) {
  if (url.find('\0') != std::string::npos) return badUrl(url, "NUL byte");
  if (auto problem = detail::urlShapeProblem(url)) return badUrl(url, *problem);
  std::optional<std::wstring> wide = widen(url);
  if (!wide) return badUrl(url, "not UTF-8");
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide->c_str(), static_cast<DWORD>(wide->size()), 0, &parts)) {
    return badUrl(url, errorText(GetLastError()));
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return badUrl(url, "unsupported scheme");
  }
  Target t;
  t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  if (t.host.empty()) return badUrl(url, "empty host");
  if (!std::all_of(t.host.begin(), t.host.end(), isHostChar)) return badUrl(url, "bad host name");
  std::wstring path;
  if (parts.lpszUrlPath) path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (path.empty() || path.front() != L'/') path.insert(0, L"/");
  t.object = path;
  if (parts.lpszExtraInfo) t.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  t.object = t.object.substr(0, t.object.find(L'#'));

  t.site.secure = t.secure;
  t.site.host = utf8(t.host);
  std::transform(t.site.host.begin(), t.site.host.end(), t.site.host.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  if (t.site.host.size() > 2 && t.site.host.front() == '[' && t.site.host.back() == ']') {
    t.site.host = t.site.host.substr(1, t.site.host.size() - 2);
  }
  t.site.path = utf8(path);
  return t;
}

// One response header's values, in order (Set-Cookie may repeat).
std::vector<std::string> headerValues(HINTERNET request, DWORD query) {
  std::vector<std::string> values;
  for (DWORD index = 0;;) {
    DWORD size = 0;
    DWORD at = index;
    WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, &at);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) break;
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    at = index;
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &size,
                             &at)) {
      break;
    }
    buf.resize(size / sizeof(wchar_t));
    values.push_back(wideToBytes(buf));
    if (at == index) break;  // no next index reported
    index = at;
  }
  return values;
}

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool isBodyMethod(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

struct HttpClient::Impl {
  std::chrono::milliseconds limit;
  std::size_t maxBody;
  HINTERNET session = nullptr;
  DWORD openError = 0;
  detail::CookieJar cookies;

  Impl(std::chrono::milliseconds l, std::size_t m) : limit(l), maxBody(m) {
    // No agent: the caller's User-Agent header is the only one. The system's proxy settings
    // apply (automatic where the system offers it, else WinHTTP's own).
    session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) {
      session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!session) openError = GetLastError();
  }

  ~Impl() {
    if (session) WinHttpCloseHandle(session);
  }

  HttpResult send(const HttpRequest& req);
};

HttpResult HttpClient::Impl::send(const HttpRequest& req) {
  const Clock::time_point deadline = Clock::now() + limit;
  auto left = [deadline] {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  };
  // Every WinHTTP time-out of the handle becomes the time left (at least 1 ms: 0 means none).
  auto setTimeouts = [&left](HINTERNET h) {
    int ms = static_cast<int>(std::clamp<long long>(left(), 1, std::numeric_limits<int>::max()));
    WinHttpSetTimeouts(h, ms, ms, ms, ms);
    DWORD value = static_cast<DWORD>(ms);
    WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof value);
  };

  auto cracked = crack(req.url);
  if (auto* f = std::get_if<HttpFailure>(&cracked)) return *f;
  Target target = std::get<Target>(std::move(cracked));
  if (auto problem = detail::requestProblem(req)) return noReply(*problem);
  if (!session) return noReply(openError);

  std::string url = req.url;
  std::string method = detail::methodOf(req);
  const std::string* body = req.body ? &*req.body : nullptr;
  static const std::string kEmpty;
  // Methods that carry content get a Content-Length even when nothing is given.
  if (!body && isBodyMethod(method)) body = &kEmpty;
  if (body && body->size() > std::numeric_limits<DWORD>::max()) {
    return noReply("request body too large");
  }
  auto headers = req.headers;

  for (int hop = 0;; ++hop) {
    if (left() <= 0) return timedOut();
    Handle connection(WinHttpConnect(session, target.host.c_str(), target.port, 0));
    if (!connection.h) return noReply(GetLastError());
    const std::wstring wideMethod = bytesToWide(method);
    Handle request(WinHttpOpenRequest(connection.h, wideMethod.c_str(), target.object.c_str(),
                                      nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      target.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request.h) return noReply(GetLastError());

    if (detail::isLoopbackHost(target.site.host)) {
      WINHTTP_PROXY_INFO direct{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
      WinHttpSetOption(request.h, WINHTTP_OPTION_PROXY, &direct, sizeof direct);
    }
    DWORD ours = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &ours, sizeof ours)) {
      return noReply(GetLastError());
    }
    // Where WinHTTP decodes gzip itself it also asks for it; where it cannot, nothing is asked.
    DWORD decode = WINHTTP_DECOMPRESSION_FLAG_GZIP;
    WinHttpSetOption(request.h, WINHTTP_OPTION_DECOMPRESSION, &decode, sizeof decode);

    std::wstring block;
    for (const auto& [name, value] : headers) {
      block += bytesToWide(name) + L": " + bytesToWide(value) + L"\r\n";
    }
    if (std::string jar = cookies.header(target.site, unixNow()); !jar.empty()) {
      block += L"Cookie: " + bytesToWide(jar) + L"\r\n";
    }
    DWORD bodyLen = body ? static_cast<DWORD>(body->size()) : 0;
    setTimeouts(request.h);
    if (!WinHttpSendRequest(request.h,
                            block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : block.c_str(),
                            block.empty() ? 0 : static_cast<DWORD>(-1),
                            bodyLen ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA,
                            bodyLen, bodyLen, 0)) {
      return noReply(GetLastError());
    }
    if (left() <= 0) return timedOut();
    setTimeouts(request.h);
    if (!WinHttpReceiveResponse(request.h, nullptr)) return noReply(GetLastError());

    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return noReply(GetLastError());
    }
    const std::int64_t now = unixNow();
    for (const std::string& setCookie : headerValues(request.h, WINHTTP_QUERY_SET_COOKIE)) {
      cookies.store(target.site, setCookie, now);
    }

    // Any 3xx that names a Location is followed, as libcurl does.
    std::vector<std::string> location;
    if (status >= 300 && status < 400) location = headerValues(request.h, WINHTTP_QUERY_LOCATION);
    if (!location.empty() && !location.front().empty()) {
      if (hop == kMaxRedirects) return noReply("too many redirects");
      std::optional<std::string> next = detail::resolveReference(url, location.front());
      if (!next) return noReply("bad redirect to \"" + location.front() + "\"");
      auto nextCracked = crack(*next);
      if (auto* f = std::get_if<HttpFailure>(&nextCracked)) return noReply(f->text);
      Target nextTarget = std::get<Target>(std::move(nextCracked));
      // A POST becomes a GET on 301, 302 and 303; any other method is repeated with its body
      // (as the libcurl backend does).
      if (method == "POST" && (status == 301 || status == 302 || status == 303)) {
        method = "GET";
        body = nullptr;
      }
      // Credentials stay with the origin they were meant for.
      if (!nextTarget.sameOrigin(target)) {
        std::erase_if(headers, [](const auto& h) {
          return detail::sameName(h.first, "Authorization") || detail::sameName(h.first, "Cookie");
        });
      }
      url = std::move(*next);
      target = std::move(nextTarget);
      continue;
    }

    // From here the reply counts; the time limit or a failed read only cuts the body short.
    HttpResponse reply{static_cast<int>(status), {}};
    while (reply.body.size() < maxBody && left() > 0) {
      setTimeouts(request.h);
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request.h, &available) || available == 0) break;
      std::size_t want = std::min<std::size_t>(available, maxBody - reply.body.size());
      std::size_t at = reply.body.size();
      reply.body.resize(at + want);
      DWORD got = 0;
      BOOL ok = WinHttpReadData(request.h, reply.body.data() + at, static_cast<DWORD>(want), &got);
      reply.body.resize(at + (ok ? got : 0));
      if (!ok || got == 0) break;
    }
    return reply;
  }
}

HttpClient::HttpClient(std::chrono::milliseconds perExchange, std::size_t maxBody)
    : impl_(std::make_unique<Impl>(perExchange, maxBody)) {}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::send(const HttpRequest& req) {
  return impl_->send(req);
}

}  // namespace rz::net
