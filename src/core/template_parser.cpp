/*
 * Turns the line-based text of a module template into a ParsedTemplate and puts the annotations
 * into the module's store entries. All parsing runs through parse_Text, which cuts out a line,
 * finds its bracketed annotation, picks a keyword and lets read_Control fill the control's record.
 * parse_Template keeps the result of each type in range in templateCache, together with a log of
 * annotations that it replays into the store on every call. parse_TemplateText parses afresh and
 * writes to the store directly. The results hold views, so the template text must outlive them.
 */
#include "core/template_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "core/catalogue.h"
#include "core/memory_blocks.h"

namespace tes {

namespace {

// One of "0123456789.-".
constexpr bool is_NumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }
// The cast matters where char is signed: bytes from 0x80 up would be negative and count as blanks.
bool is_Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The leading integer: blanks skipped, an optional minus, then digits.
int leading_Int(std::string_view text, bool* digit) {
  std::size_t i = 0;
  while (i < text.size() && is_Blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  long long value = 0;
  *digit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    *digit = true;
    // Capping at every digit keeps the product far from overflow while the loop still consumes the
    // whole number: "99999999999" gives 2147483647.
    value = std::min<long long>(value * 10 + (text[i] - '0'), 2147483647LL);
  }
  return static_cast<int>(negative ? -value : value);
}

std::string_view trim_Line(std::string_view line) {
  while (!line.empty() && is_Blank(line.back())) line.remove_suffix(1);
  return line;
}

enum class Keyword { None, Band, Bitmap, BitPanel, KCycle, KFCycle, Cycle, Graph, Label, NoteWid, Region, TextEdit, Inputs, Outputs, Width };

// The search order matters: every KCycle line also contains CYCLE, and two
// annotations of the catalogue contain INPUTS or OUTPUTS.
constexpr std::array<std::pair<std::string_view, Keyword>, 14> kKeywords = {{
    {"BAND", Keyword::Band},
    {"BITMAP", Keyword::Bitmap},
    {"BITPANEL", Keyword::BitPanel},
    {"KCYCLE", Keyword::KCycle},
    {"KFCYCLE", Keyword::KFCycle},
    {"CYCLE", Keyword::Cycle},
    {"GRAPH", Keyword::Graph},
    {"LABEL", Keyword::Label},
    {"NOTEWID", Keyword::NoteWid},
    {"REGION", Keyword::Region},
    {"TEXTEDIT", Keyword::TextEdit},
    {"INPUTS", Keyword::Inputs},
    {"OUTPUTS", Keyword::Outputs},
    {"WIDTH", Keyword::Width},
}};

// The match ignores case and may lie anywhere in the line, annotation included. The earliest table
// entry wins, not the leftmost word.
Keyword find_Keyword(std::string_view line) {
  std::string upperLine(line);
  for (char& c : upperLine) c = upper(c);
  for (const auto& [word, keyword] : kKeywords) {
    if (upperLine.find(word) != std::string::npos) return keyword;
  }
  return Keyword::None;
}

int number_At(std::string_view line, std::size_t pos, bool* found = nullptr) {
  int value = 0;
  read_Numbers(line, static_cast<int>(pos), 1, &value, found);
  return value;
}

// Annotation entry `index` of the module: cleared, then given the line's
// annotation when it has one.
void store_Annotation(int slot, int index, const WidgetSpec& line) {
  // Slot -1 ends here, which is how the cached parse leaves the store untouched.
  if (slot < 0 || slot >= kSlots || moduleStore == nullptr || index < 0 || index >= kAnnotEntries) return;
  char*& entry = module(slot).annot[index];
  // The old copy is freed first because the store owns it; a line without an annotation, or a
  // failed allocation, then leaves the entry null.
  if (entry != nullptr) {
    free_Block(entry);
    entry = nullptr;
  }
  if (!line.hasAnnotation) return;
  const int size = static_cast<int>(line.annotation.size()) + 1;  // ")" index minus "(" index
  auto* copy = static_cast<char*>(alloc_Block(size));
  if (copy == nullptr) {
    // The view has no terminating zero, so the line is printed with an explicit length, cut to 400
    // characters to leave room for the rest of the message.
    char text[512];
    std::snprintf(text, sizeof text, "Bad Annot Alloc!!!\n (module %d)\n instr (%.*s)\n len %d", slot,
                  static_cast<int>(std::min<std::size_t>(line.line.size(), 400)), line.line.data(), size);
    showError(text);
    return;
  }
  std::memcpy(copy, line.annotation.data(), line.annotation.size());
  copy[line.annotation.size()] = '\0';
  entry = copy;
}

// Fills the arguments and slot counts of a control line; false for lines
// that are no control.
bool read_Control(Keyword keyword, std::string_view line, std::size_t e, WidgetSpec& item) {
  // `e` is the position just after ")", or 0 without an annotation, so the offsets below count
  // from the start of the keyword. For "(Amount)Band H" e is 8, at(4) is 12 and the H is found at
  // 13. The cap at the line's size keeps substr from throwing on a short line.
  auto at = [&](std::size_t offset) { return std::min(e + offset, line.size()); };
  switch (keyword) {
    case Keyword::Band: {
      std::size_t p = at(4);
      while (p < line.size() && line[p] == ' ') ++p;
      item.kind = WidgetKind::Band;
      item.horizontal = p < line.size() && upper(line[p]) == 'H';
      item.controlSlots = item.valueSlots = 2;
      item.initial = {0, 100, 0, 0};
      return true;
    }
    case Keyword::Bitmap:
      item.kind = WidgetKind::Bitmap;
      item.numbers[0] = number_At(line, at(7));
      item.controlSlots = item.valueSlots = 4;
      return true;
    case Keyword::BitPanel:
      item.kind = WidgetKind::BitPanel;
      return true;
    case Keyword::KCycle: {
      item.kind = WidgetKind::KCycle;
      int count = 0;
      // read_Numbers returns how far it moved, so d is the position behind the count.
      const std::size_t d = at(7) + static_cast<std::size_t>(read_Numbers(line, static_cast<int>(at(7)), 1, &count));
      std::size_t start = std::min(d + (count <= 9 ? 1 : 2), line.size());
      while (start < line.size() && is_Blank(line[start])) ++start;
      item.numbers[0] = count;
      item.text = line.substr(start);
      return true;
    }
    case Keyword::KFCycle:
      item.kind = WidgetKind::KFCycle;
      item.text = line.substr(at(8));
      return true;
    case Keyword::Cycle:
      item.kind = WidgetKind::Cycle;
      // "Cycle 0 5 2" gives 0, 5 and 2, and the control starts at 2; without a third number it
      // starts at 0.
      read_Numbers(line, static_cast<int>(at(6)), 3, item.numbers.data());
      item.initial[0] = item.numbers[2];
      return true;
    case Keyword::Graph:
      item.kind = WidgetKind::Graph;
      return true;
    case Keyword::Label:
      item.kind = WidgetKind::Label;
      return true;
    case Keyword::NoteWid:
      item.kind = WidgetKind::NoteWid;
      // hasNumber tells a given note 0 from a missing one, as both read as 0.
      item.numbers[0] = number_At(line, at(8), &item.hasNumber);
      item.initial[0] = 24;
      return true;
    case Keyword::Region:
      item.kind = WidgetKind::Region;
      item.valueSlots = 2;
      item.initial = {50, 50, 0, 0};
      return true;
    case Keyword::TextEdit:
      item.kind = WidgetKind::TextEdit;
      // A missing number reads as 0 and so becomes 32; 500 becomes 128.
      item.numbers[0] = std::clamp(number_At(line, at(9)), 32, 128);
      return true;
    default:
      // Port and width lines get here with the item unchanged, and parse_Text handles them itself.
      return false;
  }
}

}  // namespace

int read_Numbers(std::string_view line, int pos, int count, int* out, bool* found) {
  if (found != nullptr) *found = false;
  // Clearing first lets the loop stop at the line's end with the missing numbers already 0.
  for (int i = 0; i < count; ++i) out[i] = 0;
  if (pos < 0) return 0;
  std::size_t p = static_cast<std::size_t>(pos);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      while (p < line.size() && !is_NumberChar(line[p])) ++p;
    }
    if (p >= line.size()) break;
    bool digit = false;
    // leading_Int stops at the first non-digit, and the loop below then passes the rest of the
    // run: "12.5 7" gives 12 and 7, not 12, 5 and 7.
    out[i] = leading_Int(line.substr(p), &digit);
    if (i == 0 && found != nullptr) *found = digit;
    while (p < line.size() && is_NumberChar(line[p])) ++p;
  }
  return p > static_cast<std::size_t>(pos) ? static_cast<int>(p - static_cast<std::size_t>(pos)) : 0;
}

// Each step drops one choice with its semicolon: for "a;bb;c" and n = 1, "a;" goes and "bb" is
// returned. The last choice needs no closing semicolon.
std::string_view choice_At(std::string_view choices, int n) {
  for (int i = 0; i < n; ++i) {
    const std::size_t semi = choices.find(';');
    if (semi == std::string_view::npos) return {};
    choices.remove_prefix(semi + 1);
  }
  return choices.substr(0, choices.find(';'));
}

// Choices past the end count as length 0, so a count that is too large does no harm to the result.
int longest_Choice(std::string_view choices, int count) {
  int longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, static_cast<int>(choice_At(choices, i).size()));
  return longest;
}

namespace {

// The annotation entries a template gives a module, in the order they are
// stored.
struct AnnotationLog {
  struct Entry {
    int index = 0;
    WidgetSpec line;
  };
  std::vector<Entry> entries;
};

ParsedTemplate parse_Text(int slot, std::string_view text, AnnotationLog* log);

// Templates are constant: each type's is parsed once, and a module only
// gets its own copies of the annotations.
struct CachedTemplate {
  bool parsed = false;
  ParsedTemplate result;
  AnnotationLog log;
};

std::array<CachedTemplate, kTypeCount> templateCache{};

}  // namespace

const ParsedTemplate& parse_Template(int slot, int type) {
  if (type < 0 || type >= kTypeCount) {
    static ParsedTemplate outside;
    // An out-of-range type is parsed on every call, straight into the slot, and overwrites the one
    // shared result.
    outside = parse_Text(slot, template_Text(type), nullptr);
    return outside;
  }
  CachedTemplate& cached = templateCache[type];
  if (!cached.parsed) {
    // Parsing with slot -1 only logs the annotations, so the first module of a type gets its
    // copies by the same replay as later ones.
    cached.result = parse_Text(-1, template_Text(type), &cached.log);
    cached.parsed = true;
  }
  // The order must be kept: several lines can log the same index, and the last one has to win.
  for (const AnnotationLog::Entry& entry : cached.log.entries) store_Annotation(slot, entry.index, entry.line);
  return cached.result;
}

ParsedTemplate parse_TemplateText(int slot, std::string_view text) { return parse_Text(slot, text, nullptr); }

namespace {

ParsedTemplate parse_Text(int slot, std::string_view text, AnnotationLog* log) {
  ParsedTemplate result;
  int annotIndex = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t start = pos;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= ' ') ++pos;
    // Any character below a space ends a line, so "\r\n" yields an extra empty line, which matches
    // no keyword. The last line is still handled before the loop ends.
    const bool last = pos >= text.size() || text[pos] == '\0';
    const std::string_view line = trim_Line(text.substr(start, pos - start));

    WidgetSpec item;
    item.line = line;
    std::size_t e = 0;
    const std::size_t open = line.find('(');
    if (open != std::string_view::npos) {
      const std::size_t close = line.find(')', open + 1);
      if (close != std::string_view::npos) {
        item.hasAnnotation = true;
        item.annotation = line.substr(open + 1, close - open - 1);
        e = close + 1;
      }
    }
    // This runs before the keyword is known. Only accepted controls and ports move annotIndex on,
    // so the entry written for a width line or a dropped control is replaced by the next line's.
    if (annotIndex < kAnnotEntries) {
      if (log != nullptr) log->entries.push_back({annotIndex, item});
      store_Annotation(slot, annotIndex, item);
    }

    const Keyword keyword = line.empty() ? Keyword::None : find_Keyword(line);
    if (read_Control(keyword, line, e, item)) {
      // Controls that would not fit the record are left out.
      if (result.specCount < kMaxSpecs && result.controlSlots + item.controlSlots <= kAnnotEntries &&
          result.valNum + item.valueSlots <= kValueSlots) {
        result.specs[result.specCount++] = item;
        result.controlSlots += item.controlSlots;
        result.valNum += item.valueSlots;
        // A control of several slots stores its annotation in the first: after a Bitmap at entry 2
        // the next line writes entry 6.
        annotIndex += item.controlSlots;
      }
    } else if (keyword == Keyword::Inputs) {
      result.ipNum = std::clamp(number_At(line, std::min(e + 6, line.size())), 0, kMaxPorts);
      result.inputAnnotation = item.annotation;
      annotIndex += result.ipNum;
    } else if (keyword == Keyword::Outputs) {
      result.opNum = std::clamp(number_At(line, std::min(e + 7, line.size())), 0, kMaxPorts);
      result.outputAnnotation = item.annotation;
      annotIndex += result.opNum;
    } else if (keyword == Keyword::Width && result.widthCount < kMaxWidthRequests) {
      result.widths[result.widthCount++] = {number_At(line, std::min(e + 6, line.size())), result.specCount};
    }
    if (last) break;
    ++pos;
  }
  // Ports and controls together must fit the window table.
  const int portRoom = kWidEntries - 3 - result.controlSlots;
  // Outputs take the room first and inputs get what is left: with room for 5, 4 outputs and 3
  // inputs become 4 and 1. The inner max keeps the counts from going negative.
  result.opNum = std::min(result.opNum, std::max(portRoom, 0));
  result.ipNum = std::min(result.ipNum, std::max(portRoom - result.opNum, 0));
  return result;
}

}  // namespace

}  // namespace tes
