#include "gen_file/confined_paths.h"

#include <filesystem>

#include "gen_file/replacing_file.h"

namespace tes {

namespace {

namespace fs = std::filesystem;

// Where a write really lands, as an absolute path without links or "..".
fs::path landing_Place(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(link_Destination(path), ec);
  if (ec) return {};
  fs::path real = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : real;
}

}  // namespace

std::string resolve_FileName(std::string_view name, const std::string& folder) {
  const fs::path p{std::string(name)};
  if (p.is_absolute() || folder.empty()) return p.string();
  return (fs::path(folder) / p).string();
}

bool lands_Inside(const std::string& path, const std::string& folder) {
  const fs::path place = landing_Place(path);
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(folder.empty() ? "." : folder, ec), ec);
  if (place.empty() || ec) return false;
  // Compared as whole folder names, so that "/a/bc" is not inside "/a/b";
  // the folder itself is no file to write.
  std::string prefix = base.string();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  const std::string landing = place.string();
  return landing.size() > prefix.size() && landing.compare(0, prefix.size(), prefix) == 0;
}

bool lands_On(const std::string& path, const std::string& other) {
  if (path.empty() || other.empty()) return false;
  const fs::path a = landing_Place(path), b = landing_Place(other);
  return !a.empty() && a == b;
}

}  // namespace tes
