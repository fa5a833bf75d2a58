// A viewer started in a private settings folder, home and current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "teshelp/teshelp.h"

namespace teshelp_test {

// What every text starts with: the key line and one empty line.
inline const std::string header = "<q>=quit       spacebar=scroll Up/Dn\r\n\r\n";

class Viewer : public testing::Test {
 protected:
  void SetUp() override {
    settings_.emplace(config_.path());
    inCwd_.emplace(cwd_.path());
    reset();
  }

  void TearDown() override {
    reset();
    inCwd_.reset();
    settings_.reset();
  }

  static void reset() {
    plat::destroy_AllWindows();
    plat::clear_Queue();
    plat::clear_Scripts();
    plat::clear_ShownDialogs();
    tes::teshelp::reset_Viewer();
  }

  // Points tessar.ini's home at home_ and writes its help file.
  void use_HelpFile(const std::string& text) {
    std::filesystem::create_directories(home_.path() + "/help");
    ASSERT_TRUE(testsupport::write_File(home_.file("help/tqf4.htm"), text));
    use_Home(home_.path());
  }
  void use_Home(const std::string& dir) {
    ASSERT_TRUE(testsupport::write_File(config_.file("tessar.ini"),
                                        "[Directories]\nHome=" + dir + "\n"));
  }
  // A file in the viewer's current directory.
  void put_File(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(testsupport::write_File(cwd_.file(name), bytes));
  }

  void start(const std::string& cmdLine) {
    ASSERT_TRUE(tes::teshelp::Initteshelp(cmdLine, true));
    plat::pump_Messages();
  }
  static std::string shown() { return plat::get_WindowText(tes::teshelp::Hed); }
  static void press(const char* ch) {
    plat::sim_Key(static_cast<plat::WParam>(std::toupper(static_cast<unsigned char>(ch[0]))), ch);
    plat::pump_Messages();
  }

  testsupport::TempDir config_;
  testsupport::TempDir home_;
  testsupport::TempDir cwd_;

 private:
  std::optional<testsupport::SettingsIn> settings_;
  std::optional<testsupport::InFolder> inCwd_;
};

}  // namespace teshelp_test
