// VRML interpolator files written by the three ToVRML modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "control/module_fixture.h"
#include "widgets/value_exchange.h"

using namespace tes;
using ctltest::Bytes;

namespace {

// These numbers pick which module make() builds; the two position and scale types both write a
// PositionInterpolator, told apart by the poz and sca name prefixes.
constexpr int TypePos = 90;
constexpr int TypeOrient = 91;
constexpr int TypeScale = 92;
constexpr int TypeFiller = 34;  // Tempo: no ports

// The expected file is kHead, the node text of the case, then kTail, compared as one string, so a
// changed blank or newline fails the test.
const std::string kHead = "#VRML V2.0 utf8\nTransform{children[\n";
const std::string kTail = "]}\n";

// Builds one export module fed by a source, fires it and reads the file back from a temporary
// folder. A test that builds a second module calls clear_Modules first, because make_Module
// expects to land in slot 7.
class VrmlExport : public ctltest::ModuleTest {
 protected:
  // The module in slot 7, writing "out.wrl", fed input by input (nullopt:
  // not connected).
  int make_Module(int type, int frames, int mode, const std::vector<std::optional<Bytes>>& inputs) {
    // The source is made before the fillers, so it takes a slot below 7 and the loop fills only
    // what is left.
    const int src = source_With(inputs);
    while (find_FreeSlot() < 7) make(TypeFiller);
    // The slot number shows up in the file as three digits, which is why the expected nodes are
    // named poz007, sca007 and orient007.
    const int slot = make(type);
    EXPECT_EQ(slot, 7);
    // The blanks around the name are deliberate: the tests read plain out.wrl, so the module has
    // to trim them.
    set_WidgetText(module(slot).wids[4], " out.wrl  ");
    set_Values(slot, {frames, 0, mode});
    // Output j of the source goes to input j of the module. A nullopt entry gets no link but keeps
    // its place, so later ports don't shift.
    for (std::size_t j = 0; j < inputs.size(); ++j) {
      if (inputs[j]) link(src, static_cast<int>(j), slot, static_cast<int>(j));
    }
    return slot;
  }

  // Without this, slot 7 would still be taken and the slot check in make_Module would fail on the
  // next call.
  static void clear_Modules() {
    for (int s = 0; s < kSlots; ++s) destroy_Module(s);
  }

  // Keep dir above here: here is built from dir.path(), and members are destroyed in reverse
  // order, so here goes before the folder it refers to.
  testsupport::TempDir dir;
  ctltest::InFolder here{dir.path()};
};

// One module set-up and the node it must write. In the nodes built from the ports, n frames give n
// + 1 keys, from 0 to 1 inclusive.
struct FileCase {
  const char* name;
  int type;
  int frames;
  int mode;
  std::vector<std::optional<Bytes>> inputs;
  std::string node;  // the file between its first two lines and the last
};

TEST_F(VrmlExport, FilesHoldOneInterpolatorNode) {
  // Element k * size / frames is used, held to the last one: four bytes over 2 frames give
  // elements 0, 2 and 3. Position writes v, -v or v - 128 for modes 0, 1 and 2, so 200 centered is
  // 72. Scale writes v / 255, -2v / 255 or v / 255 - 1, so 51 gives 0.2. In orientation mode 4
  // port 0 is the angle, times 6.28, and ports 1 to 3 are the axis as (v - 128) / 128, so 255
  // gives 0.992188.
  const FileCase cases[] = {
      {"position, 2 frames: elements 0, s/2 and the last; Z unconnected writes 0",
       TypePos, 2, 0, {Bytes{10, 20, 30, 40}, Bytes{1, 2, 3}, std::nullopt},
       "DEF poz007 PositionInterpolator{\n"
       " key [0.0,0.5,1.0]\n"
       " keyValue [10.000000 1.000000 0.000000 ,30.000000 2.000000 0.000000 ,40.000000 3.000000 0.000000 ]\n"
       "}\n"},
      {"position, 3 frames, centered", TypePos, 3, 2, {Bytes{200}, Bytes{0}, Bytes{128}},
       "DEF poz007 PositionInterpolator{\n"
       " key [0.0,0.3,0.7,1.0]\n"
       " keyValue [72.000000 -128.000000 0.000000 ,72.000000 -128.000000 0.000000 ,"
       "72.000000 -128.000000 0.000000 ,72.000000 -128.000000 0.000000 ]\n"
       "}\n"},
      {"position, negative", TypePos, 2, 1, {Bytes{200}, Bytes{0}, Bytes{1}},
       "DEF poz007 PositionInterpolator{\n"
       " key [0.0,0.5,1.0]\n"
       " keyValue [-200.000000 0.000000 -1.000000 ,-200.000000 0.000000 -1.000000 ,"
       "-200.000000 0.000000 -1.000000 ]\n"
       "}\n"},
      {"scale, 3 frames, positive", TypeScale, 3, 0, {Bytes{255}, Bytes{0}, Bytes{51}},
       "DEF sca007 PositionInterpolator{\n"
       " key [0.000000,0.333333,0.666667,1.000000]\n"
       " keyValue [1.000000 0.000000 0.200000 ,1.000000 0.000000 0.200000 ,"
       "1.000000 0.000000 0.200000 ,1.000000 0.000000 0.200000 ]\n"
       "}\n"},
      {"scale, centered", TypeScale, 2, 2, {Bytes{255}, Bytes{0}, Bytes{128}},
       "DEF sca007 PositionInterpolator{\n"
       " key [0.000000,0.500000,1.000000]\n"
       " keyValue [0.000000 -1.000000 -0.498039 ,0.000000 -1.000000 -0.498039 ,0.000000 -1.000000 -0.498039 ]\n"
       "}\n"},
      {"scale, negative", TypeScale, 2, 1, {Bytes{255}, Bytes{1}, Bytes{128}},
       "DEF sca007 PositionInterpolator{\n"
       " key [0.000000,0.500000,1.000000]\n"
       " keyValue [-2.000000 -0.007843 -1.003922 ,-2.000000 -0.007843 -1.003922 ,-2.000000 -0.007843 -1.003922 ]\n"
       "}\n"},
      {"orientation about Y: fixed lines whatever the inputs", TypeOrient, 5, 2,
       {Bytes{1, 2}, Bytes{3}, Bytes{4}, Bytes{5}},
       "DEF orient007 OrientationInterpolator{\n"
       "key[0 .333 .666 1]\n"
       "keyValue[0 0 1 0,0 1 0 2.09,0 -1 0 2.09,0 0 1 0]\n"
       "}\n"},
      {"orientation about X", TypeOrient, 2, 1, {},
       "DEF orient007 OrientationInterpolator{\n"
       "key[0 .333 .666 1]\n"
       "keyValue[0 0 1 0,1 0 0 2.09,-1 0 0 2.09,0 0 1 0]\n"
       "}\n"},
      {"orientation about Z", TypeOrient, 2, 3, {},
       "DEF orient007 OrientationInterpolator{\n"
       "key[0 .333 .666 1]\n"
       "keyValue[0 0 1 0,0 0 1 2.09,0 0 -1 2.09,0 0 1 0]\n"
       "}\n"},
      {"orientation from the ports as they are", TypeOrient, 2, 0, {Bytes{100}, Bytes{0}, Bytes{128}, std::nullopt},
       "DEF orient007 OrientationInterpolator{\n"
       " key [0.000000,0.500000,1.000000]\n"
       " keyValue [100.000000 0.000000 128.000000 0.000000,100.000000 0.000000 128.000000 0.000000,"
       "100.000000 0.000000 128.000000 0.000000]\n"
       "}\n"},
      {"orientation about the three axes: axis then angle", TypeOrient, 2, 4,
       {Bytes{100, 0}, Bytes{0}, Bytes{128}, Bytes{255}},
       "DEF orient007 OrientationInterpolator{\n"
       " key [0.000000,0.500000,1.000000]\n"
       " keyValue [-1.000000 0.000000 0.992188 628.000000,-1.000000 0.000000 0.992188 0.000000,"
       "-1.000000 0.000000 0.992188 0.000000]\n"
       "}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int slot = make_Module(c.type, c.frames, c.mode, c.inputs);
    ASSERT_EQ(fire(slot), 0);
    // The folder is shared by the cases, so from the second case on this also checks that an
    // existing out.wrl is replaced.
    EXPECT_EQ(testsupport::read_File("out.wrl"), kHead + c.node + kTail);
    // Written under a temporary name and put in place.
    EXPECT_EQ(ctltest::folder_Names(dir.path()), std::vector<std::string>{"out.wrl"});
    clear_Modules();
  }
}

// 20 frames give 21 keys, which break into lines of 8, 8 and 5. No inputs are connected, as only
// the key list matters here.
TEST_F(VrmlExport, EveryEighthEntryEndsALine) {
  const int slot = make_Module(TypeScale, 20, 0, {});
  ASSERT_EQ(fire(slot), 0);
  const std::string keys =
      " key [0.000000,0.050000,0.100000,0.150000,0.200000,0.250000,0.300000,0.350000,\n"
      "0.400000,0.450000,0.500000,0.550000,0.600000,0.650000,0.700000,0.750000,\n"
      "0.800000,0.850000,0.900000,0.950000,1.000000]\n";
  const std::string text = testsupport::read_File("out.wrl");
  EXPECT_NE(text.find(keys), std::string::npos) << text;
  // The position keys break the same way.
  clear_Modules();
  const int pos = make_Module(TypePos, 20, 0, {});
  ASSERT_EQ(fire(pos), 0);
  const std::string posText = testsupport::read_File("out.wrl");
  // If " key [" is missing, start is npos and the next search also yields npos, so the one check
  // on end covers both.
  const auto start = posText.find(" key [");
  const auto end = posText.find("]\n", start);
  ASSERT_NE(end, std::string::npos);
  // Lines of 8, 8 and 5 keys, each entry but the last with its comma.
  const std::string list = posText.substr(start + 6, end - start - 6);
  std::vector<std::string> lines;
  // The piece after the last newline has no newline of its own; it is stored before the break,
  // otherwise the line of 5 keys would be lost.
  for (std::size_t from = 0;;) {
    const auto nl = list.find('\n', from);
    lines.push_back(list.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), 8);
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ','), 8);
  // Full lines keep a comma after their eighth key, while the last line has only the 4 commas
  // between its 5 keys.
  EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), ','), 4);
  EXPECT_EQ(lines[0].substr(0, 4), "0.0,");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 4), ",1.0");
}

TEST_F(VrmlExport, AFileThatCannotBeMadeLeavesEverythingAsItWas) {
  // A folder already holding the name makes it impossible to put the file in place. Firing still
  // returns 0, no dialog appears and no temporary file stays behind.
  std::filesystem::create_directory("out.wrl");
  const int slot = make_Module(TypePos, 2, 0, {Bytes{1}});
  ASSERT_EQ(fire(slot), 0);
  EXPECT_TRUE(std::filesystem::is_directory("out.wrl"));
  EXPECT_EQ(ctltest::folder_Names(dir.path()), std::vector<std::string>{"out.wrl"});
  EXPECT_TRUE(plat::shown_Dialogs().empty());

  // A blank name names no file.
  set_WidgetText(module(slot).wids[4], "   ");
  // The folder has to go first, since the last check wants nothing at all left in dir.
  std::filesystem::remove("out.wrl");
  ASSERT_EQ(fire(slot), 0);
  EXPECT_TRUE(ctltest::folder_Names(dir.path()).empty());
}

}  // namespace
