// Reaches up, as the system's module creation is built: every output gets
// its first bulk block (engine/bulk_store.h), and nothing is made or
// destroyed while a playback runs (the flag in midi/event_list.h).
#include "core/module_lifecycle.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/catalogue.h"
#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_store.h"
#include "core/module_view.h"
#include "core/template_parser.h"
#include "engine/bulk_store.h"
#include "midi/event_list.h"
#include "platform/window.h"

namespace tes {

// Stays true from the checks at the top of create_Module to each of its exits; fail_Creation
// clears it only after destroy_Module has run.
bool creating = false;
std::int16_t lastDuplicate = -1;

namespace {

constexpr int kStartWidth = 80;
constexpr int kStartHeight = 85;
constexpr int kMaxWidthRequest = 250;
constexpr int kPortIconStep = 18;
// Note pickers cover the MIDI note range: octave 0 note 0 to octave 10 note 7.

// Occurrences of a word in the raw template; each search goes on one
// character past the end of the previous match.
int count_Word(std::string_view text, std::string_view word) {
  // With "BandBand" the match at 0 makes the next search start at 5, so the one at 4 is not
  // counted. A start past the end of the text simply finds nothing and ends the loop.
  int n = 0;
  for (std::size_t pos = text.find(word); pos != std::string_view::npos; pos = text.find(word, pos + word.size() + 1)) {
    ++n;
  }
  return n;
}

// create_Module counts MIDI modules up by this name test, while destroy_Module counts them down by
// is_MidiType. Both must accept the same types, or midiModuleCount drifts.
bool is_MidiName(std::string_view name) {
  return name.find("ToMidi") != std::string_view::npos || name.find("MidiCapture") != std::string_view::npos ||
         name.find("FromMID") != std::string_view::npos;
}

bool is_MidiType(int type) {
  return (type >= TypeToMidiFirst && type <= TypeToMidiLast) || type == TypeFromMIDFile || type == TypeMidiCapture;
}

struct Estimate {
  int width;
  int height;
};

// The window size guessed from the words of the template.
Estimate estimate_Size(std::string_view text, int width) {
  const int nCycle = count_Word(text, "Cycle");  // KCycle and KFCycle included
  const int nText = count_Word(text, "TextEdit");
  const int nNote = count_Word(text, "NoteWid");
  int nBand = count_Word(text, "Band");
  // A "Band V" counts twice and so adds 30 to the height instead of 15; place_Control likewise
  // moves y by 25 for a band that is not horizontal and by 13 for one that is.
  if (nBand > 0) nBand += count_Word(text, "Band V");
  const int nBitmap = count_Word(text, "Bitmap");
  const int nPanel = count_Word(text, "BitPanel");
  const int nGraph = count_Word(text, "Graph") + count_Word(text, "Region");
  const int nLabel = count_Word(text, "Label");
  // One Cycle and two Labels give 15 * 3 + 20 = 65.
  const int height = 120 * nBitmap + 15 * (nCycle + nText + nBand + nLabel + nNote) + 20 * nPanel + 44 * nGraph + 20;
  if (nBitmap > 0) width = 132;
  // These steps depend on their order: a start width of 80 without graph or bitmap drops to 70
  // here, and a NoteWid then lifts it to 100, a BitPanel to 160.
  if (nGraph == 0 && nBitmap == 0) width -= 10;
  if (nPanel > 0 && width <= 160) width = 160;
  if (nNote > 0 && width < 100) width = 100;
  return {width, height};
}

int kcycle_Width(plat::Hwnd w, const WidgetSpec& item) {
  // Without a window the choices are measured in the template item itself. A longest choice of 10
  // characters asks for 7 * 10 + 35 = 105.
  const int longest = w != 0 ? longest_Choice(w) : longest_Choice(item.text, item.numbers[0]);
  return 7 * longest + 35;
}

// Creates the window of one control with its baseline at y; moves y and
// may widen W. Returns the window (0 for a Region, or a file-fed choice
// list whose file could not be read).
plat::Hwnd place_Control(plat::Hwnd parent, const WidgetSpec& item, int& y, int& W, int W0) {
  plat::Hwnd w = 0;
  bool recorded = false;
  switch (item.kind) {
    case WidgetKind::Cycle:
      w = make_Control(parent, item, {0, y - 13, W - 2, y}, &recorded);
      y += 13;
      break;
    case WidgetKind::KCycle:
      w = make_Control(parent, item, {0, y - 13, W - 3, y}, &recorded);
      y += 13;
      // The width is known only once the list exists, so this control is made at the old W and
      // gets the wider one later from stretch_Rows.
      W = std::max(W, kcycle_Width(w, item));
      break;
    case WidgetKind::KFCycle: {
      const plat::Hwnd list = make_Control(parent, item, {0, y - 13, W - 3, y}, &recorded);
      // A list without its data is left out of wids, yet it still takes its row and counts for the
      // width below.
      if (recorded) w = list;
      y += 13;
      if (list != 0) W = std::max(W, 7 * longest_Choice(list) + 35);
      break;
    }
    case WidgetKind::Band:
      if (item.horizontal) {
        w = make_Control(parent, item, {0, y - 13, W - 2, y - 1}, &recorded);
        y += 13;
      } else {
        w = make_Control(parent, item, {2, y - 14, W - 6, y + 12}, &recorded);
        y += 25;
      }
      break;
    case WidgetKind::BitPanel:
      w = make_Control(parent, item, {0, y - 13, W - 2, y}, &recorded);
      y += 13;
      break;
    case WidgetKind::NoteWid:
      // Widened before the control is made, so a note picker is at least 113 wide from the start.
      W = std::max(W, 115);
      w = make_Control(parent, item, {0, y - 13, W - 2, y}, &recorded);
      y += 13;
      break;
    case WidgetKind::TextEdit:
      w = make_Control(parent, item, {0, y - 13, W - 2, y}, &recorded);
      y += 13;
      break;
    case WidgetKind::Bitmap:
      w = make_Control(parent, item, {0, y - 13, 128, y + 115}, &recorded);
      y += 130;
      break;
    case WidgetKind::Graph:
      w = make_Control(parent, item, {1, y - 13, W - 5, y + 27}, &recorded);
      y += 42;
      break;
    case WidgetKind::Label:
      // Laid out with the estimated width W0, so rows that widened W do not move its right edge.
      w = make_Control(parent, item, {4, y - 13, W0 - 4, y}, &recorded);
      y += 13;
      break;
    case WidgetKind::Region:
      // Takes the same 42 as a Graph although no window is made.
      y += 42;
      break;
  }
  return w;
}

// Every row control gets the module's final width; after a graph the
// controls keep clear of its wider frame.
void stretch_Rows(const ModuleRecord& m, int from, int to, int W) {
  bool afterGraph = false;
  for (int k = from; k < to; ++k) {
    const plat::Hwnd w = m.wids[k];
    if (w == 0) continue;
    const std::string cls = plat::get_ClassName(w);
    int width = 0;
    if (cls == "Drawit") {
      afterGraph = true;
      width = W - 4;
    } else if (cls == "Band" || cls == "Cycle" || cls == "KCycle" || cls == "MusicNote" || cls == "SwitchPanel" ||
               cls == "Editsky") {
      width = afterGraph ? W - 4 : W - 2;
    } else {
      // Windows of other classes keep the size they were made with.
      continue;
    }
    const plat::Rect r = plat::window_RectInParent(w);
    plat::move_Window(w, r.left, r.top, width, r.height(), true);
  }
}

// The entries are nulled because the record stays in the store; a stale address would otherwise be
// freed again by a later pass.
void free_Annotations(ModuleRecord& m) {
  for (char*& text : m.annot) {
    if (text != nullptr) free_Block(text);
    text = nullptr;
  }
}

// Undoes a half-built module through destroy_Module. That works only once t is set, since a record
// with t below 0 is taken as free, and relies on bp holding -1 for outputs that have no bulk yet.
int fail_Creation(int slot) {
  destroy_Module(slot);
  creating = false;
  return -1;
}

// Finds a bulk but does not reserve it: it counts as taken only when a block is stored in
// bulkData, so the caller must do that before asking again.
int lowest_FreeBulk() {
  for (int b = 0; b < kBulks; ++b) {
    if (bulkData[b] == nullptr) return b;
  }
  return -1;
}

}  // namespace

// Claims a slot, builds the window and its controls from the template, then adds port icons and
// one bulk per output. From the moment t is set, each failure must leave through fail_Creation, so
// that the slot, windows and blocks are given back.
int create_Module(int x, int y, int type, int loading) {
  if (playing) return -1;
  if (type < 0 || type >= kTypeCount || moduleStore == nullptr) return -1;
  creating = true;
  const std::string_view name = type_Name(type);
  const std::string title(name);
  int width = kStartWidth;
  // A name of 10 characters gives 7 * 10 + 30 = 100; one of 7 gives 79, so the start width of 80
  // stays.
  if (name.size() > 6) width = std::max(width, 7 * static_cast<int>(name.size()) + 30);

  const int slot = find_FreeSlot();
  if (slot < 0) {
    showError("Out of module space!\n (clobber an unneeded module!)");
    creating = false;
    return -1;
  }
  ModuleRecord& m = module(slot);
  m = ModuleRecord{};
  note_WiringChanged();
  int x0 = x, y0 = y, x1 = x + width, y1 = y + kStartHeight;

  if (is_MidiName(name)) ++midiModuleCount;
  if (name.find("NewNetwork") != std::string_view::npos) ++newNetworkCount;

  m.t = static_cast<std::int16_t>(type);
  make_Pending(m);
  m.immune = 0;
  // Must come before anything can fail: 0 is a valid bulk number, and destroy_Module would free
  // bulk 0 for an output that never got one.
  m.bp.fill(-1);

  const plat::Hwnd window = plat::create_Window("ModWin", title, plat::ws::Child | plat::ws::Visible |
                                                                     plat::ws::ClipSiblings | plat::ws::Caption,
                                                x, y, width, kStartHeight, hWndDog, 0);
  m.wids[0] = window;
  if (window == 0) {
    showError("no WINDOW space (create_Module)");
    return fail_Creation(slot);
  }
  plat::set_WindowWord(window, 0, static_cast<std::int16_t>(slot));

  const std::string_view text = template_Text(type);
  const Estimate estimate = estimate_Size(text, width);
  x1 = x0 + estimate.width;
  // The bottom edge stays at y + 85 and the window grows upward: y = 100 and a height of 65 give
  // y1 = 185 and y0 = 120.
  y0 = y1 - estimate.height;

  const ParsedTemplate& parsed = parse_Template(slot, type);
  int W = estimate.width;
  const int W0 = W;
  int baseline = 14;
  // Next free entry of wids. Entry 0 is the module window, 1 and 2 stay 0, controls start at 3,
  // and input icons and then output icons follow.
  int b = 3;
  int valueSlot = 0;
  int nextWidth = 0;
  // Applies the width requests that stand before the given control. They can only widen, and one
  // of 300 counts as 250. nextWidth moves forward only, so the requests must be sorted by
  // beforeSpec.
  auto take_Widths = [&](int beforeSpec) {
    for (; nextWidth < parsed.widthCount && parsed.widths[nextWidth].beforeSpec <= beforeSpec; ++nextWidth) {
      W = std::max(W, std::min(parsed.widths[nextWidth].width, kMaxWidthRequest));
    }
  };
  for (int i = 0; i < parsed.specCount; ++i) {
    take_Widths(i);
    const WidgetSpec& item = parsed.specs[i];
    m.wids[b] = place_Control(window, item, baseline, W, W0);
    std::array<std::int32_t, 4> initial = item.initial;
    // A number or note control shows its start value clamped to its range;
    // the module starts with what it shows, so that its first fire agrees.
    if ((item.kind == WidgetKind::Cycle || item.kind == WidgetKind::NoteWid) && m.wids[b] != 0)
      initial[0] = shown_Value(m.wids[b]);
    // Moves on even when no window came back, so a control's place in wids depends on the template
    // alone.
    b += item.controlSlots;
    for (int v = 0; v < item.valueSlots; ++v) m.wvals[valueSlot++] = initial[v];
  }
  // Picks up requests that stand after the last control; stretch_Rows has to wait for this final
  // W.
  take_Widths(parsed.specCount);
  stretch_Rows(m, 3, b, W);

  const int finalWidth = W + 1;
  // The top stays, so the bottom rises by one for each value: 65 with one value becomes 64, and y0
  // = 120 gives y1 = 184.
  const int finalHeight = estimate.height - parsed.valNum;
  plat::move_Window(window, x0, y0, finalWidth, finalHeight, true);
  x1 = x0 + finalWidth;
  y1 = y0 + finalHeight;
  // A loaded module keeps its place. Otherwise, with clientH = 600 the limit is 590, and a bottom
  // at 620 moves both edges up by 30.
  if (loading == 0 && y1 > clientH - 10) {
    const int excess = y1 - (clientH - 10);
    y0 -= excess;
    y1 -= excess;
  }

  m.x0 = static_cast<std::int16_t>(x0);
  m.y0 = static_cast<std::int16_t>(y0);
  m.x1 = static_cast<std::int16_t>(x1);
  m.y1 = static_cast<std::int16_t>(y1);
  m.ipNum = static_cast<std::int16_t>(parsed.ipNum);
  m.opNum = static_cast<std::int16_t>(parsed.opNum);
  m.valNum = static_cast<std::int16_t>(parsed.valNum);
  // Entries from ipNum on keep 0, which reads as a link to slot 0, port 0. Only entries below
  // ipNum mean anything.
  m.ipP.fill(0);
  for (auto& list : m.opP) list.fill(0);

  m.ipW = static_cast<std::int16_t>(parsed.ipNum > 0 ? b : 0);
  // Centres the column of icons on the module's height: y0 = 120, y1 = 184 and two inputs give
  // (304 - 36) / 2 + 2 = 136, so the icons stand at 136 and 154.
  const int inTop = (y0 + y1 - kPortIconStep * parsed.ipNum) / 2 + 2;
  for (int i = 0; i < parsed.ipNum; ++i) {
    m.wids[b++] = make_PortIcon(hWndDog, x0 - 16, inTop + kPortIconStep * i, slot, -(i + 1));
    m.ipP[i] = kNoLink;
  }
  m.opW = static_cast<std::int16_t>(parsed.opNum > 0 ? b : 0);
  const int outTop = (y0 + y1 - kPortIconStep * parsed.opNum) / 2 + 2;
  for (int i = 0; i < parsed.opNum; ++i) {
    const plat::Hwnd icon = make_PortIcon(hWndDog, x1, outTop + kPortIconStep * i, slot, i + 1);
    show_PortFace(icon, false, false);
    m.wids[b++] = icon;
  }
  // One past the last icon, the end of the loop in destroy_Module that removes the port icons.
  m.lW = static_cast<std::int16_t>(b);
  if (b < kWidEntries) m.wids[b] = 0;

  for (int i = 0; i < parsed.opNum; ++i) {
    const int bulk = lowest_FreeBulk();
    if (bulk < 0) {
      showError("no PORT space (create_Module)");
      return fail_Creation(slot);
    }
    auto* block = static_cast<std::uint8_t*>(alloc_Block(kCreationBulkBytes));
    if (block == nullptr || bulkSize == nullptr) {
      // The block is not in bulkData yet, so destroy_Module could not find it and it must be freed
      // here.
      if (block != nullptr) free_Block(block);
      showError("no BULK space (create_Module)");
      return fail_Creation(slot);
    }
    bulkData[bulk] = block;
    bulkSize[bulk] = 0;
    note_BulkEdit();
    m.bp[i] = static_cast<std::int16_t>(bulk);
    m.opP[i][0] = 0;
  }

  note_WiringChanged();
  // Carries out the upward shift, which was worked out after the first move.
  plat::move_Window(window, x0, y0, finalWidth, finalHeight, true);
  creating = false;
  return slot;
}

void destroy_Module(int slot) {
  if (playing) return;
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots || module(slot).t < 0) return;
  ModuleRecord& m = module(slot);

  // Icons fill wids from the first input, or from the first output when there are no inputs, up to
  // lW. They were made on the workspace and not inside the module window, so they are destroyed
  // one by one.
  const int firstPort = m.ipW > 0 ? m.ipW : m.opW;
  if (m.wids[0] != 0) plat::destroy_Window(m.wids[0]);
  if (firstPort > 0) {
    for (int k = firstPort; k < std::min<int>(m.lW, kWidEntries); ++k) {
      if (m.wids[k] != 0) plat::destroy_Window(m.wids[k]);
    }
  }
  // Cleared before the connections are cut, so that nothing reached from there finds the handle of
  // a destroyed window.
  m.wids.fill(0);

  if (m.ipW != 0) {
    for (int i = 0; i < m.ipNum; ++i) disconnect_Port(slot, i);
  }

  for (int i = 0; i < std::min<int>(m.opNum, kMaxPorts); ++i) {
    const int bulk = m.bp[i];
    // An output still at -1, as after a failed creation, is skipped.
    if (bulk >= 0 && bulk < kBulks && bulkData[bulk] != nullptr) {
      free_Block(bulkData[bulk]);
      bulkData[bulk] = nullptr;
      if (bulkSize != nullptr) bulkSize[bulk] = 0;
      note_BulkEdit();
    }
    auto& list = m.opP[i];
    for (int k = 1; k <= std::min<int>(list[0], kMaxDestinations); ++k) {
      // The word 513 is 2 * 256 + 1, input 1 of slot 2. The far input is marked unconnected
      // directly, without disconnect_Port, since this whole list is emptied afterwards.
      const int d = link_Slot(list[k]);
      const int j = link_Port(list[k]);
      if (module(d).t < 0 || j >= module(d).ipNum) continue;
      ModuleRecord& dst = module(d);
      dst.ipP[j] = kNoLink;
      if (dst.ipW > 0) show_PortFace(dst.wids[dst.ipW + j], true, false);
    }
    list[0] = 0;
  }

  if (is_MidiType(m.t) && midiModuleCount > 0) --midiModuleCount;
  if (m.t == TypeNewNetwork && newNetworkCount > 0) --newNetworkCount;

  // The record owns its annotation texts.
  free_Annotations(m);
  // Comes last, because from here on find_FreeSlot may hand the slot out again.
  m.t = -1;
  note_WiringChanged();
  selFlash = 0;
}

int duplicate_Module(int slot) {
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots || module(slot).t < 0) return -1;
  const ModuleRecord& src = module(slot);
  const int h = std::abs(src.y1 - src.y0);
  int x = src.x0;
  int y = 0;
  // Duplicating the newest copy again steps 10 right and 10 up, so repeated copies form a
  // staircase. Otherwise the copy goes above when there is room: with h = 64, y0 = 200 gives 126,
  // while y0 = 50 gives 124, below.
  if (slot == lastDuplicate) {
    x = src.x0 + 10;
    y = src.y0 - 10;
  } else {
    y = src.y0 > h + 10 ? src.y0 - h - 10 : src.y0 + h + 10;
  }
  const std::array<std::int32_t, kValueSlots> values = src.wvals;
  const int copy = create_Module(x, y, src.t, 0);
  if (copy < 0) return -1;
  apply_Values(copy, values);
  // Set only on success; a failed copy leaves the previous slot remembered.
  lastDuplicate = static_cast<std::int16_t>(copy);
  return copy;
}

void reset_ModuleLifecycle() {
  creating = false;
  lastDuplicate = -1;
  midiModuleCount = 0;
  newNetworkCount = 0;
}

}  // namespace tes
