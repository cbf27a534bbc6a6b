// Files of ui/ compiled into the executable (the definitions are generated at build time).
#pragma once

#include <string_view>

namespace rz::web::assets {

std::string_view indexHtml();
std::string_view iconPng();

}  // namespace rz::web::assets
