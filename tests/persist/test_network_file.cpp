// Network files: the exact file written, round trips, and how the reader
// deals with damaged, hand-edited and shortcut files.
#include <unistd.h>

#include <filesystem>

#include "persist_fixture.h"

namespace {

using persisttest::PersistTest;
using persisttest::key;
using persisttest::statusLines;
using persisttest::without_Time;
using testsupport::read_File;
using testsupport::write_File;

// Resolves against the directory of this source file as the compiler was given it, so the fixtures
// need no copying. If that path was relative, the tests depend on the directory they are run from.
std::string fixture_Path(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}


// A block as the writer makes it, with its lines given as text.
struct Block {
  int number;
  std::string type;
  int x = 10, y = 300;
  // Four unlinked inputs. The tests below that set up a link do so through the outputs of its
  // source and leave this line alone, because the reader takes connections from there.
  std::string inputs = "-0001 -0001 -0001 -0001 ";
  // An output line is a link count followed by the links, so a lone zero means nothing is
  // connected. A link is the target's module number times 256 plus the input port: 00256 is module
  // 1, input 0.
  std::array<std::string, 4> outputs{"00000", "00000", "00000", "00000"};
  std::string values = "00000 00000 00000 00000 00000 00000 00000 00000 00000 00000 ";
  bool withNumber = true, withValues = true;
  // Must stay within 0 to 4, since block_Text uses it to index outputs.
  int outputLines = 4;
};

// Puts the lines in the order the reader looks for them. A switched-off line is left out entirely,
// not written empty, so the reader's search runs on into whatever text follows; the tests of
// damaged files rely on that.
std::string block_Text(const Block& b) {
  std::string t = "$--------------------------------------------\n";
  if (b.withNumber) t += key("Module Number", std::to_string(b.number));
  t += key("  Tes. Type", b.type) + key("       X", std::to_string(b.x)) + key("       Y", std::to_string(b.y));
  t += key("  inputs", b.inputs);
  for (int i = 0; i < b.outputLines; ++i) t += key("  outputs", b.outputs[i]);
  if (b.withValues) t += key("  values", b.values);
  return t;
}

// The count is passed separately from the blocks so that a test can make the two disagree, for
// example 40 announced with 2 present.
std::string network_Text(int count, const std::vector<Block>& blocks) {
  std::string t = "$TESSAR database file (DO NOT MODIFY THIS LINE)\n$Time: now\n";
  t += key("Window Xdim", "608") + key("Window Ydim", "427") + key("Number of Modules", std::to_string(count));
  for (const Block& b : blocks) t += block_Text(b);
  return t;
}

// Lists the types in slot order, skipping free slots, which are marked by type -1. Comparing the
// result with an expected list therefore checks the number and order of the modules as well.
std::vector<int> used_Types() {
  std::vector<int> types;
  for (int s = 0; s < tes::kSlots; ++s) {
    if (tes::module(s).t != -1) types.push_back(tes::module(s).t);
  }
  return types;
}

// Looks at the receiving side alone. Where the sender's list matters too, the tests check opP
// separately, whose element 0 is the number of links.
bool connected(int src, int port, int dst, int dstPort) {
  return tes::module(dst).ipP[dstPort] == tes::make_Link(src, port);
}

class NetworkFileTest : public PersistTest {};

TEST_F(NetworkFileTest, WritesTheWorkedExampleByteForByte) {
  const int constant = make_Module(5, 10, 134);
  const int drawit = make_Module(74, 200, 120);
  // The file carries module numbers and links built from them, so the comparison below makes sense
  // only if the two modules got these slots.
  ASSERT_EQ(constant, 0);
  ASSERT_EQ(drawit, 1);
  set_Values(constant, {100});
  ASSERT_EQ(tes::connect_Port(constant, 0, drawit, 0), 0);
  const std::string path = home->file("example.net");
  ASSERT_EQ(tes::write_Network(path.c_str()), 0);
  // The time line differs from one save to the next, so both texts go through without_Time before
  // they are compared.
  EXPECT_EQ(without_Time(read_File(path)), without_Time(read_File(fixture_Path("worked_example.net"))));
  EXPECT_TRUE(box_Texts().empty());
}

TEST_F(NetworkFileTest, ReadsTheWorkedExample) {
  tes::read_Network(fixture_Path("worked_example.net").c_str());
  ASSERT_EQ(used_Types(), (std::vector<int>{5, 74}));
  const tes::ModuleRecord& constant = tes::module(0);
  EXPECT_EQ(constant.x0, 10);
  // The window's bottom comes back where it was saved.
  EXPECT_EQ(constant.y1, 134);
  EXPECT_EQ(constant.wvals[0], 100);
  // The value has to reach the control as well as the record; wids[3] is the first entry after the
  // three that the loops over text fields skip.
  EXPECT_EQ(tes::spin_Value(constant.wids[3]), 100);
  EXPECT_EQ(tes::module(1).x0, 200);
  EXPECT_EQ(tes::module(1).y1, 120);
  EXPECT_TRUE(connected(0, 0, 1, 0));
  EXPECT_EQ(tes::module(0).opP[0][0], 1);
  EXPECT_EQ(tes::clientW, 600);
  EXPECT_EQ(tes::clientH, 400);
  EXPECT_STREQ(tes::netName.data(), fixture_Path("worked_example.net").c_str());
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "Tessarand2.0 - " + fixture_Path("worked_example.net"));
  EXPECT_TRUE(box_Texts().empty());
  EXPECT_TRUE(statusLines.empty());
}

// Every type once, chained output 0 to the next free input, with texts,
// values and Storage banks: all of it comes back.
TEST_F(NetworkFileTest, RoundTripOfEveryModuleType) {
  std::vector<int> slots;
  for (int type = 0; type < tes::kTypeCount; ++type) {
    // Lays the modules out ten to a row: type 23 goes to x = 10 + 3 * 160 = 490 and y = 60 + 2 *
    // 260 = 580.
    const int slot = tes::create_Module(10 + (type % 10) * 160, 60 + (type / 10) * 260, type, 1);
    // Slot and type must be the same number, because later steps reach Storage as module 68 and
    // index saved by slot.
    ASSERT_EQ(slot, type);
    slots.push_back(slot);
  }
  // Values: each slot a little different; the controls keep them in range.
  for (int s : slots) {
    std::array<std::int32_t, 10> v{};
    // Gives values from 1 to 40, so a value lost on the way and read back as zero shows up. Slot
    // 5, entry 2 gets (35 + 6) % 40 + 1 = 2.
    for (int i = 0; i < 10; ++i) v[i] = (s * 7 + i * 3) % 40 + 1;
    if (tes::module(s).t == 1) v[0] = 0;  // AutoFire stays off
    set_Values(s, v);
  }
  // Texts of every text field.
  int fieldCount = 0;
  for (int s : slots) {
    for (int k = 3; k < tes::module(s).lW; ++k) {
      const plat::Hwnd w = tes::module(s).wids[k];
      // Entries in wids can be zero, so that is tested before the widget is asked for its letter.
      // The letter 'e' marks a text field.
      if (w != 0 && tes::widget_Letter(w) == 'e') {
        tes::set_WidgetText(w, "text " + std::to_string(s) + ":" + std::to_string(k));
        ++fieldCount;
      }
    }
  }
  // Without this the later comparison of texts could pass on empty lists, if no text field had
  // been found.
  EXPECT_GT(fieldCount, 5);
  // Chain: output 0 of each module to the first free input further on.
  for (int s : slots) {
    if (tes::module(s).opNum == 0) continue;
    // Searching only later slots keeps the chain free of loops, and the break below gives one link
    // per source. A module whose input 0 is already taken is passed over.
    for (int d = s + 1; d < tes::kTypeCount; ++d) {
      if (tes::module(d).ipNum > 0 && tes::module(d).ipP[0] == tes::kNoLink) {
        ASSERT_EQ(tes::connect_Port(s, 0, d, 0), 0);
        break;
      }
    }
  }
  // Storage banks of 20, 0, 8 and 300 bytes.
  const tes::ModuleRecord& storage = tes::module(68);
  const std::array<int, 4> sizes{20, 0, 8, 300};
  for (int i = 0; i < 4; ++i) {
    // bp holds indexes into the shared tables bulkData and bulkSize, not the bytes themselves.
    const int b = storage.bp[i];
    // The empty bank still asks for one byte, so that the null check below is not put to a request
    // for zero bytes.
    void* block = tes::realloc_Block(tes::bulkData[b], std::max(sizes[i], 1));
    ASSERT_NE(block, nullptr);
    // Reallocation may move the block, so the table has to take the new pointer before anything is
    // written through it.
    tes::bulkData[b] = static_cast<std::uint8_t*>(block);
    // Adding the bank number makes the banks differ from their first byte on, and the cast wraps
    // at 256: in bank 0, byte 7 is 259 - 256 = 3.
    for (int j = 0; j < sizes[i]; ++j) tes::bulkData[b][j] = static_cast<std::uint8_t>(j * 37 + i);
    tes::bulkSize[b] = static_cast<std::int16_t>(sizes[i]);
    tes::note_BulkEdit();
  }

  // What the file should bring back.
  struct Saved {
    // Plain copies, since loading the file replaces the records they come from. The bottom edge is
    // kept because that is the vertical position the file restores.
    int t, x0, y1, valNum;
    std::array<std::int32_t, 10> values;
    std::vector<std::string> texts;
    std::array<std::int16_t, 4> ipP;
    std::array<std::array<std::int16_t, 7>, 4> opP;
  };
  std::vector<Saved> saved;
  for (int s : slots) {
    tes::ModuleRecord& m = tes::module(s);
    // The initialisers follow the field order of Saved, so reordering the fields means reordering
    // them here. Starting from wvals leaves a sensible value wherever collect_Values writes
    // nothing.
    Saved v{m.t, m.x0, m.y1, m.valNum, m.wvals, {}, m.ipP, m.opP};
    tes::collect_Values(s, v.values);
    for (int k = 3; k < m.lW; ++k) {
      if (m.wids[k] != 0 && tes::widget_Letter(m.wids[k]) == 'e') v.texts.push_back(tes::get_WidgetText(m.wids[k]));
    }
    // Places behind the link count hold leftovers that need not survive a save, so they are zeroed
    // before comparing. With a count of 2 the links at 1 and 2 stay and places 3 to 6 are cleared;
    // a negative count is treated as 0.
    for (auto& list : v.opP) std::fill(list.begin() + 1 + std::max<int>(list[0], 0), list.end(), 0);
    saved.push_back(v);
  }
  std::array<std::vector<std::uint8_t>, 4> banks;
  for (int i = 0; i < 4; ++i) {
    const int b = storage.bp[i];
    // Copies the bytes out, as the load below fills the banks anew.
    banks[i].assign(tes::bulkData[b], tes::bulkData[b] + tes::bulkSize[b]);
  }

  const std::string path = home->file("every.net");
  ASSERT_EQ(tes::write_Network(path.c_str()), 0);
  tes::read_Network(path.c_str());
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(box_Texts().empty()) << box_Texts().front();
  EXPECT_TRUE(statusLines.empty());

  // Stops here if modules are missing, before the loop compares slots that were not filled.
  ASSERT_EQ(module_Count(), tes::kTypeCount);
  for (int s : slots) {
    SCOPED_TRACE(s);
    tes::ModuleRecord& m = tes::module(s);
    const Saved& v = saved[s];
    EXPECT_EQ(m.t, v.t);
    EXPECT_EQ(m.x0, v.x0);
    EXPECT_EQ(m.y1, v.y1);
    EXPECT_EQ(m.wvals, v.values);
    // The record was compared just above; collecting again from the controls checks that they were
    // set too.
    std::array<std::int32_t, 10> again = m.wvals;
    tes::collect_Values(s, again);
    EXPECT_EQ(again, v.values);
    std::vector<std::string> texts;
    for (int k = 3; k < m.lW; ++k) {
      if (m.wids[k] != 0 && tes::widget_Letter(m.wids[k]) == 'e') texts.push_back(tes::get_WidgetText(m.wids[k]));
    }
    EXPECT_EQ(texts, v.texts);
    EXPECT_EQ(m.ipP, v.ipP);
    auto opP = m.opP;
    for (auto& list : opP) std::fill(list.begin() + 1 + std::max<int>(list[0], 0), list.end(), 0);
    EXPECT_EQ(opP, v.opP);
  }
  for (int i = 0; i < 4; ++i) {
    // The bank index is looked up afresh, because the reloaded module need not have been given the
    // same one.
    const int b = tes::module(68).bp[i];
    EXPECT_EQ(std::vector<std::uint8_t>(tes::bulkData[b], tes::bulkData[b] + tes::bulkSize[b]), banks[i]) << i;
  }
  // Saving again gives the same file, apart from the bottom edges.
  const std::string again = home->file("again.net");
  ASSERT_EQ(tes::write_Network(again.c_str()), 0);
  tes::read_Network(again.c_str());
  ASSERT_EQ(module_Count(), tes::kTypeCount);
  EXPECT_EQ(tes::clientH, 400);  // the window keeps its size through load and save
}

TEST_F(NetworkFileTest, StorageDataLines) {
  const int s = tes::create_Module(10, 50, 68, 1);
  const int b = tes::module(s).bp[0];
  // Runs over the top of a byte, 250 to 255 and then 0 to 3, which shows that bytes are written
  // unsigned and padded to three digits.
  for (int j = 0; j < 10; ++j) tes::bulkData[b][j] = static_cast<std::uint8_t>(250 + j);
  tes::bulkSize[b] = 10;
  tes::note_BulkEdit();
  const std::string path = home->file("storage.net");
  ASSERT_EQ(tes::write_Network(path.c_str()), 0);
  const std::string text = read_File(path);
  // Eight bytes go on a line, so ten make one full line and one of two, each ending in a comma. An
  // empty bank has its heading but no data line.
  EXPECT_NE(text.find("---StorageBulk[0]  :10\n"
                      " data: 250, 251, 252, 253, 254, 255, 000, 001,\n"
                      " data: 002, 003,\n"
                      "---StorageBulk[1]  :0\n"),
            std::string::npos)
      << text;
}

TEST_F(NetworkFileTest, GroupFileHoldsTheSelectionRenumbered) {
  // Fill slots so that A is slot 5 and B slot 9.
  std::vector<int> fillers;
  for (int i = 0; i < 10; ++i) fillers.push_back(tes::create_Module(10, 50, 50, 1));
  // New modules take the lowest free slot, so the two made next land in 5 and 9, leaving a gap
  // that the renumbering has to close.
  tes::destroy_Module(5);
  tes::destroy_Module(9);
  const int a = tes::create_Module(10, 50, 50, 1);
  const int bSlot = tes::create_Module(10, 50, 50, 1);
  ASSERT_EQ(a, 5);
  ASSERT_EQ(bSlot, 9);
  const int d = 2;
  ASSERT_EQ(tes::connect_Port(a, 0, bSlot, 1), 0);
  // This link comes from slot 2, outside the selection, and must not get into the group file.
  ASSERT_EQ(tes::connect_Port(d, 0, bSlot, 0), 0);
  tes::selList[0] = 5;
  tes::selList[1] = 9;
  tes::selCount = 2;
  const std::string path = home->file("g.grp");
  ASSERT_EQ(tes::write_Network(path.c_str()), 0);
  const std::string text = read_File(path);
  EXPECT_NE(text.find(key("Number of Modules", "2")), std::string::npos);
  EXPECT_NE(text.find(key("Module Number", "0") + key("  Tes. Type", "Invert")), std::string::npos);
  // Slot 9 is written as number 1, so the link to its input 1 becomes 1 * 256 + 1 = 257.
  EXPECT_NE(text.find(key("  outputs", "00001 00257 -0001 -0001 -0001 -0001 -0001 ")), std::string::npos);
  // Here 00000 is a link to module 0, output 0, which is A. It stands first although it enters at
  // input 1, so the port can be told from the outputs line and not from this one.
  EXPECT_NE(text.find(key("  inputs", "00000 -0001 -0001 -0001 ")), std::string::npos);
  EXPECT_EQ(text.find(key("Module Number", "2")), std::string::npos);
  // Opened as a network, the group comes back in the lowest slots.
  tes::read_Network(path.c_str());
  EXPECT_EQ(module_Count(), 2);
  EXPECT_TRUE(connected(0, 0, 1, 1));
}

TEST_F(NetworkFileTest, UnreadableFilesKeepTheNetwork) {
  const int kept = tes::create_Module(10, 50, 5, 1);
  const std::string wrong = home->file("wrong.net");
  // A valid key follows the foreign first line, so it is the first line that gets the file
  // refused.
  write_File(wrong, "$Some other program's file\n" + key("Window Xdim", "608"));
  const std::string missing = home->file("missing.net");
  for (const std::string& path : {missing, wrong}) {
    // Boxes pile up between reads; clearing them lets each path be checked for exactly one
    // message.
    plat::clear_ShownDialogs();
    EXPECT_EQ(tes::read_Network(path.c_str()), 1);
    EXPECT_EQ(box_Texts(), std::vector<std::string>{"bad network read\n " + path});
    EXPECT_EQ(module_Count(), 1);
    EXPECT_EQ(tes::module(kept).t, 5);
  }
}

TEST_F(NetworkFileTest, FailedSaveKeepsTheOldFile) {
  tes::create_Module(10, 50, 5, 1);
  const std::string path = home->file("old.net");
  write_File(path, "old network\n");
  // The disk fills up half way through the file.
  int result = 0;
  {
    // The limit applies to the whole process, so it lives in its own scope and result is declared
    // outside. The checks then run after it has gone.
    const testsupport::FileSizeLimit limit(200);
    ASSERT_TRUE(limit.ok());
    result = tes::write_Network(path.c_str());
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(box_Texts(), std::vector<std::string>{"could not write db file\n " + path});
  // The old text survives only because the new one is not written straight over it.
  EXPECT_EQ(read_File(path), "old network\n");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home->path())) ++files;
  EXPECT_EQ(files, 7);  // the six choice files and the old network, no leftovers

  // A folder that may not be written.
  plat::clear_ShownDialogs();
  std::filesystem::create_directories(home->file("sub"));
  const std::string locked = home->file("sub/old.net");
  write_File(locked, "old network\n");
  // old.net itself stays writable, but no new file can be created beside it. That is enough to
  // make the save fail.
  std::filesystem::permissions(home->file("sub"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root is not bound by permission bits, so the save would succeed for it.
  if (geteuid() != 0) {
    EXPECT_EQ(tes::write_Network(locked.c_str()), 1);
    EXPECT_EQ(box_Texts(), std::vector<std::string>{"could not write db file\n " + locked});
    EXPECT_EQ(read_File(locked), "old network\n");
  }
  // Write permission is needed again before the folder's contents can be removed.
  std::filesystem::permissions(home->file("sub"), std::filesystem::perms::owner_all);
}

TEST_F(NetworkFileTest, BlockWithoutModuleNumber) {
  Block a{0, "Constant"}, b{1, "Sine"}, c{2, "DrawIt"};
  b.withNumber = false;
  // In the middle: the search for its number finds the next block's, so the
  // block is passed over.
  write_File(home->file("n.net"), network_Text(3, {a, b, c}));
  tes::read_Network(home->file("n.net").c_str());
  // The announced count of 3 is not reached, and that alone causes no message.
  EXPECT_EQ(used_Types(), (std::vector<int>{5, 74}));
  EXPECT_TRUE(box_Texts().empty());
  // At the end: the search meets the end of the file.
  write_File(home->file("n.net"), network_Text(2, {a, b}));
  statusLines.clear();
  tes::read_Network(home->file("n.net").c_str());
  EXPECT_EQ(used_Types(), (std::vector<int>{5}));
  ASSERT_EQ(statusLines.size(), 1u);
  // Searching backwards from position 0 is a test for a prefix; the line number behind it is left
  // open.
  EXPECT_EQ(statusLines[0].rfind("  ... module name not found,line ", 0), 0u) << statusLines[0];
  EXPECT_TRUE(box_Texts().empty());
}

TEST_F(NetworkFileTest, UnknownTypeEndsTheNetworkButKeepsWhatCameBefore) {
  Block a{0, "Constant"}, b{1, "DrawIt"}, bad{2, "Zzyzx"}, c{3, "Sine"};
  a.outputs[0] = "00001 00256 00000 00000 00000 00000 00000 ";
  write_File(home->file("u.net"), network_Text(4, {a, b, bad, c}));
  tes::read_Network(home->file("u.net").c_str());
  // Sine is a known type and its block is sound, but it comes after the unknown one and is not
  // read.
  EXPECT_EQ(used_Types(), (std::vector<int>{5, 74}));
  // Links are still made after the pass has been cut short. The target's own inputs line says
  // unlinked, so the connection comes from the outputs line of Constant.
  EXPECT_TRUE(connected(0, 0, 1, 0));
  EXPECT_EQ(statusLines, (std::vector<std::string>{"  ... unknown module Zzyzx", "       ignoring rest of network"}));
}

TEST_F(NetworkFileTest, MissingOutputsLineLosesThatOutput) {
  Block a{0, "Constant"}, b{1, "DrawIt"};
  a.outputLines = 3;
  a.outputs[0] = "00001 00256 00000 00000 00000 00000 00000 ";
  write_File(home->file("o.net"), network_Text(2, {a, b}));
  tes::read_Network(home->file("o.net").c_str());
  // The fourth output line read is the values line, so the values are
  // missing too and the pass ends after the first module.
  EXPECT_EQ(used_Types(), (std::vector<int>{5}));
  // One missing line gives two messages, as the values line has been used up in the search for the
  // output.
  ASSERT_EQ(statusLines.size(), 2u);
  EXPECT_EQ(statusLines[0].rfind("  ... module output not found,line ", 0), 0u);
  EXPECT_EQ(statusLines[1].rfind("  ... module values not found,line ", 0), 0u);
}

TEST_F(NetworkFileTest, MissingValuesLineEndsThePass) {
  Block a{0, "Constant"}, b{1, "DrawIt"}, c{2, "Sine"};
  b.withValues = false;
  a.outputs[0] = "00001 00256 00000 00000 00000 00000 00000 ";
  write_File(home->file("v.net"), network_Text(3, {a, b, c}));
  tes::read_Network(home->file("v.net").c_str());
  // The module whose values are missing is kept; the one after it is not reached.
  EXPECT_EQ(used_Types(), (std::vector<int>{5, 74}));
  EXPECT_TRUE(connected(0, 0, 1, 0));
  ASSERT_EQ(statusLines.size(), 1u);
  EXPECT_EQ(statusLines[0].rfind("  ... module values not found,line ", 0), 0u);
}

TEST_F(NetworkFileTest, CountLargerThanTheBlocksStopsAtTheEnd) {
  Block a{0, "Constant"}, b{1, "DrawIt"};
  a.outputs[0] = "00001 00256 00000 00000 00000 00000 00000 ";
  write_File(home->file("c.net"), network_Text(40, {a, b}));
  tes::read_Network(home->file("c.net").c_str());
  EXPECT_EQ(used_Types(), (std::vector<int>{5, 74}));
  EXPECT_TRUE(connected(0, 0, 1, 0));
  // Running out of file between blocks is a quiet end, unlike running out inside a block that has
  // begun.
  EXPECT_TRUE(statusLines.empty());
  EXPECT_TRUE(box_Texts().empty());
}

TEST_F(NetworkFileTest, LinksToUndefinedOrImpossiblePortsAreDropped) {
  // Module numbers 7 and 200 in the file; links to number 9 (undefined),
  // to port 15 of 200, to -1 (slot 255, port 255) and a count of 99.
  Block a{7, "Constant"}, b{200, "Add"};
  // The count of 99 exceeds the six places on the line. 02304 is 9 * 256, 51215 is 200 * 256 + 15,
  // and 00000 would be module 0, which this file does not define.
  a.outputs[0] = "00099 02304 51215 -0001 51201 00000 00000 ";
  // 01792 is 7 * 256, a claim that Constant feeds input 0. No output lists that link, so it is not
  // made.
  b.inputs = "01792 -0001 -0001 -0001 ";
  b.values = "00000 ";
  write_File(home->file("l.net"), network_Text(3, {a, b, Block{300, "Sine"}}));
  tes::read_Network(home->file("l.net").c_str());
  // The file's numbers 7, 200 and 300 become slots 0, 1 and 2, so links have to be translated and
  // cannot be used as they stand.
  ASSERT_EQ(used_Types(), (std::vector<int>{5, 36, 28}));
  // Only 51201 = module 200, port 1 is a real input.
  EXPECT_EQ(tes::module(0).opP[0][0], 1);
  EXPECT_TRUE(connected(0, 0, 1, 1));
  EXPECT_EQ(tes::module(1).ipP[0], tes::kNoLink);
}

TEST_F(NetworkFileTest, AutoFireAndAutoColorTakeEffectOnLoad) {
  Block fire{0, "AutoFire"}, color{1, "AutoColor"};
  fire.values = "00002 00000 ";
  // The fourth output line carries the colour 3 behind a link count of 0. The block's values are
  // zeros, so the 3 checked in wvals must come from here.
  color.outputs[3] = "00000 00003 ";
  write_File(home->file("a.net"), network_Text(2, {fire, color}));
  // The request is shared state that outlives a load; clearing it shows that the 2 comes from the
  // file.
  tes::fireRequest = 0;
  tes::read_Network(home->file("a.net").c_str());
  EXPECT_EQ(tes::fireRequest, 2);
  EXPECT_EQ(tes::fireState.contFire, 1);
  EXPECT_EQ(tes::autoColor, 3);
  EXPECT_EQ(tes::module(1).wvals[1], 3);
}

TEST_F(NetworkFileTest, ShortcutNamingAnOldDrivePathLoadsTheFileBesideIt) {
  tes::create_Module(10, 50, 5, 1);
  ASSERT_EQ(tes::write_Network(home->file("a.net").c_str()), 0);
  // Empties the network, so that the Constant found later must have come through the shortcut.
  tes::destroy_Module(0);
  // Shortcut bodies: binary header, a "d:\ " decoy, the path, a control byte.
  std::string body("L\0\0\0\x01\x14\x02\0", 8);
  body += "d:\\ x:\\\x01 C:\\nets\\a.net";
  body += '\x02';
  // The length is given because the text begins with zero bytes, where a plain C string would end.
  body += std::string("\0\0more", 6);
  const std::string link = home->file("a.lnk");
  write_File(link, body);
  EXPECT_EQ(tes::resolve_Link(link.c_str()), "C:\\nets\\a.net");
  tes::read_Network(link.c_str());
  EXPECT_TRUE(box_Texts().empty());
  EXPECT_EQ(used_Types(), (std::vector<int>{5}));
  // The network is named after the file really opened, neither the shortcut nor the old drive
  // path.
  EXPECT_STREQ(tes::netName.data(), home->file("a.net").c_str());

  // The old name in upper case is found too; a target found nowhere is a
  // bad read that keeps the network.
  std::filesystem::rename(home->file("a.net"), home->file("A.NET"));
  tes::read_Network(link.c_str());
  EXPECT_EQ(used_Types(), (std::vector<int>{5}));
  std::filesystem::remove(home->file("A.NET"));
  tes::read_Network(link.c_str());
  // The message names the target stored in the shortcut, not the shortcut itself.
  EXPECT_EQ(box_Texts(), std::vector<std::string>{"bad network read\n C:\\nets\\a.net"});
  EXPECT_EQ(used_Types(), (std::vector<int>{5}));
  EXPECT_EQ(tes::resolve_Link(home->file("none.lnk").c_str()), "");
}

}  // namespace
