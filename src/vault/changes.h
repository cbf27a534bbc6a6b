// The changes the program makes to the vault, each applied by Session::Mutate to a freshly
// downloaded document.
#pragma once

#include <string>

#include "account/session.h"
#include "json/value.h"

namespace rz::vault {

// 20 characters of this alphabet make a generated password.
inline constexpr std::string_view pwChars =
    "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%^&*-_=+";
std::string genPassword(std::size_t length);

struct NewEntry {
  std::string title;     // trimmed
  std::string username;  // trimmed
  std::string password;  // as typed
  std::string sso;       // as typed
  std::string app;       // trimmed
  std::string url;       // trimmed
};
account::Change addEntry(NewEntry e);
// Removes every application name with the key of `app` from the entry with that id.
account::Change unassocApp(std::string id, std::string app);
// Appends `app` (as recorded) to the entry with that id unless it is already there.
account::Change assocApp(std::string id, std::string app);

}  // namespace rz::vault
