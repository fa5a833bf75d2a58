// A window procedure that records what it receives, and a fixture that
// leaves the platform clean around every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace plattest {

inline std::vector<plat::Message>& received() {
  static std::vector<plat::Message> log;
  return log;
}

// Answers msg::User with 42; everything else is recorded and handed on.
inline plat::Result recording_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  received().push_back(plat::Message{h, m, w, l});
  if (m == plat::msg::User) return 42;
  return plat::def_WindowProc(h, m, w, l);
}

inline std::vector<plat::Message> received_Of(plat::Hwnd h, plat::MsgId m) {
  std::vector<plat::Message> out;
  for (const plat::Message& msg : received())
    if (msg.hwnd == h && msg.msg == m) out.push_back(msg);
  return out;
}

constexpr const char* kRecorder = "PlatRecorder";

class PlatformTest : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    reset();
    plat::unregister_Class(kRecorder);
  }
  static void reset() {
    plat::destroy_AllWindows();
    plat::clear_Queue();
    plat::release_Capture();
    plat::set_Focus(0);
    plat::clear_Scripts();
    plat::clear_ShownDialogs();
    plat::use_FakeClock(false);
    plat::set_SoundObserver(nullptr);
    plat::set_StartObserver(nullptr);
    received().clear();
  }
  static void register_Recorder(int bytes = 0, plat::Handle background = 0) {
    plat::WindowClass cls;
    cls.name = kRecorder;
    cls.proc = recording_Proc;
    cls.windowBytes = bytes;
    cls.background = background;
    plat::unregister_Class(kRecorder);
    ASSERT_TRUE(plat::register_Class(cls));
  }
  // A visible top-level host at a known place on the desktop.
  static plat::Hwnd make_Host(int w = 400, int h = 300) {
    return plat::create_Window(kRecorder, "host", plat::ws::OverlappedWindow | plat::ws::Visible, 100, 100,
                               w, h, 0, 0);
  }
};

}  // namespace plattest
