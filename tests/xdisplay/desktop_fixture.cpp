/*
 * Runs the real desktop program on an X server of its own and turns module and window positions
 * into screen clicks and key presses. SetUp brings up the server; start() then writes the network,
 * launches the program and stores the main window's id and geometry, on which the click and key
 * helpers depend, so it has to come before them. Module positions come from a separate headless
 * run of tesbatch on the same file. Results are read back by having the program save its network
 * and parsing that file.
 */
#include "xdisplay/desktop_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace xdisplay {

namespace {

// Ports of the module types the tests place.
struct Ports {
  std::string_view name;
  int inputs, outputs;
};
// A type without a row here gets 0 inputs and 0 outputs in Placed, which makes the port click
// helpers aim at the wrong height. Add a row before clicking ports of another type.
constexpr Ports kPorts[] = {{"Constant", 1, 1}, {"DrawIt", 1, 0}, {"Ramp", 0, 1}, {"Noise", 0, 1}};

// Reads the number after the first "key": found at or after from, or gives 0 if there is none. The
// 3 skips two quotes and the colon, so the text must have no space between key and colon. The
// search does not stop at the end of an object, so from has to point into the right module.
int json_Int(const std::string& text, const std::string& key, std::size_t from) {
  const std::size_t at = text.find("\"" + key + "\":", from);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 3);
}

}  // namespace

std::string network_Text(const std::vector<NetModule>& modules) {
  std::string text =
      "$TESSAR database file (DO NOT MODIFY THIS LINE)\n"
      "$Time: Thu Jan  1 00:00:00 1970\n"
      "Window Xdim        :808\n"
      "Window Ydim        :627\n"
      "Number of Modules  :" + std::to_string(modules.size()) + "\n";
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const NetModule& m = modules[i];
    text += "$--------------------------------------------\n";
    text += "Module Number      :" + std::to_string(i) + "\n";
    text += "  Tes. Type        :" + m.type + "\n";
    text += "       X           :" + std::to_string(m.x) + "\n";
    text += "       Y           :" + std::to_string(m.y) + "\n";
    // -0001 marks an unconnected input. Zero would not do, since 00000 is the link to port 0 of
    // module 0. In the output lines the first number is the link count, so zeros there mean no
    // links.
    text += "  inputs           :-0001 -0001 -0001 -0001 \n";
    for (int k = 0; k < 4; ++k) text += "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n";
    text += "  values           :" + m.values + "\n";
  }
  return text;
}

std::vector<Placed> placed_Modules(const std::string& path) {
  testsupport::TempDir dir;
  const std::string dump = dir.file("dump.json");
  // tesbatch runs headless; it places modules exactly as the reader does.
  std::vector<Placed> placed;
  // The private config folder keeps the settings of whoever runs the tests out of the result, and
  // zero fires leaves the modules as loaded.
  const Output run = run_Program({TESBATCH_PROGRAM, path, "--fires", "0", "--dump", dump},
                                 {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", dir.path()}});
  // A failed run gives an empty list, so callers check the size before indexing.
  if (run.exitCode != 0) return placed;
  const std::string text = testsupport::read_File(dump);
  std::size_t at = text.find("\"modules\"");
  // Each "slot": begins one module, and the search starts after "modules" so that earlier text
  // cannot match. Going on from at + 1 moves past the module just read; its other fields are
  // expected after its slot.
  while (at != std::string::npos && (at = text.find("\"slot\":", at + 1)) != std::string::npos) {
    Placed p;
    const std::size_t name = text.find("\"name\":\"", at);
    // 8 is the length of "name":" with its quotes and colon, so the name runs from there to the
    // next quote.
    if (name != std::string::npos) p.name = text.substr(name + 8, text.find('"', name + 8) - name - 8);
    p.x0 = json_Int(text, "x0", at);
    p.y0 = json_Int(text, "y0", at);
    p.x1 = json_Int(text, "x1", at);
    p.y1 = json_Int(text, "y1", at);
    for (const Ports& ports : kPorts) {
      if (ports.name == p.name) {
        p.inputs = ports.inputs;
        p.outputs = ports.outputs;
      }
    }
    placed.push_back(p);
  }
  return placed;
}

void Desktop::SetUp() {
  if (!tools_Available()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import (scripts/setup)";
  x_.emplace();
  ASSERT_TRUE(x_->running()) << "Xvfb did not start";
}

void Desktop::TearDown() {
  // The program goes first: it was built on a reference to the server and is its client.
  app_.reset();
  x_.reset();
}

std::string Desktop::settings(const std::string& home) const {
  // No sound card here, and no browser: the help command has to say so.
  return "[MIDI]\nOutput=offline\n[Directories]\nHome=" + (home.empty() ? plat::data_Dir() : home) +
         "\n[embedding]\nNetscapeMarkup=none\n";
}

void Desktop::start(const std::string& network, const std::string& titleRegex, const std::string& home) {
  // An empty network writes no file, which leaves the program to start without a tessar.net in its
  // folder.
  if (!network.empty()) {
    ASSERT_TRUE(testsupport::write_File(net_Path(), network));
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    app_.emplace(*x_, dir_.path(), settings(home));
    ASSERT_TRUE(app_->started());
    // titleRegex is a regular expression matched against the whole title, so dots in a plain title
    // must be escaped.
    mainId_ = app_->wait_Window("^" + titleRegex + "$");
    if (mainId_ != 0) break;
    // Other X servers come and go on a shared machine; a display taken from
    // under ours gets one more try on a fresh server.
    if (app_->errors().find("could not connect to display") == std::string::npos) break;
    app_.reset();
    x_.emplace();
    ASSERT_TRUE(x_->running()) << "Xvfb did not start";
  }
  ASSERT_NE(mainId_, 0u) << "no main window; stderr: " << app_->errors();
  main_ = app_->geometry(mainId_);
  ASSERT_GT(main_.w, 0);
  // The title comes with the network, before the icons: wait for the last
  // icon to be drawn, so that input finds every part in place.
  const int iconX = main_X(main_.w - 44 + 20);
  const int iconY = main_Y(main_.h - 42 + 20);
  ASSERT_TRUE(poll_Until([&] { return app_->shot().at(iconX, iconY).sum() > 150; })) << "no icons";
}

void Desktop::click_Caption(const Placed& m, int button) const {
  app_->click(ws_X(m.x0 + 8), ws_Y(m.y0 + 10), button);
}

namespace {
// Top of a column of count ports, 18 pixels apart and centred on the module's height. With y0 =
// 100 and y1 = 200, one port starts at 143 and four start at 116.
int port_Top(const Placed& m, int count) { return (m.y0 + m.y1 - 18 * count) / 2 + 2; }
}  // namespace

void Desktop::click_Input(const Placed& m, int port) const {
  // Input buttons stand in a column 16 pixels left of the module, output buttons directly at its
  // right edge; the 7 aims inside the button.
  app_->click(ws_X(m.x0 - 16 + 7), ws_Y(port_Top(m, m.inputs) + 18 * port + 7));
}

void Desktop::click_Output(const Placed& m, int port) const {
  app_->click(ws_X(m.x1 + 7), ws_Y(port_Top(m, m.outputs) + 18 * port + 7));
}

void Desktop::click_PaletteTop() const { app_->click(main_X(30), main_Y(20 + 6)); }
void Desktop::pointer_OverPalette() const { app_->move(main_X(30), main_Y(20 + 6)); }

void Desktop::click_Icon(int slot) const {
  // Seven rows of 42 pixels fill the bottom 294. Slots above 5 move up one row, so 5 and 6 share a
  // place and 7 lands on the last row, at height - 42.
  const int y = main_.h - 294 + 42 * (slot > 5 ? slot - 1 : slot);
  app_->click(main_X(main_.w - 44 + 20), main_Y(y + 20));
}

void Desktop::focus(std::uint64_t window) const {
  // --sync waits until the window has the focus; without it the keys that follow could go to the
  // window focused before.
  x_->run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
}

void Desktop::main_Keys(const std::vector<std::string>& names) const {
  focus(mainId_);
  app_->keys(names);
}

void Desktop::main_Type(const std::string& text) const {
  focus(mainId_);
  app_->type(text);
}

std::vector<SavedModule> Desktop::save_AndRead() {
  std::error_code ec;
  // The old file is removed so that its reappearance shows the save has happened. The error_code
  // form keeps a file that does not exist yet from throwing.
  std::filesystem::remove(net_Path(), ec);
  main_Keys({"S"});
  EXPECT_TRUE(poll_Until([&] { return std::filesystem::exists(net_Path()); })) << "nothing saved";
  return read_Saved(net_Path());
}

}  // namespace xdisplay
