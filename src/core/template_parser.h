// Parsing a module template into the controls of the module's window.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/module_store.h"

namespace tes {

enum class WidgetKind : std::uint8_t {
  Cycle,
  KCycle,
  KFCycle,
  Band,
  BitPanel,
  NoteWid,
  TextEdit,
  Bitmap,
  Graph,
  Label,
  Region,
};

// One control line of a template. Views point into the template text.
struct WidgetSpec {
  WidgetKind kind = WidgetKind::Cycle;
  bool hasAnnotation = false;
  std::string_view annotation;  // between "(" and ")", without them
  std::array<int, 3> numbers{};  // Cycle: lo, hi, start; KCycle: count;
                                 // NoteWid: first note; TextEdit: limit;
                                 // Bitmap: its (unused) number
  bool hasNumber = false;        // NoteWid: the line gives its first note
  std::string_view text;         // KCycle: the choices; KFCycle: the file name
  bool horizontal = false;       // Band
  int controlSlots = 1;          // wids entries taken
  int valueSlots = 1;            // wvals entries taken
  std::array<std::int32_t, 4> initial{};  // what the value slots start with
  std::string_view line;         // the whole trimmed line
};

// A "Width n" line, met after `beforeSpec` controls.
struct WidthRequest {
  int width = 0;
  int beforeSpec = 0;
};

constexpr int kMaxSpecs = kAnnotEntries;
constexpr int kMaxWidthRequests = 8;

struct ParsedTemplate {
  std::array<WidgetSpec, kMaxSpecs> specs{};
  int specCount = 0;
  int ipNum = 0;
  int opNum = 0;
  int valNum = 0;      // value slots of all controls
  int controlSlots = 0;
  std::string_view inputAnnotation;   // empty when the line has none
  std::string_view outputAnnotation;
  std::array<WidthRequest, kMaxWidthRequests> widths{};
  int widthCount = 0;
};

// Parses the template of `type` (0..92) and fills the annotation entries of
// the module in `slot` (the slot's record must exist; pass -1 to leave the
// store alone). Controls that would overflow the record's tables are
// dropped. The result stays valid until the next call.
const ParsedTemplate& parse_Template(int slot, int type);
// The same for any template text.
ParsedTemplate parse_TemplateText(int slot, std::string_view text);

// Reads up to `count` integers from `line` at `pos` (see the template
// rules: leading blanks skipped, the position only moves over the
// characters "0123456789.-"); missing numbers are 0. Returns how far the
// position moved; *found tells whether the first number had a digit.
int read_Numbers(std::string_view line, int pos, int count, int* out, bool* found = nullptr);

// The n-th (0-based) ";"-separated choice of a choice text; empty past the end.
std::string_view choice_At(std::string_view choices, int n);
// Length of the longest of the first `count` choices.
int longest_Choice(std::string_view choices, int count);

}  // namespace tes
