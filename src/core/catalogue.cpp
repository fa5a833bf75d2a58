#include "core/catalogue.h"

#include <string>

namespace tes {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_Copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

// The first type whose (cut) upper-case name begins with `wanted`.
// Compared in place: every module of a network file asks.
bool upper_StartsWith(std::string_view name, std::string_view wanted) {
  if (wanted.size() > name.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (upper(name[i]) != wanted[i]) return false;
  return true;
}

int first_Match(std::string_view wanted, std::size_t cut) {
  for (int type = 0; type < kTypeCount; ++type)
    if (upper_StartsWith(type_Name(type).substr(0, cut), wanted)) return type;
  return -1;
}

}  // namespace

int type_OfName(std::string_view name) {
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
  const std::string wanted = upper_Copy(name);
  const int type = first_Match(wanted, std::string_view::npos);
  if (type >= 0) return type;
  // Old files may carry longer or altered names: the first six letters decide.
  constexpr std::size_t kCut = 6;
  return first_Match(std::string_view(wanted).substr(0, kCut), kCut);
}

}  // namespace tes
