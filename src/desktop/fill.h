// The two ways of filling an application: the hotkey's doFill, which types at once when exactly
// one login fits the target and otherwise opens the page with the target as the pick; and the
// type endpoint, which types the entry the page chose into the remembered target.
#pragma once

#include <string_view>

#include "desktop/context.h"
#include "json/value.h"

namespace rz::desktop {

// Left for the page when a hotkey fill could not type; the typing error follows.
inline constexpr std::string_view kFillFailedPrefix = "Frappe impossible : ";

// One fill from the hotkey or a "fill" command. Runs on a thread of its own; fills are not
// serialised against each other.
void doFill(DesktopContext& ctx);

// /api/type: request {"id", "assoc", "enter"}; the reply object, written with status 200.
// With "assoc" the association is saved before typing, whatever typing then does.
json::Value handleType(DesktopContext& ctx, const json::Value& req);

}  // namespace rz::desktop
