// The network file: the whole store as key/value text, and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tes {

constexpr const char* kNetworkHeader = "TESSAR database file (DO NOT MODIFY THIS LINE)";

// Writes every module to the file (the selection only, renumbered from 0,
// when the path names a ".grp" group file). The old file is replaced only
// when the new one was written completely. 0, or 1 after the error box
// "could not write db file\n %s".
int write_Network(const char* path);

// Replaces the current network by the file's. 0 when the file was read
// (problems inside it are reported as status lines), 1 after the error box
// "bad network read\n %s" (the current network is then untouched).
int read_Network(const char* path);

// The same for a network file's bytes held in memory, read as if from the
// file `name`.
int read_NetworkBytes(std::string_view bytes, const char* name);

// The path named inside a shortcut file: the first "X:\..." run of
// printable characters in its first 512 bytes; empty when there is none.
std::string resolve_Link(const char* path);

// Where the target of a shortcut lives on this machine: the path itself when
// it exists, else a file of the same name (compared without regard to case)
// in the shortcut's folder; empty when neither exists.
std::string locate_LinkTarget(const std::string& linkPath, const std::string& target);

}  // namespace tes
