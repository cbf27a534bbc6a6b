// libcurl backend. Easy handles are pooled so that kept-alive connections serve later sends;
// cookies, DNS and TLS sessions live in one share that every handle joins.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "net/curl_library.h"
#include "net/http_client.h"
#include "net/request_check.h"
#include "net/url.h"

namespace rz::net {
namespace {

constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxIdleHandles = 4;

// The loaded library; only reached after a client found it loaded.
const detail::CurlLibrary& lib() {
  return *detail::curlLibrary();
}

struct UrlDeleter {
  void operator()(CURLU* u) const { lib().url_cleanup(u); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { lib().slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

struct CurlStr {
  char* p = nullptr;
  ~CurlStr() { lib().free(p); }
};

HttpFailure badUrl(const std::string& url, std::string_view why) {
  return {HttpFailure::BadUrl, "bad URL \"" + url + "\": " + std::string(why)};
}

// Parses the address as libcurl will use it; only http and https with a host are accepted.
std::variant<UrlPtr, HttpFailure> parseUrl(const std::string& url) {
  if (url.find('\0') != std::string::npos) return badUrl(url, "NUL byte");
  if (auto problem = detail::urlShapeProblem(url)) return badUrl(url, *problem);
  if (std::string why; !detail::curlLibrary(&why)) return HttpFailure{HttpFailure::NoReply, why};
  UrlPtr u(lib().url());
  if (!u) return HttpFailure{HttpFailure::NoReply, "out of memory"};
  if (CURLUcode rc = lib().url_set(u.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    return badUrl(url, lib().url_strerror(rc));
  }
  CurlStr scheme;
  if (CURLUcode rc = lib().url_get(u.get(), CURLUPART_SCHEME, &scheme.p, 0); rc != CURLUE_OK) {
    return badUrl(url, lib().url_strerror(rc));
  }
  if (std::string_view(scheme.p) != "http" && std::string_view(scheme.p) != "https") {
    return badUrl(url, "unsupported scheme");
  }
  CurlStr host;
  if (CURLUcode rc = lib().url_get(u.get(), CURLUPART_HOST, &host.p, 0); rc != CURLUE_OK) {
    return badUrl(url, lib().url_strerror(rc));
  }
  if (!*host.p) return badUrl(url, "empty host");
  return u;
}

// Loopback never goes through a proxy; the user's own exceptions still apply.
std::string noProxyList() {
  std::string list = "localhost,127.0.0.0/8,::1";
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  if (env && *env) {
    if (std::string_view(env) == "*") return "*";
    list += ",";
    list += env;
  }
  return list;
}

// What one transfer has seen so far. Header blocks of redirects and interim replies pass
// through too; only a final block makes the exchange count as answered.
struct Transfer {
  CURL* h = nullptr;
  std::size_t maxBody = 0;
  std::string body;
  bool inBlock = false;
  bool blockHasLocation = false;
  long blockStatus = 0;
  bool answered = false;  // a block with a final status ended, and no redirect follows it
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->inBlock = true;
    t->blockHasLocation = false;
    t->answered = false;
  } else if (line == "\r\n" || line == "\n") {
    if (t->inBlock) {
      t->inBlock = false;
      long status = 0;
      lib().easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
      t->blockStatus = status;
      // libcurl follows any 3xx that names a Location.
      bool redirect = status >= 300 && status < 400 && t->blockHasLocation;
      t->answered = status >= 200 && !redirect;
    }
  } else if (line.size() > 9 && detail::sameName(line.substr(0, 9), "location:")) {
    t->blockHasLocation = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
  }
  return size * count;
}

// Keeps at most maxBody bytes; a shorter return aborts the transfer so the rest is never read.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * count;
  if (t->body.empty()) {
    // Sized once from the announced length, rather than grown by doubling, for large vaults.
    curl_off_t announced = -1;
    lib().easy_getinfo(t->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) {
      t->body.reserve(std::min(static_cast<std::size_t>(announced), t->maxBody));
    }
  }
  std::size_t take = std::min(len, t->maxBody - t->body.size());
  t->body.append(data, take);
  return take;
}

SlistPtr headerList(const HttpRequest& req) {
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    curl_slist* grown = lib().slist_append(list, line.c_str());
    if (!grown) return false;
    list = grown;
    return true;
  };
  bool ok = true;
  for (const auto& [name, value] : req.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    ok = ok && add(value.empty() ? name + ";" : name + ": " + value);
  }
  // An empty value removes the header libcurl would add of its own accord.
  for (const char* own : {"Accept", "Expect", "Content-Type"}) {
    if (!detail::hasHeader(req, own)) ok = ok && add(std::string(own) + ":");
  }
  SlistPtr owned(list);
  if (!ok) owned.reset();
  return owned;
}

}  // namespace

struct HttpClient::Impl {
  std::chrono::milliseconds limit;
  std::size_t maxBody;
  std::once_flag shareOnce;
  CURLSH* share = nullptr;
  std::string unusable;  // why there is no share
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
  std::mutex poolMu;
  std::vector<CURL*> idle;

  Impl(std::chrono::milliseconds l, std::size_t m) : limit(l), maxBody(m) {}

  ~Impl() {
    for (CURL* h : idle) lib().easy_cleanup(h);
    if (share) lib().share_cleanup(share);
  }

  // Loads libcurl and makes the share on the first send.
  bool ready() {
    std::call_once(shareOnce, [this] {
      if (!detail::curlLibrary(&unusable)) return;
      share = lib().share_init();
      if (!share) {
        unusable = "libcurl could not be initialised";
        return;
      }
      lib().share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
      lib().share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
      lib().share_setopt(share, CURLSHOPT_USERDATA, this);
      for (curl_lock_data d :
           {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        lib().share_setopt(share, CURLSHOPT_SHARE, d);
      }
    });
    return share != nullptr;
  }

  static void lock(CURL*, curl_lock_data d, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->shareLocks.at(static_cast<std::size_t>(d)).lock();
  }
  static void unlock(CURL*, curl_lock_data d, void* user) {
    static_cast<Impl*>(user)->shareLocks.at(static_cast<std::size_t>(d)).unlock();
  }

  CURL* take() {
    {
      std::lock_guard g(poolMu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return lib().easy_init();
  }

  void give(CURL* h) {
    {
      std::lock_guard g(poolMu);
      if (idle.size() < kMaxIdleHandles) {
        idle.push_back(h);
        return;
      }
    }
    lib().easy_cleanup(h);
  }

  HttpResult send(const HttpRequest& req);
};

HttpResult HttpClient::Impl::send(const HttpRequest& req) {
  auto parsed = parseUrl(req.url);
  if (auto* f = std::get_if<HttpFailure>(&parsed)) return *f;
  if (!ready()) return HttpFailure{HttpFailure::NoReply, unusable};
  UrlPtr url = std::move(std::get<UrlPtr>(parsed));
  if (auto problem = detail::requestProblem(req)) {
    return HttpFailure{HttpFailure::NoReply, *problem};
  }
  SlistPtr headers = headerList(req);
  if (!headers) return HttpFailure{HttpFailure::NoReply, "out of memory"};

  // Pooled handles were reset (which keeps their live connections); every option is set here.
  CURL* h = take();
  if (!h) return HttpFailure{HttpFailure::NoReply, "libcurl could not be initialised"};

  Transfer t;
  t.h = h;
  t.maxBody = maxBody;
  char errText[CURL_ERROR_SIZE] = {};
  const std::string method = detail::methodOf(req);
  const std::string noProxy = noProxyList();

  lib().easy_setopt(h, CURLOPT_SHARE, share);
  lib().easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded or saved
  lib().easy_setopt(h, CURLOPT_CURLU, url.get());
  lib().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  lib().easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  lib().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  lib().easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  lib().easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
  lib().easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  lib().easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  lib().easy_setopt(h, CURLOPT_ERRORBUFFER, errText);
  lib().easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  lib().easy_setopt(h, CURLOPT_HEADERDATA, &t);
  lib().easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  lib().easy_setopt(h, CURLOPT_WRITEDATA, &t);

  // Methods that carry content get a Content-Length even when nothing is given.
  const std::string* body = req.body ? &*req.body : nullptr;
  static const std::string kEmpty;
  if (!body && (method == "POST" || method == "PUT" || method == "PATCH")) body = &kEmpty;
  if (body) {
    lib().easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    lib().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    // A POST becomes a GET on 301, 302 and 303 (libcurl's own rule). Any other method is
    // repeated with its body: libcurl would otherwise send its name without the body.
    if (method != "POST") {
      lib().easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
      lib().easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    }
  } else if (method == "HEAD") {
    lib().easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    lib().easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (method != "GET") lib().easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  CURLcode rc = lib().easy_perform(h);
  long status = 0;
  lib().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // No pointer into this frame stays behind in the pooled handle. The cookie file list goes
  // first: libcurl 7.88 keeps it after a transfer and a reset would lose it unfreed (the shared
  // cookies themselves stay).
  lib().easy_setopt(h, CURLOPT_COOKIEFILE, nullptr);
  lib().easy_reset(h);
  give(h);

  if (rc == CURLE_OK) return HttpResponse{static_cast<int>(status), std::move(t.body)};
  // Cut by the size cap, the time limit or a failed read once the reply was there: it counts.
  if (t.answered && rc != CURLE_TOO_MANY_REDIRECTS) {
    return HttpResponse{static_cast<int>(t.blockStatus), std::move(t.body)};
  }
  return HttpFailure{HttpFailure::NoReply,
                     *errText ? std::string(errText) : lib().easy_strerror(rc)};
}

HttpClient::HttpClient(std::chrono::milliseconds perExchange, std::size_t maxBody)
    : impl_(std::make_unique<Impl>(perExchange, maxBody)) {}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::send(const HttpRequest& req) {
  return impl_->send(req);
}

}  // namespace rz::net
