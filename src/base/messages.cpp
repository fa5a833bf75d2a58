/*
 * Shows texts to the user as message boxes or as lines drawn on the main window, and passes each
 * on to an optional observer. The overloads with numbers format their text and call the plain
 * overload, so the observer hears of it once. statusY carries the drawing position from one status
 * call to the next, and netModified goes together with the star in the window title. Status
 * drawing is skipped when there is no main window, but the observer is still told.
 */
#include "base/messages.h"

#include <cstdio>
#include <string>

#include "base/shell_state.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace tes {

std::int16_t statusY = 0;
bool netModified = false;
bool debugTrace = false;

namespace {

MessageObserver observer = nullptr;

void tell_Observer(std::string_view kind, std::string_view text) {
  if (observer) observer(kind, text);
}

// printf-style formatting into a bounded buffer, as the status and error
// texts are limited to a few hundred bytes.
template <std::size_t N, typename... Args>
std::string format_Bounded(const char* format, Args... args) {
  char buffer[N];
  // snprintf cuts at N - 1 characters and always ends the text, so with a very long text the
  // numbers at the end are what gets lost.
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

void draw_Status(std::string_view text) {
  if (statusY < 0) statusY = 0;
  if (hWndMain != 0 && plat::is_Window(hWndMain)) {
    const plat::Dc dc = plat::get_Dc(hWndMain);
    plat::text_Out(dc, 125, statusY, text);
    plat::release_Dc(hWndMain, dc);
  }
}

void blank_StatusArea() {
  if (hWndMain != 0 && plat::is_Window(hWndMain)) {
    const plat::Dc dc = plat::get_Dc(hWndMain);
    plat::fill_Rect(dc, plat::Rect{125, 0, 425, 151}, plat::stock_Object(plat::Stock::BlackBrush));
    plat::release_Dc(hWndMain, dc);
  }
}

}  // namespace

void set_MessageObserver(MessageObserver o) { observer = o; }

void showError(std::string_view text) {
  plat::message_Box(hWndMain, text, "Tessarand Error", plat::BoxIcon::Stop, plat::BoxButtons::Ok);
  tell_Observer("error", text);
}

void showError(std::string_view text, int n) {
  // A string_view need not end in a zero, which %s relies on, hence the copy.
  const std::string t(text);
  showError(format_Bounded<256>("%s:%d", t.c_str(), n));
}

void showMessage(std::string_view text) {
  plat::message_Box(hWndMain, text, "Tessarand Message", plat::BoxIcon::Information, plat::BoxButtons::Ok);
  tell_Observer("message", text);
}

bool askYesNo(std::string_view question) {
  const int answer =
      plat::message_Box(hWndMain, question, "Are you sure???", plat::BoxIcon::Question, plat::BoxButtons::YesNo);
  // The observer gets the question, not the answer.
  tell_Observer("question", question);
  return answer == plat::id::Yes;
}

void statusLine(std::string_view text) {
  draw_Status(text);
  statusY = static_cast<std::int16_t>(statusY + 14);
  // Lines are 14 pixels apart. The one drawn at 140 moves the position to 154, so the area is
  // blanked and the next line starts again at 0.
  if (statusY > 150) {
    blank_StatusArea();
    statusY = 0;
  }
  tell_Observer("status", text);
}

void statusLine(std::string_view text, int a) {
  const std::string t(text);
  statusLine(format_Bounded<512>("%s : %d", t.c_str(), a));
}

void statusLine(std::string_view text, int a, int b) {
  const std::string t(text);
  statusLine(format_Bounded<512>("%s : %d %d", t.c_str(), a, b));
}

void statusLine(std::string_view text, int a, int b, int c) {
  const std::string t(text);
  statusLine(format_Bounded<512>("%s : %d %d %d", t.c_str(), a, b, c));
}

void statusPart(std::string_view text) {
  // Restoring the position afterwards makes the next status text start on this same line. A
  // negative value is taken as 0, as draw_Status does.
  const std::int16_t before = statusY < 0 ? 0 : statusY;
  draw_Status(text);
  statusY = before;
  tell_Observer("status", text);
}

void markModified() {
  // Leaving early keeps a second star from being added on each further change.
  if (netModified) return;
  // Set before the window test, so the change is recorded even without a main window.
  netModified = true;
  if (hWndMain == 0) return;
  std::string title = plat::get_WindowText(hWndMain);
  if (title.size() > 255) title.resize(255);
  title += "*";
  plat::set_WindowText(hWndMain, title);
}

void setNetTitle() {
  if (hWndMain != 0) {
    // The precision stops reading at 255 characters of the 256-byte name. With the 12 characters
    // in front that makes 267, which fits into 300.
    plat::set_WindowText(hWndMain, format_Bounded<300>("Tessarand - %.255s", netName.data()));
  }
  // The new title has no star, so the flag has to go with it.
  netModified = false;
}

void showTitle(std::string_view title) {
  if (hWndMain == 0 || !plat::is_Window(hWndMain)) return;
  plat::set_WindowText(hWndMain, title);
  plat::invalidate_Rect(hWndMain, nullptr, true);
}

void sizeMainWindow(int outerW, int outerH) {
  if (hWndMain != 0 && plat::is_Window(hWndMain)) plat::move_Window(hWndMain, 0, 0, outerW, outerH, false);
}

void traceMessage(std::string_view tag, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (!debugTrace) return;
  // Opened for appending and closed again for each message, so earlier lines are already written
  // out if the program stops suddenly.
  std::FILE* file = std::fopen("debug.txt", "a");
  if (!file) return;
  const std::string t(tag);
  std::fprintf(file, "%s:(%4.4x) %4.4x %4.4x\n", t.c_str(), static_cast<unsigned>(m), static_cast<unsigned>(w),
               static_cast<unsigned>(plat::lo_Word(l)));
  std::fclose(file);
}

}  // namespace tes
