// Shared fixture of the widget tests: the widget classes, a parent window
// that records the notifications it gets, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/shell_state.h"
#include "platform/app.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace widgettest {

struct Notice {
  plat::Hwnd parent;
  int id;
  int lo;  // the widget (or a button's first value)
  int hi;  // the flags (or a button's second value)
};

inline std::vector<Notice> notices;
// Character messages that reached the stand-in main window.
inline std::vector<plat::WParam> mainChars;

// The text a probe window draws, as a spin control draws its value.
struct Probe {
  std::string text;
  int x = 0;
  int y = 0;
  plat::Color background = plat::rgb(255, 255, 255);
};
inline Probe probe;

inline plat::Result parent_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m == plat::msg::Command) {
    notices.push_back({h, w, plat::lo_Int(l), plat::hi_Int(l)});
    return 0;
  }
  if (m == plat::msg::Char) {
    mainChars.push_back(w);
    return 0;
  }
  return plat::def_WindowProc(h, m, w, l);
}

inline plat::Result probe_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m != plat::msg::Paint) return plat::def_WindowProc(h, m, w, l);
  const plat::Dc dc = plat::begin_Paint(h);
  plat::fill_Rect(dc, plat::get_ClientRect(h), plat::stock_Object(plat::Stock::WhiteBrush));
  plat::select_Object(dc, tes::widgetFont);
  plat::set_BkMode(dc, plat::BkMode::Opaque);
  plat::set_BkColor(dc, probe.background);
  plat::set_TextColor(dc, plat::rgb(0, 0, 0));
  plat::text_Out(dc, probe.x, probe.y, probe.text);
  plat::end_Paint(h, dc);
  return 0;
}

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tes::register_WidgetClasses());
    if (!plat::is_ClassRegistered("WidgetTestParent")) {
      plat::WindowClass cls;
      cls.name = "WidgetTestParent";
      cls.proc = parent_Proc;
      cls.background = plat::stock_Object(plat::Stock::WhiteBrush);
      ASSERT_TRUE(plat::register_Class(cls));
    }
    if (!plat::is_ClassRegistered("WidgetTestProbe")) {
      plat::WindowClass cls;
      cls.name = "WidgetTestProbe";
      cls.proc = probe_Proc;
      ASSERT_TRUE(plat::register_Class(cls));
    }
    parent = plat::create_Window("WidgetTestParent", "Module", plat::ws::Overlapped | plat::ws::Visible, 10, 10,
                                 320, 340, 0, 0);
    ASSERT_NE(parent, 0);
    notices.clear();
    mainChars.clear();
  }

  void TearDown() override {
    plat::release_Capture();
    plat::destroy_AllWindows();
    plat::clear_Queue();
    tes::reset_WidgetState();
    tes::prevValue = {};
    tes::hWndMain = 0;
    notices.clear();
    mainChars.clear();
  }

  static void pump() { plat::pump_Messages(); }

  // The notifications the parent got from widget w, flags only.
  std::vector<int> flags_From(plat::Hwnd w) const {
    std::vector<int> out;
    for (const Notice& n : notices)
      if (n.lo == w) out.push_back(n.hi);
    return out;
  }

  // Draws `text` the way the spin controls do, in a probe window of the
  // widget's size, and compares the pixels of the area the text covers.
  bool shows_Text(plat::Hwnd w, int x, int y, std::string_view text,
                  plat::Color background = plat::rgb(255, 255, 255)) {
    const plat::Rect client = plat::get_ClientRect(w);
    probe = {std::string(text), x, y, background};
    const plat::Hwnd p = plat::create_Window("WidgetTestProbe", "", plat::ws::Child | plat::ws::Visible, 0, 200,
                                             client.width(), client.height(), parent, 77);
    plat::invalidate_Rect(p, nullptr, true);
    plat::update_Window(p);
    pump();
    const plat::Dc dc = plat::get_Dc(p);
    plat::select_Object(dc, tes::widgetFont);
    const plat::Size extent = plat::text_Extent(dc, text);
    plat::release_Dc(p, dc);
    bool same = extent.w > 0;
    for (int py = y; same && py < std::min(y + extent.h, client.height()); ++py)
      for (int px = x; same && px < std::min(x + extent.w, client.width()); ++px)
        same = plat::window_Pixel(w, px, py) == plat::window_Pixel(p, px, py);
    plat::destroy_Window(p);
    return same;
  }

  void save_Png(plat::Hwnd w, const std::string& name) {
    pump();
    EXPECT_TRUE(plat::render_ToPng(w, testsupport::output_Path(name)));
  }

  plat::Hwnd parent = 0;
};

}  // namespace widgettest
