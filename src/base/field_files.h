// File names typed into module text fields. They are taken relative to the
// folder of the open network (the current folder while it has no file), so
// that a network finds its files wherever it is copied. Reading may go
// anywhere; a write must stay inside that folder unless the settings file
// allows more ("[Files] WriteAnywhere=1"), and never lands on the open
// network file or on the program's own files. A name longer than a field
// name may be is refused, not cut.
#pragma once

#include <string>

namespace tes {

constexpr std::size_t kMaxFieldFileName = 255;

struct FieldFile {
  std::string path;     // the file to use; empty when refused
  std::string refusal;  // why it may not be used; empty when it may
  explicit operator bool() const { return refusal.empty() && !path.empty(); }
};

// The folder that field file names are taken relative to.
std::string network_Folder();

// `name` is the field's text as the module takes it (blanks cut as its
// rules say). An empty name gives an empty path and no refusal.
FieldFile field_FileToRead(const std::string& name);
FieldFile field_FileToWrite(const std::string& name);

// Shows a refusal in an error box, once for each file until the next
// network is read: continuous firing would show it on every fire.
void report_Refusal(const FieldFile& file);
void forget_Refusals();

}  // namespace tes
