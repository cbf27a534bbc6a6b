/*
 * Serves the built-in page and icon. The page goes only to a request for exactly "/" with this
 * run's Host and a matching token in the "t" query parameter, and its headers forbid caching,
 * framing and loads from other origins.
 */
#include "web/static_handlers.h"

#include "web/api.h"
#include "web/assets.h"
#include "web/url.h"

namespace rz::web {

void handleIndex(ReplyWriter& w, Request& req) {
  std::string token = Query::parse(req.rawQuery()).get("t");
  // When this is the "/" route, the router also hands it every unmatched path, so the path check
  // turns those away.
  if (req.path() != "/" || req.host() != expectedHost() || !tokenMatches(token)) {
    refuse(w, "Ravlo Zeveru : ouvrez la fenêtre depuis le logiciel.");
    return;
  }
  w.setHeader("Content-Type", "text/html; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("Referrer-Policy", "no-referrer");
  w.setHeader("X-Frame-Options", "DENY");
  w.setHeader("Content-Security-Policy",
              "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
              "img-src 'self'; connect-src 'self'; frame-ancestors 'none'");
  w.write(200, assets::indexHtml());
}

void handleIcon(ReplyWriter& w, Request&) {
  w.setHeader("Content-Type", "image/png");
  w.write(200, assets::iconPng());
}

}  // namespace rz::web
