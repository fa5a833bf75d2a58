// Program changes from a patch string, and the text field the MIDI modules
// read their names and strings from.
#pragma once

#include <string>
#include <string_view>

namespace tes {

// One program change per entry of the string: entry c sets channel c to
// program n - 1; a run of "x" leaves the channel as it is; anything outside
// "0123456789xX" separates entries. Entries for channels beyond 15 and
// programs outside 0..127 are skipped.
void send_PatchString(std::string_view text);

// The text of the module's first control when that is a text field; empty
// otherwise.
std::string first_FieldText(int slot);

}  // namespace tes
