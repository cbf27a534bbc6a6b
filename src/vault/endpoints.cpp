/*
 * Serves the vault routes of the local API: listing and searching login entries, reading one
 * entry's username or password, generating a password, saving a new entry and removing an
 * application from an entry. Listing builds a lower-cased haystack for each entry, splits the hits
 * by application key and sorts each half into summaries, so no password leaves listReply. The
 * writing handlers trim and check fields, then pass a Change from changes.h to Session::Mutate and
 * turn its Status into an ok or error reply.
 */
#include "vault/endpoints.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/error_json.h"
#include "text/unicode.h"
#include "vault/changes.h"
#include "vault/entry.h"

namespace rz::vault {
namespace {

// Appends `s` lower-cased: ASCII in place, anything else through the Unicode mapping. Lowering
// each part on its own equals lowering the whole, since the parts are joined by spaces.
void appendLower(std::string& out, std::string_view s) {
  // A single byte at or above 0x80 marks non-ASCII text, so all of s goes through the Unicode
  // mapping and the ASCII path below is skipped.
  for (unsigned char c : s) {
    if (c >= 0x80) {
      out += text::toLower(s);
      return;
    }
  }
  // Only the newly appended bytes are lowered, starting at the old end: out "abc " plus "Mail"
  // gives "abc mail".
  const std::size_t at = out.size();
  out.append(s);
  for (std::size_t i = at; i < out.size(); ++i) {
    char& c = out[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Every entry of a large vault is searched on each keystroke: the buffer is reused.
bool matches(const json::Value& entry, std::string_view query) {
  // thread_local gives each serving thread its own buffer, so concurrent list requests never share
  // it; clear keeps its capacity.
  thread_local std::string hay;
  hay.clear();
  appendLower(hay, textOf(entry, "title"));
  hay += ' ';
  appendLower(hay, textOf(entry, "username"));
  hay += ' ';
  appendLower(hay, textOf(entry, "url"));
  hay += ' ';
  // Because the fields are joined by spaces, a query can match across two of them, such as the end
  // of the username and the start of the url.
  bool first = true;
  forEachAppName(entry, [&first](std::string_view name) {
    if (!first) hay += ' ';
    first = false;
    appendLower(hay, name);
  });
  // A plain substring test, so the query must already be lower-cased.
  return hay.find(query) != std::string::npos;
}

struct Row {
  std::string key;  // lower-cased title
  const json::Value* entry;
};

json::Value sortedSummaries(std::vector<Row>& rows) {
  // std::sort is not stable, so entries with equal lower-cased titles may come out in any order.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  json::Value list = json::Value::array();
  for (const Row& r : rows) list.push(summary(*r.entry));
  return list;
}

}  // namespace

json::Value listReply(const account::EntryList& entries, std::string_view query,
                      std::string_view app) {
  std::vector<Row> forApp, others;
  // The key is computed once rather than per entry; with no app, every row goes to others.
  const std::string key = app.empty() ? std::string() : appKey(app);
  for (const json::Value* e : entries) {
    // An empty query skips matching, so every entry is listed.
    if (!query.empty() && !matches(*e, query)) continue;
    Row row{text::toLower(textOf(*e, "title")), e};
    (!app.empty() && hasAppKey(*e, key) ? forApp : others).push_back(std::move(row));
  }
  json::Value reply = json::Value::object();
  reply.set("forApp", sortedSummaries(forApp));
  reply.set("others", sortedSummaries(others));
  return reply;
}

json::Value handleList(account::Session& sess, const json::Value& req) {
  // A locked session gets the code "locked" rather than an empty list.
  if (!sess.Unlocked()) return errorCode("locked");
  // Trimming and lowering here meet listReply's precondition on the query.
  const std::string query = text::toLower(text::trimSpace(textOf(req, "q")));
  return listReply(sess.Entries(), query, textOf(req, "app"));
}

json::Value handleSecret(account::Session& sess, const json::Value& req) {
  sess.touch();
  const std::string_view id = textOf(req, "id");
  // Any value of "what" other than exactly "username", a missing one included, returns the
  // password.
  const bool wantUser = textOf(req, "what") == "username";
  const account::EntryList entries = sess.Entries();
  // The first entry whose id matches wins.
  for (const json::Value* e : entries) {
    if (textOf(*e, "id") != id) continue;
    json::Value v = json::Value::object();
    v.set("value", json::Value(textOf(*e, wantUser ? "username" : "password")));
    return v;
  }
  return errorCode("not_found");
}

json::Value handleGen(const json::Value&) {
  json::Value v = json::Value::object();
  // Always 20 characters drawn from pwChars.
  v.set("password", json::Value(genPassword(20)));
  return v;
}

json::Value handleSave(account::Session& sess, const json::Value& req) {
  sess.touch();
  NewEntry e;
  e.title = std::string(text::trimSpace(textOf(req, "title")));
  e.username = std::string(text::trimSpace(textOf(req, "username")));
  // The password and sso are kept as typed, surrounding spaces included.
  e.password = std::string(textOf(req, "password"));
  e.sso = std::string(textOf(req, "sso"));
  e.app = std::string(text::trimSpace(textOf(req, "app")));
  e.url = std::string(text::trimSpace(textOf(req, "url")));
  // A title is required, plus a password or an sso; the limits count bytes, so non-ASCII text
  // allows fewer characters.
  const bool ok = !e.title.empty() && (!e.password.empty() || !e.sso.empty()) &&
                  e.title.size() <= 200 && e.username.size() <= 300 && e.password.size() <= 500;
  if (!ok) return errorCode("fields");
  if (Status st = sess.Mutate(addEntry(std::move(e))); !st.ok()) return errorReply(st.error());
  return okReply();
}

json::Value handleUnassoc(account::Session& sess, const json::Value& req) {
  // Id and app are passed as received, untrimmed; the change matches the application by key.
  Status st =
      sess.Mutate(unassocApp(std::string(textOf(req, "id")), std::string(textOf(req, "app"))));
  if (!st.ok()) return errorReply(st.error());
  return okReply();
}

}  // namespace rz::vault
