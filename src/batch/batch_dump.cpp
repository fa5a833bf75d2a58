/*
 * Reports the state left by a run, as one JSON object or as plain event lines. The JSON is built
 * by appending to a single string: dump_Json writes the header values and messages, then one
 * object for each used slot through append_Module, then the events. The helpers add no comma
 * before or after their own text, so the caller places the separators between them. Both reports
 * take their number of events from event_Count, and every text passes through json_String to be
 * quoted.
 */
#include "batch/batch_dump.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "core/catalogue.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "widgets/value_exchange.h"

namespace tes::batch {

namespace {

// Length of the UTF-8 sequence starting at i, or 0 when it is not one.
std::size_t utf8_Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  // The lead byte gives the length, its payload bits and the smallest code point that needs this
  // length. C0 and C1 are left out because they could only begin overlong forms.
  if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text is rejected before its missing bytes are read.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 and then to 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Rejects well-formed bytes with a forbidden value: E0 80 80 gives 0, below 0x800, and ED A0 80
  // gives the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void append_Escape(std::string& out, unsigned code) {
  // A backslash, the u, four digits and the ending zero take 7 of the 8 bytes.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
  out += buffer;
}

template <typename T>
void append_Numbers(std::string& out, const T* values, std::size_t n) {
  out += '[';
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  out += ']';
}

void append_Field(std::string& out, std::string_view name, long long value) {
  out += json_String(name);
  out += ':';
  out += std::to_string(value);
}

std::vector<std::string> text_Fields(const ModuleRecord& m) {
  std::vector<std::string> texts;
  for (std::size_t k = 1; k < m.wids.size(); ++k) {
    // Zero entries are skipped before their letter is asked for, so the texts are packed and their
    // index is not the widget's index.
    if (m.wids[k] != 0 && widget_Letter(m.wids[k]) == 'e') texts.push_back(get_WidgetText(m.wids[k]));
  }
  return texts;
}

void append_Outputs(std::string& out, const ModuleRecord& m) {
  out += "\"outputs\":[";
  for (int p = 0; p < kMaxPorts; ++p) {
    if (p) out += ',';
    // Words past the count are left-overs, not destinations.
    const int count = std::clamp<int>(m.opP[p][0], 0, kMaxDestinations);
    // One more than the count, because the count word itself comes first: a count of 2 prints as 2
    // followed by two destinations. That word is printed as stored, even where the clamp changed
    // the length.
    append_Numbers(out, m.opP[p].data(), static_cast<std::size_t>(count) + 1);
  }
  out += ']';
}

void append_Bulks(std::string& out, const ModuleRecord& m) {
  out += "\"bulks\":[";
  // Ports without a valid block are skipped, so the port number cannot tell whether a comma is
  // due.
  bool first = true;
  for (int p = 0; p < kMaxPorts; ++p) {
    const int b = m.bp[p];
    if (b < 0 || b >= kBulks) continue;
    if (!first) out += ',';
    first = false;
    // The size is reported as stored while the data is limited to the capacity, so the list can be
    // shorter than the size says. A block without memory gives an empty list.
    const int size = bulkSize != nullptr ? bulkSize[b] : 0;
    // Only elements the block really holds are shown.
    const int shown = bulkData[b] != nullptr ? std::clamp(size, 0, bulk_Capacity(b)) : 0;
    out += '{';
    append_Field(out, "port", p);
    out += ',';
    append_Field(out, "size", size);
    out += ",\"data\":";
    append_Numbers(out, bulkData[b], static_cast<std::size_t>(shown));
    out += '}';
  }
  out += ']';
}

void append_Module(std::string& out, int slot) {
  const ModuleRecord& m = module(slot);
  out += '{';
  append_Field(out, "slot", slot);
  out += ',';
  append_Field(out, "type", m.t);
  out += ",\"name\":" + json_String(type_Name(m.t)) + ',';
  append_Field(out, "x0", m.x0);
  out += ',';
  append_Field(out, "y0", m.y0);
  out += ',';
  append_Field(out, "x1", m.x1);
  out += ',';
  append_Field(out, "y1", m.y1);
  out += ",\"wvals\":";
  append_Numbers(out, m.wvals.data(), m.wvals.size());
  out += ",\"texts\":[";
  const std::vector<std::string> texts = text_Fields(m);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += json_String(texts[i]);
  }
  out += "],\"inputs\":";
  append_Numbers(out, m.ipP.data(), m.ipP.size());
  out += ',';
  append_Outputs(out, m);
  out += ',';
  append_Bulks(out, m);
  out += '}';
}

std::uint32_t event_Count() {
  if (eventList == nullptr) return 0;
  // The division drops an incomplete event at the end of the list, and the cap holds even if the
  // byte count is too large.
  return std::min<std::uint32_t>(eventListBytes / sizeof(MidiEvent), kMaxEvents);
}

}  // namespace

std::string json_String(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      append_Escape(out, c);
    } else if (c >= 0x80) {
      // A valid sequence is copied whole and skipped in one step, so its later bytes are not
      // examined on their own.
      if (const std::size_t n = utf8_Length(text, i); n > 0) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
      append_Escape(out, c);
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string dump_Json(int fires, const std::vector<std::string>& messages) {
  std::string out = "{";
  append_Field(out, "fires", fires);
  out += ',';
  append_Field(out, "tempo", midiState.tempoBpm);
  out += ',';
  append_Field(out, "maxBeats", midiState.maxBeats);
  out += ",\n\"messages\":[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i) out += ',';
    out += "\n " + json_String(messages[i]);
  }
  out += "],\n\"modules\":[";
  bool first = true;
  // The store is tested in the loop condition, so without one the list is empty and module is not
  // called.
  for (int slot = 0; moduleStore != nullptr && slot < kSlots; ++slot) {
    // Leaving out slots of type -1 means a position in the array is not the slot number, which is
    // why each object carries its own.
    if (module(slot).t == -1) continue;
    out += first ? "\n " : ",\n ";
    first = false;
    append_Module(out, slot);
  }
  out += "],\n\"events\":[";
  const std::uint32_t n = event_Count();
  for (std::uint32_t k = 0; k < n; ++k) {
    const MidiEvent& e = eventList[k];
    // Widened to one type so that append_Numbers can print the five as a single array.
    const long long fields[5] = {event_Time(e), e.channel, e.note, e.velocity, e.value};
    out += k ? ",\n " : "\n ";
    append_Numbers(out, fields, 5);
  }
  out += "]}\n";
  return out;
}

std::string events_Text() {
  std::string out;
  const std::uint32_t n = event_Count();
  // Five numbers of up to 10 digits, four spaces, the newline and the ending zero need 56 bytes.
  char line[64];
  for (std::uint32_t k = 0; k < n; ++k) {
    const MidiEvent& e = eventList[k];
    std::snprintf(line, sizeof line, "%u %u %u %u %u\n", static_cast<unsigned>(event_Time(e)),
                  static_cast<unsigned>(e.channel), static_cast<unsigned>(e.note),
                  static_cast<unsigned>(e.velocity), static_cast<unsigned>(e.value));
    out += line;
  }
  return out;
}

}  // namespace tes::batch
