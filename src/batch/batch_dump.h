// The runner's reports of the state after a run: the JSON dump and the
// event list as text.
#pragma once

#include <string>
#include <vector>

namespace tes::batch {

// The JSON object of the whole state: fires, tempo, beat limit, messages,
// every module in slot order (geometry, values, texts, connections, output
// data) and the event list.
std::string dump_Json(int fires, const std::vector<std::string>& messages);
// One line per event of the list: time, channel, note, velocity, value.
std::string events_Text();

// A JSON string literal of the bytes: valid UTF-8 passes, other bytes are
// read as Latin-1.
std::string json_String(std::string_view text);

}  // namespace tes::batch
