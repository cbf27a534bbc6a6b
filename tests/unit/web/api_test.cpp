// The guard, the reply helpers, the page and the icon, through the running server.
#include "web/api.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "unit/web/raw_client.h"
#include "unit/web/test_server.h"
#include "web/assets.h"

namespace rz::webtest {
namespace {

// The exact bytes of the guard's refusal. Every failing case must get this same reply, so nothing
// in it tells which check failed. The length 10 counts "forbidden" and its newline.
const std::string kForbidden =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\nContent-Length: 10\r\n\r\nforbidden\n";

// The refusal for the page and for API paths the server has no route for. 54 is the byte length of
// the message, in which the accented letter takes two bytes.
const std::string kPageRefusal =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\nContent-Length: 54\r\n\r\n"
    "Ravlo Zeveru : ouvrez la fen\xC3\xAAtre depuis le logiciel.\n";

// Builds the expected 200 reply byte for byte. closing adds the Connection: close header that the
// server sends after it leaves a too-large body unread.
std::string jsonReply(std::string_view body, bool closing = false) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
         "Cache-Control: no-store\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + (closing ? "Connection: close\r\n" : "") + "\r\n" +
         std::string(body);
}

// Content-Length is always sent, even for an empty body, and goes after the caller's headers. Each
// of those headers must end in CRLF.
std::string post(std::string_view path, std::string_view headers, std::string_view body = "") {
  return "POST " + std::string(path) + " HTTP/1.1\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The Host line that passes the guard. Together with tokenLine it makes the accepted header pair.
std::string hostLine() {
  return "Host: " + testHost() + "\r\n";
}
std::string tokenLine() {
  return "X-Ravlo: " + kToken + "\r\n";
}

// The reply of a request on a fresh connection.
std::string send(const std::string& request) {
  // A missing reply becomes "<no reply>", so the comparison fails with readable text instead of
  // reading an empty optional.
  return roundTrip(testPort(), request).value_or("<no reply>");
}

TEST(Guard, RefusesEveryFailedCheckAlike) {
  std::string port = std::to_string(testPort());
  // Same length as kToken, so a length check alone cannot refuse it and the byte comparison has
  // to.
  std::string wrongSameLength = kToken.substr(0, 63) + "0";
  std::string cases[] = {
      // Method other than POST, exactly.
      "GET /api/echo HTTP/1.1\r\n" + hostLine() + tokenLine() + "\r\n",
      "post /api/echo HTTP/1.1\r\n" + hostLine() + tokenLine() + "Content-Length: 0\r\n\r\n",
      // Host other than 127.0.0.1:<port>, byte for byte.
      post("/api/echo", "Host: localhost:" + port + "\r\n" + tokenLine()),
      post("/api/echo", "Host: 127.0.0.1\r\n" + tokenLine()),
      post("/api/echo", "Host: 127.0.0.1:0" + port + "\r\n" + tokenLine()),
      post("/api/echo", "Host: 127.0.0.1:" + port + ".\r\n" + tokenLine()),
      "POST http://localhost:" + port + "/api/echo HTTP/1.1\r\n" + hostLine() + tokenLine() +
          "Content-Length: 0\r\n\r\n",
      // Token missing, of another length, or different.
      post("/api/echo", hostLine()),
      post("/api/echo", hostLine() + "X-Ravlo: \r\n"),
      post("/api/echo", hostLine() + "X-Ravlo: " + kToken.substr(0, 63) + "\r\n"),
      post("/api/echo", hostLine() + "X-Ravlo: " + kToken + "0\r\n"),
      post("/api/echo", hostLine() + "X-Ravlo: " + wrongSameLength + "\r\n"),
      post("/api/echo", hostLine() + "X-Ravlo: " + wrongSameLength + "\r\n" + tokenLine()),
      post("/api/echo", hostLine() + "X-Ravlo-Token: " + kToken + "\r\n"),
  };
  // When two token headers are sent, only the first is read. A wrong one before the right one is
  // refused here, while the next test passes a wrong one placed after.
  for (const auto& request : cases) EXPECT_EQ(send(request), kForbidden) << request;
}

// Header names match in any case. /api/echo answers with the decoded body under "seen".
TEST(Guard, PassesTheRightRequestInItsForms) {
  std::string port = std::to_string(testPort());
  std::string want = jsonReply("{\"seen\":{\"a\":1}}\n");
  std::string cases[] = {
      post("/api/echo", hostLine() + tokenLine(), "{\"a\":1}"),
      post("/api/echo", hostLine() + "x-ravlo: " + kToken + "\r\n", "{\"a\":1}"),
      post("/api/echo", hostLine() + tokenLine() + "X-Ravlo: wrong\r\n", "{\"a\":1}"),
      // An absolute target's authority is the Host.
      "POST http://127.0.0.1:" + port + "/api/echo HTTP/1.1\r\nHost: elsewhere\r\n" + tokenLine() +
          "Content-Length: 7\r\n\r\n{\"a\":1}",
  };
  // With an absolute-form target, its authority is checked and "Host: elsewhere" is not.
  for (const auto& request : cases) EXPECT_EQ(send(request), want) << request;
}

TEST(Guard, DecodesOnlyAWholeObjectWithinTheLimit) {
  // 7 is the length of {"a":1}, so padded is exactly kMaxApiBody bytes.
  std::string padded = "{\"a\":1}" + std::string(web::kMaxApiBody - 7, ' ');
  struct Case {
    std::string body;
    std::string seen;
    bool closing = false;
  } cases[] = {
      {"", "{}"},
      {"{}", "{}"},
      {"null", "{}"},
      {"[1,2]", "{}"},
      {"\"text\"", "{}"},
      {"{\"a\":", "{}"},
      {"{\"a\":1} trailing", "{\"a\":1}"},
      {" {\"b\":\"<&>\",\"a\":[true,null]}{",
       "{\"a\":[true,null],\"b\":\"\\u003c\\u0026\\u003e\"}"},
      {padded, "{\"a\":1}"},       // exactly 1 MiB
      {padded + " ", "{}", true},  // one byte over: left unread, so the connection closes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(post("/api/echo", hostLine() + tokenLine(), c.body)),
              jsonReply("{\"seen\":" + c.seen + "}\n", c.closing))
        << c.body.substr(0, 40);
  }
}

TEST(Guard, RejectsAChunkedBodyOverTheLimit) {
  // The body is 7 bytes plus two chunks of kMaxApiBody / 2, over the limit even though its first
  // chunk alone holds a valid object. So the echo sees {} and the connection closes.
  std::string chunk(web::kMaxApiBody / 2, ' ');
  char size[32];
  // Chunk sizes are written in hex, as chunked encoding requires.
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
  std::string request = "POST /api/echo HTTP/1.1\r\n" + hostLine() + tokenLine() +
                        "Transfer-Encoding: chunked\r\n\r\n" + "7\r\n{\"a\":1}\r\n" + size + chunk +
                        "\r\n" + size + chunk + "\r\n0\r\n\r\n";
  RawClient c(testPort());
  ASSERT_TRUE(c.send(request));
  // 12 is the length of {"seen":{}} with its newline.
  EXPECT_EQ(c.reply(),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Cache-Control: no-store\r\nContent-Length: 12\r\n"
            "Connection: close\r\n\r\n{\"seen\":{}}\n");
}

TEST(ReplyHelpers, ErrorRepliesAreExactJSON) {
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/api/locked", "{\"error\":\"locked\",\"status\":0}\n"},
      {"/api/http429", "{\"error\":\"http_429\",\"status\":429}\n"},
      {"/api/text", "{\"error\":\"a\\u003cb \\u0026 c\\u003ed\"}\n"},
  };
  // Each path answers a fixed error reply. The third shows that error text gets the same escaping
  // of <, & and > and carries no status member.
  for (const auto& c : cases) {
    EXPECT_EQ(send(post(c.path, hostLine() + tokenLine())), jsonReply(c.body)) << c.path;
  }
}

TEST(ConstantTimeEquals, ComparesWholeTexts) {
  // Texts are equal only with the same bytes and the same length. A prefix of kToken is unequal,
  // and an embedded NUL is compared like any other byte instead of ending the text.
  EXPECT_TRUE(web::constantTimeEquals("", ""));
  EXPECT_TRUE(web::constantTimeEquals(kToken, kToken));
  EXPECT_FALSE(web::constantTimeEquals(kToken, "1" + kToken.substr(1)));
  EXPECT_FALSE(web::constantTimeEquals(kToken, kToken.substr(0, 63) + "e"));
  EXPECT_FALSE(web::constantTimeEquals(kToken, kToken.substr(0, 63)));
  EXPECT_FALSE(web::constantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

// Page requests carry only Host and an empty body, with no token header.
std::string pageRequest(std::string_view method, std::string_view target, std::string_view host) {
  return std::string(method) + " " + std::string(target) +
         " HTTP/1.1\r\nHost: " + std::string(host) + "\r\nContent-Length: 0\r\n\r\n";
}

TEST(Page, RefusedWithoutTheRightAddress) {
  std::string host = testHost();
  std::string localhost = "localhost:" + std::to_string(testPort());
  // The page needs the path "/" exactly, the Host testHost() gives, and a first "t" pair equal to
  // kToken. The name "t" is case-sensitive, and ";" does not separate pairs, so it stays part of
  // the value.
  std::string cases[] = {
      pageRequest("GET", "/", host),
      pageRequest("GET", "/?t=", host),
      pageRequest("GET", "/?t=" + kToken.substr(0, 63), host),
      pageRequest("GET", "/?t=" + kToken + "0", host),
      pageRequest("GET", "/?t=" + kToken.substr(0, 63) + "0", host),
      pageRequest("GET", "/?T=" + kToken, host),
      pageRequest("GET", "/?t=x&t=" + kToken, host),    // the first "t" counts
      pageRequest("GET", "/?t=" + kToken + ";", host),  // ";" spoils the pair
      pageRequest("GET", "/index.html?t=" + kToken, host),
      pageRequest("GET", "//?t=" + kToken, host),
      pageRequest("GET", "/?t=" + kToken, localhost),
      pageRequest("GET", "/?t=" + kToken, "127.0.0.1"),
      // An API path that the table lacks falls to the page's refusal, not the guard's.
      post("/api/nothing", hostLine() + tokenLine()),
      post("/api/", hostLine() + tokenLine()),
  };
  // Unknown API paths get this refusal too, not kForbidden.
  for (const auto& request : cases) EXPECT_EQ(send(request), kPageRefusal) << request;
}

// Any method gets the page. The first t pair decides even after another pair, and a pair with a
// bad escape is skipped, so the t after it counts. The policy lets only inline script and style
// run, and keeps images and requests to the server itself.
TEST(Page, ServedWithItsHeadersToTheRightAddressWhateverTheMethod) {
  std::string_view page = web::assets::indexHtml();
  std::string want =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Cache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "X-Frame-Options: DENY\r\n"
      "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
      "style-src 'unsafe-inline'; img-src 'self'; connect-src 'self'; frame-ancestors 'none'\r\n"
      "Content-Length: " +
      std::to_string(page.size()) + "\r\n\r\n" + std::string(page);
  std::string host = testHost();
  for (const auto& request : {
           pageRequest("GET", "/?t=" + kToken, host), pageRequest("POST", "/?t=" + kToken, host),
           pageRequest("GET", "/?x=1&t=" + kToken + "&t=wrong", host),
           pageRequest("GET", "/?t=%zz&t=" + kToken, host),  // a bad escape drops its pair
       }) {
    EXPECT_EQ(send(request), want) << request;
  }
}

// The icon has no Host, token or method check, and a query on its path is ignored.
TEST(Icon, ServedToAnyMethodAndHost) {
  std::string_view icon = web::assets::iconPng();
  std::string want = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                     std::to_string(icon.size()) + "\r\n\r\n" + std::string(icon);
  for (const auto& request : {pageRequest("GET", "/icon.png", testHost()),
                              pageRequest("POST", "/icon.png", "evil.example"),
                              pageRequest("DELETE", "/icon.png?t=x", "localhost")}) {
    EXPECT_EQ(send(request), want) << request;
  }
}

// Reads the whole file in binary. A file that cannot be opened gives an empty string, which the
// asserts that follow catch.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The embedded assets must equal the files under RZ_UI_DIR exactly, so an edited file that was not
// embedded again fails here.
TEST(Assets, AreTheFilesOfUiByteForByte) {
  std::string page = readFile(RZ_UI_DIR "/index.html");
  std::string icon = readFile(RZ_UI_DIR "/icon.png");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(web::assets::indexHtml(), page);
  EXPECT_EQ(web::assets::iconPng(), icon);
  // A 128x128 PNG with 8-bit RGBA pixels.
  ASSERT_GT(icon.size(), 33u);
  EXPECT_EQ(icon.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  EXPECT_EQ(icon.substr(16, 10), std::string("\0\0\0\x80\0\0\0\x80\x08\x06", 10));
}

}  // namespace
}  // namespace rz::webtest
