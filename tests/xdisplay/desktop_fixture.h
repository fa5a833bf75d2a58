// One X server and one tessar per test, with the geometry the tests need:
// where the main window, the palette, the workspace, the modules and their
// ports are on the screen.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/test_support.h"
#include "xdisplay/xdisplay_support.h"

#define START(...) ASSERT_NO_FATAL_FAILURE(start(__VA_ARGS__))

namespace xdisplay {

// A network file of unconnected modules, one line of (type, X, Y, values)
// each; the main window 800 x 600.
struct NetModule {
  std::string type;
  int x, y;
  std::string values = "00000 00000 00000 00000 00000 00000 00000 00000 00000 00000 ";
};
std::string network_Text(const std::vector<NetModule>& modules);

// A module's window as the reader places it, in workspace coordinates.
struct Placed {
  std::string name;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int inputs = 0, outputs = 0;
};
// Where the network reader puts the modules of a file (through tesbatch).
std::vector<Placed> placed_Modules(const std::string& path);

class Desktop : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts tessar in the test's folder; with a network, it is the folder's
  // tessar.net. Waits for the main window named `title` and its icons.
  // Call through START, which ends the test when this fails.
  void start(const std::string& network, const std::string& title = "Tessarand2\\.0 - tessar\\.net",
             const std::string& home = {});
  std::string settings(const std::string& home) const;

  // Screen positions.
  int main_X(int clientX) const { return main_.x + clientX; }
  int main_Y(int clientY) const { return main_.y + clientY; }
  int ws_X(int x) const { return main_.x + kPaletteW + 1 + x; }
  int ws_Y(int y) const { return main_.y + 1 + y; }
  // A click near the left end of a module's caption (the right end turns it
  // over).
  void click_Caption(const Placed& m, int button = 1) const;
  void click_Input(const Placed& m, int port) const;
  void click_Output(const Placed& m, int port) const;
  // The palette's first visible line, and a point over the palette.
  void click_PaletteTop() const;
  void pointer_OverPalette() const;
  // The command icon of a slot (0 help ... 7 quit).
  void click_Icon(int slot) const;

  // Keys to the main window (it gets the X focus first).
  void main_Keys(const std::vector<std::string>& names) const;
  void main_Type(const std::string& text) const;
  void focus(std::uint64_t window) const;
  std::string title() const { return app_->window_Name(mainId_); }

  // "S": the network saved at once to tessar.net; waits for the file and
  // reads it back.
  std::vector<SavedModule> save_AndRead();
  std::string net_Path() const { return dir_.file("tessar.net"); }

  static constexpr int kPaletteW = 120;

  std::optional<XServer> x_;
  std::optional<Tessar> app_;
  testsupport::TempDir dir_;
  std::uint64_t mainId_ = 0;
  Geometry main_;
};

}  // namespace xdisplay
