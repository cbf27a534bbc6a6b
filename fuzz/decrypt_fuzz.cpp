// Feeds arbitrary bytes to decryptJSON under a fixed key: as the JSON text of a blob, as the
// two base64 strings, and (sealed as they are) as the plain text behind a valid tag, which is
// the only way to reach the JSON reader past the authentication check.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/base64.h"
#include "crypto/seal.h"
#include "json/json.h"

namespace {

using namespace rz;

const crypto::Key32 kKey = [] {
  crypto::Key32 k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(0x40 + i);
  return k;
}();

void check(bool ok) {
  if (!ok) std::abort();
}

void open(const crypto::blob& b) {
  auto v = crypto::decryptJSON(kKey, b);
  if (!v) return;
  check(v->isObject());
  // Whatever opens must seal and open again to the same value.
  auto again = crypto::encryptJSON(kKey, *v);
  check(again.ok());
  auto back = crypto::decryptJSON(kKey, *again);
  check(back.ok() && *back == *v);
}

void asBlobText(std::string_view data) {
  auto doc = json::parse(data);
  if (doc) open(crypto::blobFrom(*doc));
}

void asTwoStrings(std::string_view data) {
  std::size_t cut = data.find('\n');
  if (cut == std::string_view::npos) {
    cut = std::min<std::size_t>(16, data.size());
    open({std::string(data.substr(0, cut)), std::string(data.substr(cut))});
  } else {
    open({std::string(data.substr(0, cut)), std::string(data.substr(cut + 1))});
  }
  auto decoded = crypto::base64Decode(data, true);
  if (decoded) {
    auto again = crypto::base64Decode(crypto::base64Encode(*decoded));
    check(again.ok() && *again == *decoded);
  }
}

void asPlainText(std::string_view data) {
  const std::array<std::uint8_t, 12> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  auto ct = crypto::gcmSeal(kKey, nonce, data);
  check(ct.ok());
  std::string_view iv(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  open({crypto::base64Encode(iv), crypto::base64Encode(*ct)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  asBlobText(data);
  asTwoStrings(data);
  asPlainText(data);
  return 0;
}
