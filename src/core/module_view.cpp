/*
 * Forwards requests about a module's controls to a table of functions, and answers with 0, an
 * empty text or no action while no table is installed. The table and its flag are the shared
 * state: install_ModuleView sets both, and each forwarder tests the flag before calling through
 * the table. Single entries are not tested, so a table must be complete. The buffer and file name
 * readers build on the plain get_WidgetText and so inherit its empty answer.
 */
#include "core/module_view.h"

#include <algorithm>
#include <cstring>

namespace tes {

namespace {

ModuleView view{};
bool installed = false;

}  // namespace

void install_ModuleView(const ModuleView* v) {
  // The table is copied, so the caller's own need not outlive this call; null puts back an empty
  // one.
  view = v != nullptr ? *v : ModuleView{};
  installed = v != nullptr;
}

bool module_ViewInstalled() { return installed; }

char widget_Letter(plat::Hwnd w) { return installed ? view.widget_Letter(w) : 0; }

void collect_Values(int slot, std::span<std::int32_t, 10> values) {
  if (installed) view.collect_Values(slot, values);
}

void apply_Values(int slot, std::span<const std::int32_t, 10> values) {
  if (installed) view.apply_Values(slot, values);
}

void refresh_Graphs(int slot) {
  if (installed) view.refresh_Graphs(slot);
}

std::string get_WidgetText(plat::Hwnd w) { return installed ? view.widget_Text(w) : std::string(); }

int get_WidgetText(plat::Hwnd w, std::span<char> buffer) {
  // An empty buffer has no room for the terminator, and size() - 1 would wrap to a huge count.
  if (buffer.empty()) return 0;
  const std::string text = get_WidgetText(w);
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

std::string get_WidgetFileName(plat::Hwnd w) {
  const std::string text = get_WidgetText(w);
  // A text of blanks only ends with begin equal to end and gives an empty name. The unsigned
  // reading keeps codes above 127 from looking negative and being cut.
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

void set_WidgetText(plat::Hwnd w, std::string_view text) {
  if (installed) view.set_WidgetText(w, text);
}

void randomize_Widget(plat::Hwnd w) {
  if (installed) view.randomize_Widget(w);
}

plat::Hwnd make_Control(plat::Hwnd parent, const WidgetSpec& item, const plat::Rect& r, bool* recorded) {
  // Cleared first, so the caller reads a definite false when no view is installed.
  if (recorded != nullptr) *recorded = false;
  return installed ? view.make_Control(parent, item, r, recorded) : 0;
}

plat::Hwnd make_PortIcon(plat::Hwnd workspace, int x, int y, int slot, int portCode) {
  return installed ? view.make_PortIcon(workspace, x, y, slot, portCode) : 0;
}

void show_PortFace(plat::Hwnd icon, bool input, bool connected) {
  // A 0 icon is accepted because create_Module passes on what make_PortIcon returned without
  // checking it.
  if (installed && icon != 0) view.show_PortFace(icon, input, connected);
}

int shown_Value(plat::Hwnd control) { return installed ? view.shown_Value(control) : 0; }
int longest_Choice(plat::Hwnd control) { return installed ? view.longest_Choice(control) : 0; }

std::array<std::int16_t, 2> control_Pair(plat::Hwnd control) {
  return installed ? view.control_Pair(control) : std::array<std::int16_t, 2>{};
}

void restore_Control(plat::Hwnd control, std::int16_t a, std::int16_t b) {
  if (installed) view.restore_Control(control, a, b);
}

std::array<std::int16_t, 2> gesture_StartPair() {
  return installed ? view.gesture_StartPair() : std::array<std::int16_t, 2>{};
}

ModulePicture module_Picture(int slot) { return installed ? view.module_Picture(slot) : ModulePicture{}; }

}  // namespace tes
