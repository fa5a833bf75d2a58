/*
 * Checks how a file name is joined to a folder, and whether the resulting path, with ".." and
 * symlinks followed, ends inside that folder or on a given file. Joining is tested on text alone;
 * the other tests build real links in a temporary folder, because the answers depend on where
 * those point.
 */
#include "gen_file/confined_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(ConfinedPaths, NamesAreTakenRelativeToTheFolder) {
  EXPECT_EQ(tes::resolve_FileName("take.mid", "/nets"), "/nets/take.mid");
  EXPECT_EQ(tes::resolve_FileName("sub/take.mid", "nets"), "nets/sub/take.mid");
  EXPECT_EQ(tes::resolve_FileName("/abs/take.mid", "/nets"), "/abs/take.mid");
  EXPECT_EQ(tes::resolve_FileName("take.mid", ""), "take.mid");
}

TEST(ConfinedPaths, WhatLandsInsideTheFolder) {
  TempDir dir;
  const std::string net = dir.file("net");
  fs::create_directories(net + "/sub");
  // Shares the prefix "net", so comparing paths as bare text would wrongly count net2/take.mid as
  // inside net.
  fs::create_directory(dir.file("net2"));
  fs::create_symlink("../outside.mid", net + "/out-link.mid");
  fs::create_symlink("sub/in.mid", net + "/in-link.mid");
  fs::create_symlink(dir.path(), net + "/up");
  // The target does not exist, yet the link must still be judged by where it points: two levels
  // above net.
  fs::create_symlink("../../nowhere/x", net + "/dangling");
  struct Case {
    std::string name;
    bool inside;
  };
  const Case cases[] = {
      {"take.mid", true},
      {"sub/take.mid", true},
      {"sub/../take.mid", true},
      {"in-link.mid", true},
      {net + "/take.mid", true},
      {"../take.mid", false},
      {"sub/../../take.mid", false},
      {dir.file("take.mid"), false},
      {"/etc/passwd", false},
      {"out-link.mid", false},
      {"dangling", false},
      {"up/take.mid", false},
      {"../net2/take.mid", false},  // a neighbour whose name begins alike
      {".", false},                 // the folder itself is no file
      {"sub/..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // None of the .mid files exist, so the answer must also hold for a file still to be created.
    EXPECT_EQ(tes::lands_Inside(tes::resolve_FileName(c.name, net), net), c.inside);
  }
}

TEST(ConfinedPaths, LandingOnAFile) {
  TempDir dir;
  testsupport::write_File(dir.file("a.net"), "x");
  fs::create_symlink("a.net", dir.file("link.net"));
  EXPECT_TRUE(tes::lands_On(dir.file("a.net"), dir.file("a.net")));
  EXPECT_TRUE(tes::lands_On(dir.file("link.net"), dir.file("a.net")));
  // No "sub" exists here, so "sub/.." has to cancel out without it.
  EXPECT_TRUE(tes::lands_On(dir.file("sub/../a.net"), dir.file("link.net")));
  EXPECT_FALSE(tes::lands_On(dir.file("b.net"), dir.file("a.net")));
  EXPECT_FALSE(tes::lands_On("", dir.file("a.net")));
}

}  // namespace
