#include "desktop/fill.h"

#include <mutex>
#include <string>

#include "base/error_json.h"
#include "desktop/tracker.h"
#include "desktop/typing.h"
#include "vault/changes.h"
#include "vault/entry.h"

namespace rz::desktop {
namespace {

// The only login fitting the application, or nothing when none or several do.
const json::Value* soleCandidate(const account::EntryList& entries, std::string_view app) {
  const json::Value* found = nullptr;
  for (const json::Value* e : entries) {
    if (!vault::hasApp(*e, app) || json::textOf(*e, "password").empty()) continue;
    if (found) return nullptr;
    found = e;
  }
  return found;
}

void leaveMessage(DesktopContext& ctx, const Error& err) {
  {
    std::lock_guard lock(ctx.state.targetMu);
    ctx.state.pendingMsg = std::string(kFillFailedPrefix) + err.text();
  }
  ctx.openPage();
}

// Lets the user choose on the page. The hold keeps the browser window that comes up (whose title
// names the page only once it has loaded) from replacing the target meanwhile.
void offerPick(DesktopContext& ctx, const Target& target) {
  {
    std::lock_guard lock(ctx.state.targetMu);
    ctx.state.pick = target;
    if (!target.App.empty()) ctx.state.curTarget = target;
    ctx.state.holdUntil = ctx.clock.now() + kHold;
  }
  ctx.openPage();
}

}  // namespace

void doFill(DesktopContext& ctx) {
  const Target target = currentTarget(ctx.api, ctx.state);
  if (ctx.session.Unlocked() && !target.App.empty()) {
    const account::EntryList entries = ctx.session.Entries();
    if (const json::Value* entry = soleCandidate(entries, target.App)) {
      ctx.session.touch();
      Status st = typeCreds(ctx.api, ctx.clock, target, json::textOf(*entry, "username"),
                            json::textOf(*entry, "password"), false);
      if (!st) leaveMessage(ctx, st.error());
      return;
    }
  }
  offerPick(ctx, target);
}

json::Value handleType(DesktopContext& ctx, const json::Value& req) {
  if (!ctx.session.Unlocked()) return errorCode("locked");
  ctx.session.touch();

  const std::string_view id = json::textOf(req, "id");
  const account::EntryList entries = ctx.session.Entries();
  std::string_view user, password;
  for (const json::Value* e : entries) {
    if (json::textOf(*e, "id") != id) continue;
    user = json::textOf(*e, "username");
    password = json::textOf(*e, "password");
  }
  if (user.empty() && password.empty()) return errorCode("not_found");

  const Target target = rememberedTarget(ctx.state);
  if (target.App.empty() && target.ID.empty()) return errorCode("no_target");

  if (json::isTrue(req, "assoc") && !target.App.empty()) {
    // Its outcome changes neither the typing nor the reply.
    (void)ctx.session.Mutate(vault::assocApp(std::string(id), target.App));
  }

  if (Status st = typeCreds(ctx.api, ctx.clock, target, user, password, json::isTrue(req, "enter"));
      !st) {
    json::Value v = errorCode("type");
    v.set("detail", json::Value(st.error().text()));
    return v;
  }
  json::Value v = json::Value::object();
  v.set("ok", json::Value(true));
  v.set("app", json::Value(target.App));
  return v;
}

}  // namespace rz::desktop
