/*
 * Carries values between a module's widgets and its record, and feeds output blocks to its graphs.
 * The kind of a widget is read from its window class by widget_Letter, and nearly everything else
 * switches on that letter. collect_Values and apply_Values walk the widget handles from entry 3
 * while a value index keeps step, so a widget with several values uses up as many entries.
 * refresh_Graphs goes through a per-slot cache of graph handles that is checked against the record
 * each time. install_WidgetView hands these functions to the module view, through which other code
 * reaches them.
 */
#include "widgets/value_exchange.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/random.h"
#include "platform/window.h"
#include "widgets/widget_common.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

constexpr int kFirstValueWidget = 3;
constexpr int kDrawItType = 74;
constexpr int kStorageType = 68;

// The store and the range are tested before module(slot) is touched, so callers may pass a slot
// number they have not checked. A negative t marks a slot as not in use.
bool used_Slot(int slot) {
  return moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t >= 0;
}

// Value entries k of wids run from 3 to valNum + 2, never past the ten slots.
int value_End(const ModuleRecord& r) {
  return kFirstValueWidget + std::clamp<int>(r.valNum, 0, kValueSlots);
}

// Writes the caller's array and the record together. An index past the last slot is dropped, so a
// Band at index 9 stores its low end and loses the high one.
void store(ModuleRecord& r, std::span<std::int32_t, 10> values, int i, std::int32_t v) {
  if (i < 0 || i >= kValueSlots) return;
  values[i] = v;
  r.wvals[i] = v;
}

// The output block a graph of module r shows; -1 for none.
int graph_Bulk(const ModuleRecord& r, int graphIndex) {
  // This type shows what its first input is linked to, so the block comes from the source module's
  // outputs and not from its own.
  if (r.t == kDrawItType) {
    if (r.ipP[0] == kNoLink) return -1;
    const int source = link_Slot(r.ipP[0]);
    const int port = link_Port(r.ipP[0]);
    if (!used_Slot(source) || port >= kMaxPorts) return -1;
    return module(source).bp[port];
  }
  if (r.t == kStorageType) {
    // Bank 0 has no output: the graph keeps what it showed.
    const int bank = static_cast<std::int16_t>(r.wvals[1]);
    // Banks count from 1 and ports from 0: bank 3 shows bp[2].
    return bank >= 1 && bank <= kMaxPorts ? r.bp[bank - 1] : -1;
  }
  return graphIndex < kMaxPorts ? r.bp[graphIndex] : -1;
}

void show_Bulk(Hwnd graph, int bulk) {
  // Returning early leaves the graph with the data it already has; the -1 of graph_Bulk ends here
  // too.
  if (bulk < 0 || bulk >= kBulks || bulkSize == nullptr || bulkData[bulk] == nullptr) return;
  // The recorded size is capped at the block's capacity, so the graph is never told to read past
  // its end.
  const int count = std::min<int>(bulkSize[bulk], bulk_Capacity(bulk));
  set_GraphData(graph, count, bulkData[bulk]);
}

// The graph widgets of each module, in widget order, found once from the
// widget handles they were found from: a module made again, or one whose
// windows changed, is looked at anew. Most modules have none.
struct GraphWidgets {
  // The handles as they were at the last look; any difference from the record makes the entry
  // stale.
  std::array<Hwnd, kWidEntries> wids{};
  std::array<Hwnd, kWidEntries> graphs{};
  int count = -1;  // not looked at yet
};
std::array<GraphWidgets, kSlots> graphWidgets;

bool graphs_Current(const GraphWidgets& g, const ModuleRecord& r) {
  if (g.count < 0 || g.wids != r.wids) return false;
  // Equal handles do not prove that the windows still exist, so each graph is tested as well. A
  // module without graphs passes at once.
  for (int i = 0; i < g.count; ++i) {
    if (!is_Window(g.graphs[i])) return false;
  }
  return true;
}

const GraphWidgets& graphs_Of(int slot) {
  const ModuleRecord& r = module(slot);
  GraphWidgets& g = graphWidgets[slot];
  if (graphs_Current(g, r)) return g;
  g.wids = r.wids;
  g.count = 0;
  // The scan ends at the first empty handle and is not bound by valNum, unlike the loops over the
  // values. There is room for every entry to be a graph.
  for (int k = kFirstValueWidget; k < kWidEntries && r.wids[k] != 0; ++k) {
    if (widget_Letter(r.wids[k]) == 'P') g.graphs[g.count++] = r.wids[k];
  }
  return g;
}

void refresh_Module(int slot) {
  const ModuleRecord& r = module(slot);
  const GraphWidgets& g = graphs_Of(slot);
  // The position among the module's graphs, not among its widgets, picks the output port: the
  // second graph shows bp[1] for an ordinary module.
  for (int i = 0; i < g.count; ++i) show_Bulk(g.graphs[i], graph_Bulk(r, i));
}

int draw(float lo, float hi) { return trunc_Int(frand(lo, hi)); }

}  // namespace

namespace controls {

char widget_Letter(Hwnd w) {
  if (!is_Window(w)) return 0;
  // The array starts zeroed and at most 31 characters are copied, so the name always ends in a
  // null.
  char name[32] = {};
  const std::string cls = get_ClassName(w);
  std::strncpy(name, cls.c_str(), sizeof name - 1);
  const std::string_view n(name);
  if (n.empty()) return 0;
  // Our classes start with a capital; the system controls' names are lower
  // case, and "static" must not read as a SwitchPanel.
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
  struct Rule {
    std::string_view word;
    char letter;
  };
  // Cycle and MusicNote need no rule, as their capitals C and M are already their letters. The
  // lower-case letters here cannot clash with a capital made from a system class: "static" becomes
  // 'S', not 's'.
  static constexpr Rule kRules[] = {{"KCycle", 'k'}, {"Band", 'b'}, {"SwitchPanel", 's'},
                                    {"Drawit", 'P'}, {"Editsky", 'e'}, {"Bmp", 'q'}};
  for (const Rule& rule : kRules) {
    if (n.find(rule.word) != std::string_view::npos) letter = rule.letter;
  }
  return letter;
}

// The array is input as well as output: where an entry has no widget, or one without a number, the
// caller's value stays and is copied to the record. Fill it before the call.
void collect_Values(int slot, std::span<std::int32_t, 10> values) {
  if (!used_Slot(slot)) return;
  ModuleRecord& r = module(slot);
  const int end = value_End(r);
  int i = 0;
  for (int k = kFirstValueWidget; k < end; ++k, ++i) {
    const Hwnd w = r.wids[k];
    if (w != 0) {
      switch (widget_Letter(w)) {
        case 'b': {
          const auto ends = band_Ends(w);
          store(r, values, i, ends[0]);
          store(r, values, i + 1, ends[1]);
          ++i;
          // The Band owns two values, so the entry after it is passed over. With a Band in
          // wids[3], the next widget looked at is wids[5], whose value has index 2.
          ++k;
          break;
        }
        case 'C':
        case 'k':
        case 'M':
          values[i] = spin_Value(w);
          break;
        case 's':
          values[i] = switch_Bits(w);
          break;
        case 'q': {
          const auto v = bmp_Values(w);
          for (int j = 0; j < 4; ++j) store(r, values, i + j, v[j]);
          i += 3;
          k += 3;
          break;
        }
        default:
          break;
      }
    }
    // The index can have run past the end here: a Bmp at index 8 leaves it at 11.
    if (i < kValueSlots) r.wvals[i] = values[i];
  }
}

void apply_Values(int slot, std::span<const std::int32_t, 10> values) {
  if (!used_Slot(slot)) return;
  ModuleRecord& r = module(slot);
  const int end = value_End(r);
  int i = 0;
  for (int k = kFirstValueWidget; k < end; ++k, ++i) {
    const Hwnd w = r.wids[k];
    // An entry without a widget keeps its recorded value here, whereas collect_Values overwrites
    // it with the caller's.
    if (w == 0) continue;
    r.wvals[i] = values[i];
    switch (widget_Letter(w)) {
      case 'b': {
        // A Band in the last slot has no second value to read, so its high end becomes 100 and is
        // not recorded.
        const std::int32_t high = i + 1 < kValueSlots ? values[i + 1] : 100;
        set_BandValues(w, values[i], high);
        if (i + 1 < kValueSlots) r.wvals[i + 1] = high;
        ++i;
        ++k;
        break;
      }
      case 'C':
        set_CycleValue(w, values[i]);
        break;
      case 'k':
        set_KCycleValue(w, values[i]);
        break;
      case 'M':
        set_MusicNoteValue(w, values[i]);
        break;
      case 's':
        set_SwitchValue(w, values[i]);
        break;
      case 'q': {
        std::array<int, 4> v{};
        for (int j = 0; j < 4; ++j) v[j] = i + j < kValueSlots ? values[i + j] : 0;
        set_BmpValues(w, v[0], v[1], v[2], v[3]);
        i += 3;
        k += 3;
        break;
      }
      default:
        break;
    }
  }
}

void refresh_Graphs(int slot) {
  if (moduleStore == nullptr) return;
  if (slot == -1) {
    // Slot -1 stands for all modules in use.
    for (int s = 0; s < kSlots; ++s)
      if (used_Slot(s)) refresh_Module(s);
  } else if (used_Slot(slot)) {
    refresh_Module(slot);
  }
}

std::string widget_Text(Hwnd w) {
  if (widget_Letter(w) != 'e') return {};
  return get_WindowText(text_Edit(w));
}

void set_WidgetText(Hwnd w, std::string_view text) {
  if (widget_Letter(w) != 'e') return;
  const Hwnd edit = text_Edit(w);
  if (is_Window(edit)) set_WindowText(edit, text);
  notify_Parent(w, 0);
}

void randomize_Widget(Hwnd w) {
  switch (widget_Letter(w)) {
    case 'C':
      // The added half lets the maximum come up without being passed: for 1 to 4 the upper limit
      // 4.5 truncates to 4.
      set_CycleValue(w, draw(static_cast<float>(spin_Minimum(w)), static_cast<float>(spin_Maximum(w) + 0.5)));
      break;
    case 'M':
      set_MusicNoteValue(w, draw(static_cast<float>(spin_Minimum(w)), static_cast<float>(spin_Maximum(w) + 0.5)));
      break;
    case 'k':
      // Choices are indexed from 0, so with 5 choices the limit is 4.5 and the highest index 4.
      set_KCycleValue(w, draw(0.0f, static_cast<float>(kcycle_Count(w) - 1 + 0.5)));
      break;
    case 'b': {
      const int a = draw(0.0f, 100.5f);
      const int b = draw(0.0f, 100.5f);
      // The two ends are drawn independently and then put in order.
      set_BandValues(w, std::min(a, b), std::max(a, b));
      break;
    }
    case 's': {
      // These two results are discarded, but the draws still take numbers from the generator;
      // removing them would change the values drawn after them.
      draw(0.0f, 65535.5f);
      draw(0.0f, 65535.5f);
      std::uint32_t bits = 0;
      // The first draw ends up in the top byte: 1, 2, 3, 4 give 0x01020304.
      for (int j = 0; j < 4; ++j) bits = (bits << 8) | (static_cast<std::uint32_t>(draw(0.0f, 255.0f)) & 255u);
      set_SwitchValue(w, static_cast<std::int32_t>(bits));
      break;
    }
    default:
      break;
  }
}

// The control's value in the pair form the undo journal keeps.
std::array<std::int16_t, 2> control_Pair(Hwnd w) {
  switch (widget_Letter(w)) {
    case 'C':
    case 'k':
    case 'M': return {static_cast<std::int16_t>(spin_Value(w)), 0};
    case 'b': {
      const std::array<int, 2> ends = band_Ends(w);
      return {static_cast<std::int16_t>(ends[0]), static_cast<std::int16_t>(ends[1])};
    }
    case 's': {
      const auto bits = static_cast<std::uint32_t>(switch_Bits(w));
      // The low half comes first, the same order in which the panel saves its value at the start
      // of a drag and in which restore_Control joins the halves.
      return {static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16)};
    }
    default: return {0, 0};
  }
}

void restore_Control(Hwnd w, std::int16_t a, std::int16_t b) {
  if (!is_Window(w)) return;
  // Going through uint16_t stops sign extension: a = -1 with b = 0 must give 0x0000FFFF, not all
  // 32 bits set.
  const std::uint32_t bits = static_cast<std::uint32_t>(static_cast<std::uint16_t>(a)) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16);
  switch (widget_Letter(w)) {
    case 'C': set_CycleValue(w, a); break;
    case 'k': set_KCycleValue(w, a); break;
    case 'M': set_MusicNoteValue(w, a); break;
    case 'b': set_BandValues(w, std::min(a, b), std::max(a, b)); break;
    case 's': set_SwitchValue(w, static_cast<std::int32_t>(bits)); break;
    default: return;
  }
  // Tell the module window now, as a user change would, so that it takes the
  // value into the record while undoing is set and records no new step.
  send_Message(get_Parent(w), msg::Command, kWidgetId, make_LParam(w, 2));
}

// The controls leave the value before a change in the shared gesture state.
std::array<std::int16_t, 2> gesture_StartPair() { return prevValue; }

}  // namespace controls

int spin_Value(Hwnd w) { return word(w, spinword::Value); }
int spin_Minimum(Hwnd w) { return word(w, spinword::Min); }
int spin_Maximum(Hwnd w) { return word(w, spinword::Max); }
int kcycle_Count(Hwnd w) { return word(w, spinword::Max); }
int kcycle_Longest(Hwnd w) { return word(w, spinword::Longest); }
std::array<int, 2> band_Ends(Hwnd w) { return {word(w, bandword::Low), word(w, bandword::High)}; }
std::int32_t switch_Bits(Hwnd w) { return get_WindowLong(w, switchword::Bits); }
std::array<int, 4> bmp_Values(Hwnd w) {
  return {word(w, bmpword::OffsetX), word(w, bmpword::OffsetY), word(w, bmpword::PointerX),
          word(w, bmpword::PointerY)};
}
Handle bmp_Bitmap(Hwnd w) {
  // The word holds -1 until a bitmap is made, which callers see as 0.
  const int b = word(w, bmpword::Bitmap);
  return b == -1 ? 0 : static_cast<Handle>(b);
}
int graph_Count(Hwnd w) { return word(w, graphword::Count); }
Hwnd text_Edit(Hwnd w) { return word_Handle(w, 0); }

void install_WidgetView() {
  ModuleView v;
  v.make_Control = controls::make_Control;
  v.make_PortIcon = create_PortIcon;
  v.show_PortFace = controls::show_PortFace;
  v.shown_Value = spin_Value;
  v.longest_Choice = kcycle_Longest;
  v.widget_Letter = controls::widget_Letter;
  v.collect_Values = controls::collect_Values;
  v.apply_Values = controls::apply_Values;
  v.refresh_Graphs = controls::refresh_Graphs;
  v.widget_Text = controls::widget_Text;
  v.set_WidgetText = controls::set_WidgetText;
  v.randomize_Widget = controls::randomize_Widget;
  v.control_Pair = controls::control_Pair;
  v.restore_Control = controls::restore_Control;
  v.gesture_StartPair = controls::gesture_StartPair;
  v.module_Picture = controls::module_Picture;
  install_ModuleView(&v);
}

}  // namespace tes
