#include "persist/network_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/field_files.h"
#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/catalogue.h"
#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "core/module_view.h"
#include "core/template_parser.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "persist/key_value_file.h"
#include "persist/undo_journal.h"
#include "platform/window.h"

namespace tes {

namespace {

constexpr int TypeAutoColor = 0;
constexpr int TypeAutoFire = 1;
constexpr int TypeStorage = 68;

constexpr std::string_view kSeparatorLine = "--------------------------------------------";  // 44
constexpr int kBytesPerDataLine = 8;
constexpr int kLinkBytes = 512;
// Outer size of the main window is kept as the old frame metrics had it.
constexpr int kFrameW = 8;
constexpr int kFrameH = 27;
constexpr int kMinOuterW = 160, kMinOuterH = 120, kMaxOuter = 8192;

// printf into a string, for the status and error texts.
template <typename... Args>
std::string format_Text(const char* format, Args... args) {
  char buffer[600];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

bool has_Extension(std::string_view path, std::string_view ext) {
  if (path.size() < ext.size()) return false;
  const std::string_view tail = path.substr(path.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool is_Used(int slot) { return slot >= 0 && slot < kSlots && module(slot).t != -1; }

bool is_TextField(plat::Hwnd w) { return w != 0 && widget_Letter(w) == 'e'; }

// The text fields of a module, in wids order.
std::vector<plat::Hwnd> text_Fields(int slot) {
  std::vector<plat::Hwnd> fields;
  const ModuleRecord& m = module(slot);
  const int end = std::clamp<int>(m.lW, 0, kWidEntries);
  for (int k = 3; k < end; ++k) {
    if (is_TextField(m.wids[k])) fields.push_back(m.wids[k]);
  }
  return fields;
}

// ---- writing -----------------------------------------------------------

// Which modules a file holds, and the number each has in it.
struct Numbering {
  std::vector<int> slots;           // file order
  std::array<int, kSlots> number{};  // slot -> number in the file, -1 = not in it
};

Numbering whole_Network() {
  Numbering n;
  n.number.fill(-1);
  for (int s = 0; s < kSlots; ++s) {
    if (!is_Used(s)) continue;
    n.number[s] = s;
    n.slots.push_back(s);
  }
  return n;
}

Numbering selected_Modules() {
  Numbering n;
  n.number.fill(-1);
  const int count = std::clamp<int>(selCount, 0, kMaxSelection);
  for (int k = 0; k < count; ++k) {
    const int s = selList[k];
    if (!is_Used(s) || n.number[s] != -1) continue;
    n.number[s] = static_cast<int>(n.slots.size());
    n.slots.push_back(s);
  }
  return n;
}

// Connection words of a group file point at positions in the selection;
// links leaving the selection are left out and the rest packed to the front.
std::array<std::int16_t, kMaxPorts> group_Inputs(const ModuleRecord& m, const Numbering& n) {
  std::array<std::int16_t, kMaxPorts> out;
  out.fill(kNoLink);
  int next = 0;
  const int inputs = std::clamp<int>(m.ipNum, 0, kMaxPorts);
  for (int j = 0; j < inputs; ++j) {
    const std::int16_t w = m.ipP[j];
    if (w == kNoLink) continue;
    const int g = n.number[link_Slot(w)];
    if (g >= 0) out[next++] = make_Link(g, link_Port(w));
  }
  return out;
}

std::array<std::int16_t, kMaxDestinations + 1> group_Outputs(const ModuleRecord& m, int port, const Numbering& n) {
  std::array<std::int16_t, kMaxDestinations + 1> out;
  out.fill(kNoLink);
  int placed = 0;
  const int count = std::clamp<int>(m.opP[port][0], 0, kMaxDestinations);
  for (int e = 1; e <= count; ++e) {
    const std::int16_t w = m.opP[port][e];
    const int g = n.number[link_Slot(w)];
    if (g >= 0) out[1 + placed++] = make_Link(g, link_Port(w));
  }
  out[0] = static_cast<std::int16_t>(placed);
  return out;
}

void write_StorageData(const ModuleRecord& m) {
  for (int i = 0; i < kMaxPorts; ++i) {
    const int b = m.bp[i];
    if (b < 0 || b >= kBulks || bulkData[b] == nullptr) continue;
    const int n = std::clamp(bulk_Size(b), 0, bulk_Capacity(b));
    kv_PutInt(format_Text("---StorageBulk[%d]", i), n);
    const std::uint8_t* data = bulkData[b];
    for (int j = 0; j < n; j += kBytesPerDataLine) {
      std::string line = " data:";
      for (int k = j; k < std::min(n, j + kBytesPerDataLine); ++k) line += format_Text(" %3.3d,", data[k]);
      kv_PutLine(line);
    }
  }
}

void write_Module(int slot, int number, const Numbering& n, bool group) {
  ModuleRecord& m = module(slot);
  kv_PutComment(kSeparatorLine);
  kv_PutInt("Module Number", number);
  kv_PutText("  Tes. Type", type_Name(m.t));
  kv_PutInt("       X", m.x0);
  kv_PutInt("       Y", (clientH + kFrameH) - m.y1);
  kv_PutInts("  inputs", group ? group_Inputs(m, n) : m.ipP);
  for (int i = 0; i < kMaxPorts; ++i) kv_PutInts("  outputs", group ? group_Outputs(m, i, n) : m.opP[i]);
  std::array<std::int32_t, kValueSlots> values = m.wvals;
  collect_Values(slot, values);
  kv_PutLongs("  values", values);
  for (const plat::Hwnd field : text_Fields(slot)) {
    std::string text = get_WidgetText(field);
    // One line per field, whatever was typed into it.
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    // Written whole: a cut text would be a different file name next time.
    kv_PutText("Edit Field", text);
  }
  if (m.t == TypeStorage) write_StorageData(m);
}

// ---- reading -----------------------------------------------------------

struct ReadState {
  int pass = 0;
  int outerH = 0;                    // main window outer height of the file
  std::array<std::int16_t, kSlots> map{};  // number in the file -> slot
  std::array<bool, kSlots> claimed{};      // pass 1: numbers already met
};

void status_Line(const std::string& text) { statusLine(text); }

// The value slots of a type's controls. Creation takes them off the window's
// height (its bottom rises by that much), so the reader asks for a window
// that much lower: a module then comes back where it was saved, and loading
// and saving again gives the same file.
int value_Slots(int type) {
  static std::array<std::int8_t, kTypeCount> known = [] {
    std::array<std::int8_t, kTypeCount> a{};
    a.fill(-1);
    return a;
  }();
  if (type < 0 || type >= kTypeCount) return 0;
  if (known[type] < 0) known[type] = static_cast<std::int8_t>(parse_Template(-1, type).valNum);
  return known[type];
}

int checked_Number(int number) { return number >= 0 && number < kSlots ? number : -1; }

// A file's block is joined to the module made from it; a number given twice
// keeps its first module.
int block_Slot(ReadState& st, int number, int type, int x, int y) {
  const int n = checked_Number(number);
  if (st.pass == 0) {
    const int slot = create_Module(x, y, type, 1);
    if (slot != -1 && n != -1 && st.map[n] == -1) st.map[n] = static_cast<std::int16_t>(slot);
    return slot;
  }
  if (n == -1 || st.claimed[n]) return -1;
  st.claimed[n] = true;
  return st.map[n];
}

void connect_Output(const ReadState& st, int slot, int port, std::span<const std::int16_t> list) {
  if (port >= module(slot).opNum) return;
  const int count = std::clamp<int>(list[0], 0, kMaxDestinations);
  for (int e = 1; e <= count; ++e) {
    const int dst = st.map[link_Slot(list[e])];
    const int dstPort = link_Port(list[e]);
    // Unmapped numbers, missing ports, fed inputs and loops onto the module
    // itself are dropped: the editor never makes them.
    if (dst == -1 || dst == slot || !is_Used(dst)) continue;
    if (dstPort >= module(dst).ipNum || module(dst).ipP[dstPort] != kNoLink) continue;
    connect_Port(slot, port, dst, dstPort);
  }
}

// The numbers on the data line that is to be read next.
int numbers_Ahead() {
  const char* value = kv_ValueOf(kvFile.lookahead.data());
  int count = 0;
  for (const char* p = value != nullptr ? value : ""; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9' && (p == value || p[-1] < '0' || p[-1] > '9')) ++count;
  }
  return count;
}

void skip_DataLines() {
  std::array<std::int16_t, kBytesPerDataLine> numbers{};
  while (kv_PeekHas("data:") && kv_GetInts(numbers) == 0) {
  }
}

// One output's bytes. A bank whose data lines are missing or short is
// damaged: the bytes it has are kept (missing ones read 0, missing lines
// end it), it is reported, and reading goes on with the rest of the file.
// False only when its block could not be had.
bool read_Bank(const ReadState& st, int slot, int port, bool& stored) {
  int n = 0;
  kv_GetInt(n);
  const int line = kv_LineNumber();
  auto report = [&] {
    if (st.pass == 0) status_Line(format_Text("  ... damaged storage bank %d,line %d", port, line));
  };
  if (n > kMaxBulkElements) {
    skip_DataLines();
    report();
    return true;
  }
  const ModuleRecord* m = slot >= 0 ? &module(slot) : nullptr;
  const bool store = st.pass == 1 && m != nullptr && port < m->opNum && m->bp[port] >= 0 && m->bp[port] < kBulks;
  const int b = store ? m->bp[port] : -1;
  std::uint8_t* data = nullptr;
  if (store && n > 0) {
    void* block = bulkData[b] != nullptr ? realloc_Block(bulkData[b], n) : alloc_Block(n);
    if (block == nullptr) return false;
    bulkData[b] = static_cast<std::uint8_t*>(block);
    ++bulkStamp;
    note_BulkEdit();
    data = bulkData[b];
  }
  bool damaged = false;
  int held = 0;
  for (int j = 0; j < n; j += kBytesPerDataLine) {
    const int want = std::min(kBytesPerDataLine, n - j);
    if (!kv_PeekHas("data:")) {
      damaged = true;
      break;
    }
    if (numbers_Ahead() < want) damaged = true;
    std::array<std::int16_t, kBytesPerDataLine> numbers{};
    if (kv_GetInts(numbers) != 0) {
      damaged = true;
      break;
    }
    held = j + want;
    if (data == nullptr) continue;
    for (int k = 0; k < want; ++k) data[j + k] = static_cast<std::uint8_t>(numbers[k] & 255);
  }
  if (damaged) report();
  if (store) {
    bulkSize[b] = static_cast<std::int16_t>(held);
    note_BulkEdit();
    stored = true;
  }
  return true;
}

bool read_StorageData(const ReadState& st, int slot) {
  bool stored = false;
  for (int i = 0; i < kMaxPorts && kv_PeekHas("StorageBulk"); ++i) {
    if (!read_Bank(st, slot, i, stored)) return false;
  }
  if (stored) refresh_Graphs(slot);
  return true;
}

// Reads the text field lines of a block. Only lines that are text fields are
// taken, so that a short block does not swallow the next one.
void read_TextFields(const ReadState& st, int slot) {
  std::string text;
  if (slot == -1) {
    while (kv_PeekHas("Edit Field") && kv_GetWholeText(text) == 0) {
    }
    return;
  }
  for (const plat::Hwnd field : text_Fields(slot)) {
    if (!kv_PeekHas("Edit Field")) break;
    text.clear();
    if (kv_GetWholeText(text) != 0) break;
    if (st.pass == 0) set_WidgetText(field, text);
  }
}

// One module block; false when the pass ends with it.
bool read_Block(ReadState& st) {
  int number = -1;
  if (kv_FindInt("Module Number", number) != 0 && st.pass == 0) {
    status_Line(format_Text("  ... module name not found,line %d", kv_LineNumber()));
  }
  std::array<char, 128> name{};
  if (kv_GetText(name.data(), name.size()) != 0) return false;
  const int type = type_OfName(name.data());
  if (type == -1) {
    if (st.pass == 0) {
      status_Line(format_Text("  ... unknown module %s", name.data()));
      status_Line("       ignoring rest of network");
    }
    return false;
  }
  int x = 0, y = 0;
  kv_GetInt(x);
  kv_GetInt(y);
  const int slot = block_Slot(st, number, type, x, st.outerH - 85 - y + value_Slots(type));

  std::array<std::int16_t, kMaxPorts> inputs{};
  kv_GetInts(inputs);  // connections are made from the output side
  std::array<std::int16_t, kMaxDestinations + 1> list{};
  std::int16_t lastWordAfterCount = 0;
  for (int i = 0; i < kMaxPorts; ++i) {
    if (kv_ExpectInts("outputs", list) != 0) {
      if (st.pass == 0) status_Line(format_Text("  ... module output not found,line %d", kv_LineNumber()));
      continue;
    }
    lastWordAfterCount = list[1];
    if (st.pass == 1 && slot != -1) connect_Output(st, slot, i, list);
  }
  std::array<std::int32_t, kValueSlots> values{};
  bool ok = kv_ExpectLongs("values", values) == 0;
  if (!ok && st.pass == 0) status_Line(format_Text("  ... module values not found,line %d", kv_LineNumber()));
  if (ok && st.pass == 0 && slot != -1) {
    apply_Values(slot, values);
    // apply_Values leaves the extra slots of a picture as they were; the
    // record takes every value the file holds.
    module(slot).wvals = values;
  }
  read_TextFields(st, slot);
  if (type == TypeStorage) ok = read_StorageData(st, slot);
  if (slot != -1) {
    ModuleRecord& m = module(slot);
    if (type == TypeAutoColor && st.pass == 0) {
      autoColor = lastWordAfterCount;
      m.wvals[1] = lastWordAfterCount;
    }
    if (type == TypeAutoFire) {
      fireRequest = static_cast<std::int16_t>(m.wvals[0]);
      if (m.wvals[0] == 2) fireState.contFire = 1;
    }
  }
  if (st.pass == 0 && slot == -1) return false;
  return ok;
}

void destroy_AllModules() {
  for (int s = 0; s < kSlots; ++s) {
    if (module(s).t != -1) destroy_Module(s);
  }
}

// The main window takes the file's outer size; module heights are measured
// from its bottom.
int apply_WindowSize(int outerW, int outerH) {
  outerW = std::clamp(outerW, kMinOuterW, kMaxOuter);
  outerH = std::clamp(outerH, kMinOuterH, kMaxOuter);
  sizeMainWindow(outerW, outerH);
  clientW = static_cast<std::int16_t>(outerW - kFrameW);
  clientH = static_cast<std::int16_t>(outerH - kFrameH);
  return outerH;
}

void set_NetName(const std::string& path) {
  const std::size_t n = std::min(path.size(), netName.size() - 1);
  std::memcpy(netName.data(), path.data(), n);
  netName[n] = '\0';
}

std::string file_Name(const std::string& target) {
  const std::size_t cut = target.find_last_of("\\/");
  return cut == std::string::npos ? target : target.substr(cut + 1);
}

bool same_Name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

namespace {

// The box names the file; the status line after it gives the system's reason.
void report_WriteFailure(const char* path) {
  showError(format_Text("could not write db file\n %s", path));
  if (!kv_Error().empty()) status_Line(format_Text("  ... %s: %s", path, kv_Error().c_str()));
}

void report_ReadFailure(const std::string& file, int opened) {
  showError(format_Text("bad network read\n %s", file.c_str()));
  const std::string why = opened == 2 ? std::string("not a network file") : kv_Error();
  if (!why.empty()) status_Line(format_Text("  ... %s: %s", file.c_str(), why.c_str()));
}

}  // namespace

int write_Network(const char* path) {
  if (path == nullptr) path = "";
  if (moduleStore == nullptr || kv_OpenWrite(path, kNetworkHeader) != 0) {
    report_WriteFailure(path);
    return 1;
  }
  const bool group = has_Extension(path, ".grp");
  const Numbering n = group ? selected_Modules() : whole_Network();
  kv_PutInt("Window Xdim", clientW + kFrameW);
  kv_PutInt("Window Ydim", clientH + kFrameH);
  kv_PutInt("Number of Modules", static_cast<int>(n.slots.size()));
  for (std::size_t k = 0; k < n.slots.size(); ++k) write_Module(n.slots[k], n.number[n.slots[k]], n, group);
  if (kv_Close() != 0) {
    report_WriteFailure(path);
    return 1;
  }
  return 0;
}

namespace {

// Reads the network from the file kv_OpenRead or kv_OpenReadBytes opened
// (`opened` is what it returned), under the name `file`.
int read_OpenedNetwork(const std::string& file, int opened) {
  ReadState st;
  st.map.fill(-1);
  if (moduleStore == nullptr || opened != 0) {
    kv_Close();
    report_ReadFailure(file, opened);
    return 1;
  }
  undo_SetOff(true);
  destroy_AllModules();
  forget_Refusals();

  int outerW = clientW + kFrameW, outerH = clientH + kFrameH;
  kv_GetInt(outerW);
  kv_GetInt(outerH);
  st.outerH = apply_WindowSize(outerW, outerH);

  int count = 0;
  kv_GetInt(count);
  KvPosition start;
  kv_SavePos(start);
  for (st.pass = 0; st.pass < 2; ++st.pass) {
    if (st.pass == 1) kv_RestorePos(start);
    for (int k = 0; k < count && !kv_AtEnd(); ++k) {
      if (!read_Block(st)) break;
    }
  }
  kv_Close();

  set_NetName(file);
  showTitle(format_Text("Tessarand2.0 - %s", file.c_str()));
  undo_SetOff(false);
  return 0;
}

}  // namespace

int read_Network(const char* path) {
  fireRequest = 0;
  std::string file = path != nullptr ? path : "";
  bool unreachable = false;
  if (has_Extension(file, ".lnk")) {
    const std::string target = resolve_Link(file.c_str());
    const std::string found = locate_LinkTarget(file, target);
    unreachable = found.empty();
    if (!found.empty()) file = found;
    else if (!target.empty()) file = target;
  }
  int opened = 1;
  if (unreachable) {
    kv_Close();
    kvFile.error = "the shortcut's file is not there";
  } else {
    opened = kv_OpenRead(file.c_str(), "TESSAR");
  }
  return read_OpenedNetwork(file, opened);
}

int read_NetworkBytes(std::string_view bytes, const char* name) {
  fireRequest = 0;
  return read_OpenedNetwork(name != nullptr ? name : "", kv_OpenReadBytes(bytes, "TESSAR"));
}

std::string resolve_Link(const char* path) {
  // Only a plain file: a pipe without a writer would wait for ever.
  std::error_code ec;
  if (path == nullptr || !std::filesystem::is_regular_file(path, ec)) return {};
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::array<char, kLinkBytes> bytes{};
  const ssize_t got = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 32) bytes[i] = ' ';
  }
  auto printable = [&](std::size_t i) { return i < n && static_cast<unsigned char>(bytes[i]) > 32; };
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (bytes[i] != ':' || bytes[i + 1] != '\\') continue;
    if (!printable(i + 2)) {
      bytes[i] = 'x';
      bytes[i + 1] = 'x';
      continue;
    }
    std::size_t end = i - 1;
    while (printable(end)) ++end;
    return std::string(bytes.data() + (i - 1), end - (i - 1));
  }
  return {};
}

std::string locate_LinkTarget(const std::string& linkPath, const std::string& target) {
  if (target.empty()) return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) return target;
  const std::string name = file_Name(target);
  if (name.empty()) return {};
  fs::path folder = fs::path(linkPath).parent_path();
  if (folder.empty()) folder = ".";
  const fs::path beside = folder / name;
  if (fs::is_regular_file(beside, ec)) return beside.string();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && same_Name(it->path().filename().string(), name)) return it->path().string();
  }
  return {};
}

}  // namespace tes
