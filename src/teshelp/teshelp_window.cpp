// The viewer's window: start-up, the window procedure and the error box.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/window.h"
#include "teshelp/teshelp.h"

namespace tes::teshelp {

std::array<char, 1024> modFname{};
bool modFnameCut = false;
std::array<char, 256> viewerHomeDir{};
std::array<char, 11> className{};
plat::Hwnd hWndMain = 0;
plat::Hwnd Hed = 0;
std::int16_t numLines = 0;
std::int16_t xClient = initialWidth;
std::int16_t yClient = initialHeight;
std::int16_t yOff = 0;
std::int16_t yDir = 1;

namespace {

constexpr int hedId = 100;
// Pixels of height given to Hed for each counted line. A file of 12 lines sets numLines to 15, so
// on_Size makes Hed 255 pixels high.
constexpr int lineHeight = 17;
// Where a new viewer window appears on the desktop.
constexpr int defaultX = 40;
constexpr int defaultY = 40;

// Copies text into a fixed buffer, cut to fit and always terminated.
template <std::size_t N>
void copy_Into(std::array<char, N>& out, std::string_view text) {
  // One byte is kept for the terminator: className has 11, so at most 10 are copied.
  std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(out.data(), text.data(), n);
  out[n] = '\0';
}

// tessar.ini [Directories] Home, else the shipped data folder. A home too
// long for the buffer is not cut (that would name another folder): the
// default is used instead.
void read_HomeDir() {
  std::string home = plat::profile_String(plat::settings_Path(), "Directories", "Home", "");
  if (home.empty() || home.size() >= viewerHomeDir.size()) home = plat::data_Dir();
  // The data folder may be too long as well; the current directory fits in any case.
  if (home.size() >= viewerHomeDir.size()) home = ".";
  copy_Into(viewerHomeDir, home);
}

// A dot anywhere in the command line makes it a file name: "mididump.txt" goes to loadfile,
// "ToMidi" to loadit.
bool names_File() { return std::strchr(modFname.data(), '.') != nullptr; }

// The order matters: hWndMain must be set before loading because tessa_err uses it as the owner,
// the home folder must be known before loadit opens the help file, and Hed must exist before its
// text can be set.
void on_Create(plat::Hwnd h) {
  hWndMain = h;
  read_HomeDir();
  Hed = plat::create_Window(textViewClass, "0", plat::ws::Child | plat::ws::Visible, 5, 5, 100, 100, h,
                            hedId);
  // As a signed char, a byte from 128 up is negative, so a non-ASCII first byte fails this test
  // just like a control byte or an empty command line, and Hed keeps its "0".
  if (static_cast<signed char>(modFname[0]) >= 32) plat::set_WindowText(Hed, modFname.data());
  plat::raise_Window(h);
  plat::Rect r = plat::get_WindowRect(h);
  plat::move_Window(h, r.left, r.top, xClient, yClient, true);
  // Nothing shown yet beyond the command line: an empty text, plus 3.
  numLines = 3;
  // A cut command line, a topic that is not found or a file that does not open leaves Hed's text
  // as it is and numLines at 3.
  if (!modFnameCut) {
    if (names_File())
      loadfile();
    else
      loadit();
  }
  plat::set_WindowText(h, std::string("TesHelp: ") + modFname.data());
  yOff = 0;
  yDir = 1;
}

void on_Size(plat::Hwnd h, plat::LParam l) {
  xClient = static_cast<std::int16_t>(plat::lo_Word(l));
  yClient = static_cast<std::int16_t>(plat::hi_Word(l));
  // Hed is 0 until on_Create has made it; a Size message before that only records the size.
  if (plat::is_Window(Hed)) {
    plat::Rect r = plat::window_RectInParent(Hed);
    // Hed keeps its scrolled position here. Its width leaves 5 pixels on either side, and its
    // height follows the text, not the window, so that moving it up brings hidden lines into view.
    plat::move_Window(Hed, r.left, r.top, std::max(xClient - 10, 0), numLines * lineHeight, true);
  }
  // The focus has to be on this window, not on Hed, for the space and q keys to reach
  // TESHELPWNDPROC.
  plat::set_Focus(h);
}

// One space moves the text by numLines pixels, and the direction turns once the offset passes
// either end. With numLines 15 the fifteenth press gives 225, above the limit of 210, so the next
// press goes back to 210.
void scroll_Text() {
  yOff = static_cast<std::int16_t>(yOff + yDir * numLines);
  if (yOff > numLines * 14) yDir = -1;
  if (yOff < 0) yDir = 1;
  if (!plat::is_Window(Hed)) return;
  plat::Rect r = plat::window_RectInParent(Hed);
  plat::move_Window(Hed, 5, -yOff, r.width(), r.height(), true);
}

}  // namespace

plat::Result TESHELPWNDPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  switch (m) {
    case plat::msg::Create:
      on_Create(h);
      return 0;
    case plat::msg::Size:
      on_Size(h, l);
      return 0;
    case plat::msg::Char:
      if (w == ' ') {
        scroll_Text();
        return 0;
      }
      if (w == 'q' || w == 'Q') {
        // Closing goes on through messages: Close destroys the window, Destroy clears the handles
        // and posts the quit that ends the loop in run_Teshelp.
        plat::post_Message(h, plat::msg::Close, 0, 0);
        return 0;
      }
      break;
    case plat::msg::Close:
      plat::destroy_Window(h);
      return 0;
    case plat::msg::Destroy:
      Closeteshelp();
      hWndMain = 0;
      Hed = 0;
      plat::post_Quit(0);
      return 0;
    default:
      break;
  }
  return plat::def_WindowProc(h, m, w, l);
}

bool InitteshelpFirst() {
  copy_Into(className, productName);
  // The text control's class has to exist before a viewer window is made, since on_Create builds
  // Hed from it.
  if (!register_TextView()) return false;
  plat::WindowClass cls;
  cls.name = className.data();
  cls.proc = TESHELPWNDPROC;
  cls.background = plat::create_SolidBrush(plat::rgb(0, 0, 0x78));
  cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
  return plat::register_Class(cls);
}

// Another viewer registered the class already: use its name.
void InitteshelpAdded() {
  copy_Into(className, productName);
  register_TextView();
}

bool InitteshelpEvery(bool show) {
  // Set before the window is made, because on_Create sizes the window from these two.
  xClient = initialWidth;
  yClient = initialHeight;
  plat::Hwnd h = plat::create_Window(className.data(), className.data(), plat::ws::OverlappedWindow,
                                     defaultX, defaultY, initialWidth, initialHeight, 0, 0);
  if (!h) return false;
  plat::show_Window(h, show);
  plat::update_Window(h);
  return true;
}

bool Initteshelp(std::string_view cmdLine, bool show) {
  // The command line must be stored before InitteshelpEvery: creating the window runs on_Create,
  // which already loads the text from it.
  copy_Into(modFname, cmdLine);
  // 1023 bytes still fit beside the terminator; 1024 count as cut.
  modFnameCut = cmdLine.size() >= modFname.size();
  if (plat::is_ClassRegistered(productName)) {
    InitteshelpAdded();
  } else if (!InitteshelpFirst()) {
    return false;
  }
  return InitteshelpEvery(show);
}

void Closeteshelp() {}

int run_Teshelp(std::string_view cmdLine, bool show) {
  if (!Initteshelp(cmdLine, show)) return 1;
  return plat::run_MessageLoop();
}

void tessa_err(std::string_view text) {
  plat::message_Box(hWndMain, text, "Tessarand Error", plat::BoxIcon::Stop, plat::BoxButtons::Ok);
}

void tessa_errint(std::string_view text, int n) {
  std::array<char, 320> line{};
  // A string_view need not end in a zero byte, so the length is passed along. 300 bytes of text, a
  // blank, up to 11 characters of number and the terminator fit in the 320.
  std::snprintf(line.data(), line.size(), "%.*s %i", static_cast<int>(std::min<std::size_t>(text.size(), 300)),
                text.data(), n);
  tessa_err(line.data());
}

// Resets the variables only: className, the registered classes and a window still open are left
// alone.
void reset_Viewer() {
  modFname.fill('\0');
  modFnameCut = false;
  viewerHomeDir.fill('\0');
  hWndMain = 0;
  Hed = 0;
  numLines = 0;
  xClient = initialWidth;
  yClient = initialHeight;
  yOff = 0;
  yDir = 1;
}

}  // namespace tes::teshelp
