// A network names the files its modules write in their text fields. A shared
// network must not write outside its own folder (unless the user allows it
// in the settings), nor over itself or the program's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_File;
using testsupport::TempDir;
using testsupport::write_File;

// Ramp -> ToMidi>>, a MidiCapture writing `capture` and a ToVRMLPosInterp
// writing `vrml`.
std::string capture_Network(const std::string& capture, const std::string& vrml) {
  // Starts from a stored network of three modules and changes it as text. Each searched phrase
  // must be in that file, because replace throws when find returns npos.
  std::string text = read_File(e2e::networks_Dir() + "/capture_unwritable.net");
  // The count has to agree with the block added below. Modules are numbered from 0, so the fourth
  // is number 3. 21 is the length of the phrase being replaced.
  text.replace(text.find("Number of Modules  :3"), 21, "Number of Modules  :4");
  // 23 is the length of the old name; the new one may be shorter or longer.
  text.replace(text.find("no-such-folder/take.mid"), 23, capture);
  text +=
      "$--------------------------------------------\n"
      "Module Number      :3\n"
      "  Tes. Type        :ToVRMLPosInterp\n"
      "       X           :450\n"
      "       Y           :200\n"
      "  inputs           :-0001 -0001 -0001 00000 \n";
  for (int i = 0; i < 4; ++i) text += "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n";
  text += "  values           :00004 00000 00000 00000 00000 00000 00000 00000 00000 00000 \n";
  text += "Edit Field         :" + vrml + "\n";
  return text;
}

// Three folders side by side: net holds the network, run is the working folder and config holds
// the settings. Keeping them apart shows by where a file lands which folder its name was taken
// from. dir comes first because the three paths are built from it.
struct Layout {
  TempDir dir;
  std::string net, run, config;
  Layout() : net(dir.file("net")), run(dir.file("run")), config(dir.file("config")) {
    fs::create_directory(net);
    fs::create_directory(run);
    fs::create_directory(config);
  }
  // Writes n.net anew on each call, so one Layout can serve several runs. The exit status is left
  // for the caller to check.
  e2e::Run fire(const std::string& capture, const std::string& vrml) {
    EXPECT_TRUE(write_File(net + "/n.net", capture_Network(capture, vrml)));
    return e2e::run_Program({TESBATCH_PROGRAM, net + "/n.net"}, run, {{"XDG_CONFIG_HOME", config}});
  }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TesbatchConfined, NamesAreTakenInTheNetworksFolder) {
  Layout l;
  const e2e::Run run = l.fire("take.mid", "pos.wrl");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(read_File(l.net + "/take.mid").substr(0, 4), "MThd");
  EXPECT_EQ(read_File(l.net + "/pos.wrl").substr(0, 15), "#VRML V2.0 utf8");
  // An empty working folder shows that the names were not taken from where the program was
  // started.
  EXPECT_TRUE(fs::is_empty(l.run));
  EXPECT_FALSE(has(run.err, "Can't write")) << run.err;
}

TEST(TesbatchConfined, WritesLeavingTheFolderAreRefused) {
  Layout l;
  // The target does not exist yet, so a write that followed the link would create outside-link.mid
  // beside the net folder. The second link leads to the folder above net.
  fs::create_symlink("../outside-link.mid", l.net + "/link.mid");
  fs::create_symlink(l.dir.path(), l.net + "/up");
  // Three ways out: a path through the parent folder, an absolute path and symbolic links. In the
  // last pair, up/through-folder-link.wrl looks like a name below net but lies in the folder above
  // it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../escaped.mid", "../escaped.wrl"},
      {l.dir.file("absolute.mid"), l.dir.file("absolute.wrl")},
      {"link.mid", "up/through-folder-link.wrl"},
  };
  for (const auto& [capture, vrml] : cases) {
    SCOPED_TRACE(capture);
    const e2e::Run run = l.fire(capture, vrml);
    // A refused module file is reported, but the run itself still counts as done.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(has(run.err, "Can't write")) << run.err;
    EXPECT_TRUE(has(run.err, capture)) << run.err;
    EXPECT_TRUE(has(run.err, vrml)) << run.err;
    EXPECT_TRUE(has(run.err, "[Files] WriteAnywhere=1")) << run.err;
  }
  // An escaped file would show up in the first list. The second shows that nothing was left in the
  // network's own folder either, and that both links are still there.
  EXPECT_EQ(e2e::folder_Names(l.dir.path()), (std::vector<std::string>{"config", "net", "run"}));
  EXPECT_EQ(e2e::folder_Names(l.net), (std::vector<std::string>{"link.mid", "n.net", "up"}));

  // The user may allow it.
  ASSERT_TRUE(write_File(l.config + "/tessar.ini", "[Files]\nWriteAnywhere=1\n"));
  // The names of the first refused case again, so the setting is what makes the difference.
  const e2e::Run allowed = l.fire("../escaped.mid", "../escaped.wrl");
  EXPECT_FALSE(has(allowed.err, "Can't write")) << allowed.err;
  EXPECT_EQ(read_File(l.dir.file("escaped.mid")).substr(0, 4), "MThd");
  EXPECT_EQ(read_File(l.dir.file("escaped.wrl")).substr(0, 4), "#VRM");
}

TEST(TesbatchConfined, TheNetworkFileAndProgramFilesAreNeverWritten) {
  Layout l;
  // With writing allowed anywhere, a refusal here can't come from the folder limit.
  ASSERT_TRUE(write_File(l.config + "/tessar.ini", "[Files]\nWriteAnywhere=1\n"));
  const std::string settings = l.config + "/tessar.ini";
  const e2e::Run run = l.fire("n.net", settings);
  EXPECT_TRUE(has(run.err, "Can't write " + l.net + "/n.net: it is the open network")) << run.err;
  EXPECT_TRUE(has(run.err, "Can't write " + settings)) << run.err;
  // Building the text again with the same names gives exactly what fire wrote, so any change to
  // the file shows.
  EXPECT_EQ(read_File(l.net + "/n.net"), capture_Network("n.net", settings));
  EXPECT_EQ(read_File(settings), "[Files]\nWriteAnywhere=1\n");
}

TEST(TesbatchConfined, ANameTooLongIsRefusedNotCut) {
  Layout l;
  // With its ending the name has 304 characters, over the limit of 255.
  const std::string longName(300, 'v');
  const e2e::Run run = l.fire("take.mid", longName + ".wrl");
  EXPECT_TRUE(has(run.err, "longer than 255 characters")) << run.err;
  // A shortened name would appear in this list. take.mid is there because the refusal stops one
  // module's file, not the other's.
  EXPECT_EQ(e2e::folder_Names(l.net), (std::vector<std::string>{"n.net", "take.mid"}));
}

}  // namespace
