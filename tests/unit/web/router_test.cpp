/*
 * Tests the Router by calling the handler it builds directly, without a server: route makes a GET
 * with a Host header and reads status and body back from a ReplyWriter.
 */
#include "web/router.h"

#include <gtest/gtest.h>

namespace rz::web {
namespace {

Handler says(std::string text) {
  return [text](ReplyWriter& w, Request&) { w.write(200, text); };
}

std::string route(const Handler& h, const std::string& target, int* status = nullptr) {
  auto req = Request::make("GET", target, {{"Host", "x"}});
  EXPECT_TRUE(req);
  ReplyWriter w;
  h(w, *req);
  // The status is written only when the caller passes a pointer.
  if (status) *status = w.status();
  return w.body();
}

TEST(Router, ExactDecodedPathWithRootTakingTheRest) {
  Router r;
  r.add("/", says("root"));
  r.add("/api/cmd", says("cmd"));
  r.add("/api/cmd", says("second"));  // a repeated path keeps its first handler
  Handler h = r.handler();
  EXPECT_EQ(route(h, "/api/cmd"), "cmd");
  // Matching uses the percent-decoded path without its query, and the path part of an absolute
  // target.
  EXPECT_EQ(route(h, "/api/%63md?x=1"), "cmd");
  EXPECT_EQ(route(h, "http://h/api/cmd"), "cmd");
  // A trailing slash, other letter case or unknown path has no exact entry and falls to "/".
  EXPECT_EQ(route(h, "/api/cmd/"), "root");
  EXPECT_EQ(route(h, "/API/cmd"), "root");
  EXPECT_EQ(route(h, "/api/unknown"), "root");
  EXPECT_EQ(route(h, "/"), "root");
}

TEST(Router, TableIsCopiedAndWithoutRootUnknownPathsGet404) {
  Router r;
  r.add("/icon.png", says("icon"));
  Handler h = r.handler();
  r.add("/", says("late"));  // not seen by the handler built before
  int status = 0;
  // With no "/" entry the handler writes this fixed 404 body itself.
  EXPECT_EQ(route(h, "/elsewhere", &status), "404 page not found\n");
  EXPECT_EQ(status, 404);
  EXPECT_EQ(route(h, "/icon.png"), "icon");
}

}  // namespace
}  // namespace rz::web
