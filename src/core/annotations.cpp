/*
 * Paints a module's back view in one pass: blue or dark red ground, white title strip, then the
 * texts of either the controls or the ports. The mode picks a range of annotation indices, and
 * entry k belongs to window wids[k + 3]. Control texts run down a column whose y each entry
 * advances, while port texts hang over the left or right edge. Font, background mode and text
 * colour are put back before returning.
 */
#include "core/annotations.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/workspace_state.h"
#include "core/module_store.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace tes {

namespace {

constexpr int kLineStep = 18;
constexpr int kStripHeight = 18;
constexpr std::size_t kTitleChars = 80;

void fill(plat::Dc dc, const plat::Rect& r, plat::Color color) {
  const plat::Handle brush = plat::create_SolidBrush(color);
  plat::fill_Rect(dc, r, brush);
  plat::delete_Object(brush);
}

// Writes the ";"-separated pieces one below the other; returns the y of
// the last piece.
int write_Pieces(plat::Dc dc, int x, int y, std::string_view text) {
  for (;;) {
    const std::size_t semi = text.find(';');
    plat::text_Out(dc, x, y, text.substr(0, semi));
    // A trailing ";" leaves an empty last piece that still takes a line: "a;b;" returns y + 36.
    if (semi == std::string_view::npos) return y;
    text.remove_prefix(semi + 1);
    y += kLineStep;
  }
}

// How far the text moves down after a control's label: a graph or a
// picture takes more room than a one-line control.
int control_Height(plat::Hwnd widget) {
  if (widget == 0) return kLineStep;
  const std::string cls = plat::get_ClassName(widget);
  if (cls == "Drawit") return 40;
  if (cls == "Bmp") return 128;
  return kLineStep;
}

int count_Semicolons(std::string_view text) {
  int n = 0;
  for (char c : text) n += c == ';';
  return n;
}

}  // namespace

bool paint_Annotations(plat::Dc dc, int slot, int mode, const plat::Rect& panel) {
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots || module(slot).t < 0) return true;
  const ModuleRecord& m = module(slot);
  // With inputs and ipW = 5 this gives 2: controls are entries 0 to 1, ports start at 2. Without
  // inputs or outputs it is lW - 3, one past the port range's end, so port mode paints no texts.
  const int firstPort = (m.ipNum > 0 ? m.ipW : m.opNum > 0 ? m.opW : m.lW) - 3;
  const bool ports = mode == BackViewPorts;
  const int from = ports ? firstPort : 0;
  const int to = ports ? m.lW - 4 : firstPort - 1;  // inclusive
  const int left = panel.left, top = panel.top, width = panel.width(), height = panel.height();

  fill(dc, panel, ports ? plat::rgb(90, 0, 15) : plat::rgb(0, 0, 255));
  fill(dc, {left, top, left + width, top + kStripHeight}, plat::rgb(255, 255, 255));

  const plat::Handle oldFont = widgetFont != 0 ? plat::select_Object(dc, widgetFont) : 0;
  const plat::BkMode oldMode = plat::set_BkMode(dc, plat::BkMode::Transparent);
  const plat::Color oldColor = plat::set_TextColor(dc, plat::rgb(0, 0, 0));
  std::string title = plat::get_WindowText(m.wids[0]);
  if (title.size() > kTitleChars) title.resize(kTitleChars);
  plat::text_Out(dc, left + 3, top + 2, title);
  plat::set_TextColor(dc, plat::rgb(255, 255, 255));

  bool painted = false;
  bool closeNow = false;
  int y = top + 23;
  int n = 1;
  for (int k = std::max(from, 0); k <= to && k < kAnnotEntries; ++k) {
    const char* text = m.annot[k];
    if (text == nullptr) {
      // Only a gap before the first painted text counts; the loop still goes on and paints later
      // entries.
      if (!painted) closeNow = true;
      continue;
    }
    const std::string_view annotation(text);
    if (!ports) {
      y = write_Pieces(dc, left + 5, y, annotation) + control_Height(m.wids[k + 3]);
    } else {
      if (const int semis = count_Semicolons(annotation); semis > 0) n = semis;
      const int len = static_cast<int>(annotation.size());
      const bool inputGroup = m.opNum == 0 || k < m.opW - 3;
      const int x = inputGroup ? left - 3 * len : left + width - 3 * len;
      // Raises the start by half the lines: with height 125 and n = 3 the pieces begin 50 + 17 -
      // 36 = 31 pixels below the top.
      write_Pieces(dc, x, top + (height - 25) / 2 + 17 - ((n + 1) / 2) * kLineStep, annotation);
    }
    painted = true;
  }

  plat::set_TextColor(dc, oldColor);
  plat::set_BkMode(dc, oldMode);
  if (oldFont != 0) plat::select_Object(dc, oldFont);
  return closeNow;
}

}  // namespace tes
