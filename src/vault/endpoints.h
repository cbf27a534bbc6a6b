// The vault endpoints of the local API. Each takes the decoded request object and returns the
// reply object, which the server writes with status 200.
#pragma once

#include <string_view>

#include "account/session.h"
#include "json/value.h"

namespace rz::vault {

// The list reply for these login entries: summaries split by the application, filtered by the
// query (already trimmed and lower-cased), each list sorted by lower-cased title.
json::Value listReply(const account::EntryList& entries, std::string_view query,
                      std::string_view app);

json::Value handleList(account::Session& sess, const json::Value& req);
json::Value handleSecret(account::Session& sess, const json::Value& req);
json::Value handleGen(const json::Value& req);
json::Value handleSave(account::Session& sess, const json::Value& req);
json::Value handleUnassoc(account::Session& sess, const json::Value& req);

}  // namespace rz::vault
