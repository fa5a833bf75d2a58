// File names that come from outside (a network's text fields), taken
// relative to a folder and checked against it before anything is written.
#pragma once

#include <string>
#include <string_view>

namespace tes {

// The name taken relative to the folder; an absolute name stays as it is.
std::string resolve_FileName(std::string_view name, const std::string& folder);

// True when a write to the path lands inside the folder or below it, with
// "..", links along the way and a link at the end all followed.
bool lands_Inside(const std::string& path, const std::string& folder);

// True when a write to the path would land on the file `other` (links
// followed on both).
bool lands_On(const std::string& path, const std::string& other);

}  // namespace tes
