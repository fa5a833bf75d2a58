// Creating, destroying and duplicating modules: geometry, slots, bulks and
// counters.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/catalogue.h"
#include "core/template_parser.h"
#include "core_fixture.h"
#include "platform/controls.h"
#include "platform/memory.h"
#include "support/test_support.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_create.h"

namespace {

using coretest::CoreTest;
using plat::Rect;

Rect rect_Of(plat::Hwnd w) { return plat::window_RectInParent(w); }
// Gives the record's corners the same shape as a window rectangle, so the stored and the real
// position can be compared as a whole.
Rect record_Rect(const tes::ModuleRecord& m) { return {m.x0, m.y0, m.x1, m.y1}; }
plat::Handle face_Of(plat::Hwnd icon) { return static_cast<plat::Handle>(plat::get_WindowWord(icon, 0)); }

class ModuleLifecycle : public CoreTest {};

// Constant is small enough to check in full: record, window, control, icons and bulk. The position
// asked for is not the window's top: y 200 gives a bottom edge of 284, and the top follows from
// the height of 34.
TEST_F(ModuleLifecycle, ConstantWindowAndIcons) {
  const int slot = tes::create_Module(100, 200, 5, 0);
  ASSERT_EQ(slot, 0);
  const auto& m = rec(slot);
  EXPECT_EQ(m.t, 5);
  EXPECT_EQ(m.status, tes::StatusPending);
  // 77 x 34, bottom edge at y + 84.
  EXPECT_EQ(record_Rect(m), (Rect{100, 250, 177, 284}));
  EXPECT_EQ(rect_Of(m.wids[0]), (Rect{100, 250, 177, 284}));
  EXPECT_EQ(plat::get_ClassName(m.wids[0]), "ModWin");
  EXPECT_EQ(plat::get_WindowText(m.wids[0]), "Constant");
  EXPECT_EQ(plat::get_Parent(m.wids[0]), tes::hWndDog);
  EXPECT_EQ(plat::get_WindowWord(m.wids[0], 0), slot);
  const std::uint32_t style = plat::get_Style(m.wids[0]);
  for (std::uint32_t bit : {plat::ws::Child, plat::ws::Visible, plat::ws::ClipSiblings, plat::ws::Caption}) {
    EXPECT_EQ(style & bit, bit);
  }
  // The Cycle, placed at (0, 1)-(74, 14) and widened to W - 2 = 74.
  EXPECT_EQ(plat::get_ClassName(m.wids[3]), "Cycle");
  EXPECT_EQ(plat::get_Parent(m.wids[3]), m.wids[0]);
  EXPECT_EQ(rect_Of(m.wids[3]), (Rect{0, 1, 74, 14}));
  // One input icon at x - 16 and one output icon at x + 77, centred.
  EXPECT_EQ(m.ipNum, 1);
  EXPECT_EQ(m.opNum, 1);
  EXPECT_EQ(m.valNum, 1);
  // wids holds the module window at 0, controls from 3, then input icons, then output icons. With
  // one control the input icon is at 4, the output icon at 5, and lW is 6, the first entry after
  // the last one used.
  EXPECT_EQ(m.ipW, 4);
  EXPECT_EQ(m.opW, 5);
  EXPECT_EQ(m.lW, 6);
  EXPECT_EQ(m.wids[6], 0);
  EXPECT_EQ(rect_Of(m.wids[4]), (Rect{84, 260, 98, 274}));
  EXPECT_EQ(rect_Of(m.wids[5]), (Rect{177, 260, 191, 274}));
  EXPECT_EQ(plat::get_Parent(m.wids[4]), tes::hWndDog);
  // Icons carry their slot in window word 2 and their side in word 4, -1 for input and 1 for
  // output. The module window keeps its slot in word 0, where an icon has its bitmap.
  EXPECT_EQ(plat::get_WindowWord(m.wids[4], 2), slot);
  EXPECT_EQ(plat::get_WindowWord(m.wids[4], 4), -1);
  EXPECT_EQ(plat::get_WindowWord(m.wids[5], 4), 1);
  EXPECT_EQ(face_Of(m.wids[4]), tes::luPortBmp);
  EXPECT_EQ(face_Of(m.wids[5]), tes::ruPortBmp);
  EXPECT_EQ(m.ipP[0], tes::kNoLink);
  EXPECT_EQ(m.opP[0][0], 0);
  // The output owns a fresh 260-byte bulk of size 0.
  ASSERT_GE(m.bp[0], 0);
  // Outputs the module doesn't have are marked -1, since 0 is a valid bulk number.
  EXPECT_EQ(m.bp[1], -1);
  EXPECT_NE(tes::bulkData[m.bp[0]], nullptr);
  EXPECT_EQ(plat::mem_Size(plat::mem_HandleOf(tes::bulkData[m.bp[0]])), 260u);
  EXPECT_EQ(tes::bulkSize[m.bp[0]], 0);
  EXPECT_EQ(m.wvals[0], 0);
  EXPECT_FALSE(tes::creating);
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(ModuleLifecycle, Sizes) {
  struct Case {
    int type;
    int width, height;
  };
  const Case cases[] = {
      {8, 133, 206},   // Fractals: 120 + 15 x 5 + 20 = 215 high, 132 wide, minus 9 value slots
      {5, 77, 34},     // Constant
      {36, 71, 20},    // Add: no controls, 80 - 10 wide
      {3, 251, 34},    // Comments asks for 500, limited to 250
      {33, 161, 53},   // Syncopation: a bit panel makes it 160 wide
      {55, 116, 62},   // KBFit: note pickers need 115
      {64, 81, 62},    // Shift: a Region counts as a graph
      {24, 81, 77},    // Ramp: a graph keeps the width at 80
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(tes::type_Name(c.type)));
    // The last argument 1 keeps the position as given, so the bottom edge correction can't
    // interfere with the measured rectangles.
    const int slot = tes::create_Module(300, 500, c.type, 1);
    ASSERT_GE(slot, 0);
    const auto& m = rec(slot);
    EXPECT_EQ(m.x1 - m.x0, c.width);
    EXPECT_EQ(m.y1 - m.y0, c.height);
    // The window itself is measured as well as the record, because the two are stored separately
    // and could drift apart.
    EXPECT_EQ(rect_Of(m.wids[0]).width(), c.width);
    EXPECT_EQ(rect_Of(m.wids[0]).height(), c.height);
    tes::destroy_Module(slot);
  }
}

TEST_F(ModuleLifecycle, FractalsControls) {
  const int slot = tes::create_Module(10, 600, 8, 1);
  const auto& m = rec(slot);
  EXPECT_EQ(plat::get_ClassName(m.wids[3]), "Bmp");
  // The picture takes four entries, wids 3 to 6, but has a window just in the first. The lists
  // start at 7 and are 13 apart: 131 + 4 x 13 = 183 for Zoom at wids 11.
  EXPECT_EQ(rect_Of(m.wids[3]), (Rect{0, 1, 128, 129}));
  EXPECT_EQ(m.wids[4], 0);  // the picture's extra slots have no window
  EXPECT_EQ(m.wids[6], 0);
  EXPECT_EQ(plat::get_ClassName(m.wids[7]), "KCycle");
  EXPECT_EQ(rect_Of(m.wids[7]), (Rect{0, 131, 130, 144}));
  EXPECT_EQ(rect_Of(m.wids[11]), (Rect{0, 183, 130, 196}));  // Zoom
  EXPECT_EQ(m.ipW, 0);
  EXPECT_EQ(m.opW, 12);
  EXPECT_EQ(m.lW, 14);
  // A control at wids k has its value at wvals k - 3, so wvals 5 belongs to wids 8 and wvals 8 to
  // wids 11.
  EXPECT_EQ(m.wvals[5], 1);   // #Iterations start 1
  EXPECT_EQ(m.wvals[8], 1);   // Zoom start 1
}

TEST_F(ModuleLifecycle, ControlsAndStartValues) {
  struct Case {
    int type;
    std::vector<std::string> classes;  // wids 3 and up; "" = no window
    std::vector<std::int32_t> wvals;
  };
  const Case cases[] = {
      {64, {""}, {50, 50}},                                              // Shift: Region
      {32, {"Drawit", "Cycle", "Band", ""}, {0, 1, 0, 100}},            // Square: #Loops shows 1
      {72, {"KCycle", "KCycle", "KCycle", "MusicNote", "MusicNote"}, {0, 0, 0, 24, 24}},
      {77, {"static"}, {0}},                                             // HowBig: Label
      {3, {"Editsky"}, {0}},
      {33, {"SwitchPanel", "Cycle"}, {0, 0}},
      {47, {"Cycle"}, {2}},                                              // FitX: its minimum, as shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(tes::type_Name(c.type)));
    const int slot = tes::create_Module(300, 500, c.type, 1);
    ASSERT_GE(slot, 0);
    const auto& m = rec(slot);
    for (std::size_t i = 0; i < c.classes.size(); ++i) {
      // An entry may be 0 where a control takes more value slots than it has windows, as with the
      // second slot of Band, or has no window at all, as with Region. The empty string in the
      // table stands for that.
      const plat::Hwnd w = m.wids[3 + i];
      EXPECT_EQ(w == 0 ? std::string() : plat::get_ClassName(w), c.classes[i]) << "wids " << 3 + i;
    }
    for (std::size_t i = 0; i < c.wvals.size(); ++i) EXPECT_EQ(m.wvals[i], c.wvals[i]) << "wvals " << i;
    tes::destroy_Module(slot);
  }
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

// A number control without a start value, or one outside its range, shows
// the nearest end of the range; the fresh module must hold that value, or
// its first fire disagrees with what the user sees.
TEST_F(ModuleLifecycle, FreshModulesHoldWhatTheirControlsShow) {
  for (const int type : {24, 27, 28, 47, 35, 38, 8, 56}) {  // Ramp Saw Sine FitX TriggerKey AltTune Fractals Mix
    SCOPED_TRACE(std::string(tes::type_Name(type)));
    const int slot = tes::create_Module(300, 500, type, 0);
    ASSERT_GE(slot, 0);
    const auto& m = rec(slot);
    int shown = 0;
    for (int k = 3; k < 3 + m.valNum; ++k) {
      const plat::Hwnd w = m.wids[k];
      const char letter = tes::widget_Letter(w);
      // The comparison is for controls with the letters C and M, whose shown number spin_Value can
      // read; the others are skipped.
      if (letter != 'C' && letter != 'M') continue;
      EXPECT_EQ(m.wvals[k - 3], tes::spin_Value(w)) << "wvals " << k - 3;
      ++shown;
    }
    // Guards against an empty test: if no control passed the letter filter, the loop would have
    // compared nothing.
    EXPECT_GT(shown, 0);
    tes::destroy_Module(slot);
  }
  const int saw = tes::create_Module(300, 500, 27, 0);
  EXPECT_EQ(rec(saw).wvals[1], 1);  // #Loops: "Cycle 1 32" shows 1
}

TEST_F(ModuleLifecycle, ControlsReceiveTheirCreationData) {
  const int toKey = tes::create_Module(300, 500, 72, 1);
  const auto& k = rec(toKey);
  // The count comes from the shipped list file, so this also shows that the file name in the
  // template reached the control.
  EXPECT_EQ(tes::kcycle_Count(k.wids[3]), 10);  // keyinton.asc
  EXPECT_EQ(tes::kcycle_Count(k.wids[4]), 12);
  EXPECT_EQ(tes::spin_Minimum(k.wids[6]), 0);
  EXPECT_EQ(tes::spin_Maximum(k.wids[6]), 127);
  // The control starts at 24, the same number that the fresh module holds in wvals for its note
  // pickers.
  EXPECT_EQ(tes::spin_Value(k.wids[6]), 24);

  const int mix = tes::create_Module(300, 500, 56, 1);
  EXPECT_EQ(tes::spin_Minimum(rec(mix).wids[3]), -10);
  EXPECT_EQ(tes::spin_Maximum(rec(mix).wids[3]), 10);

  const int comments = tes::create_Module(300, 500, 3, 1);
  EXPECT_EQ(plat::edit_GetLimit(tes::text_Edit(rec(comments).wids[3])), 80);
  EXPECT_EQ(tes::get_WidgetText(rec(comments).wids[3]), " ");
}

TEST_F(ModuleLifecycle, MissingChoiceFileLeavesTheEntryEmpty) {
  testsupport::TempDir empty;
  // An empty home directory makes the choice file impossible to find. The module must still be
  // created and its next control placed as usual.
  coretest::set_HomeDir(empty.path());
  const int slot = tes::create_Module(300, 500, 12, 1);  // GMPatch
  ASSERT_GE(slot, 0);
  EXPECT_EQ(rec(slot).wids[3], 0);
  EXPECT_EQ(plat::get_ClassName(rec(slot).wids[4]), "Cycle");
  EXPECT_EQ(coretest::last_Box(), "Bad KFCycle fname (" + empty.path() + "/gen_midi.asc)");
  // The list window itself is still there, with its default choices.
  int lists = 0;
  // The comparison adds 1 for each child of class KCycle. The window has to be looked up this way
  // because the record no longer points to it.
  for (plat::Hwnd child : plat::child_Windows(rec(slot).wids[0])) lists += plat::get_ClassName(child) == "KCycle";
  EXPECT_EQ(lists, 1);
}

TEST_F(ModuleLifecycle, BottomEdgeCorrection) {
  // Asking for y 280 would put the bottom edge at 280 + 84 = 364, below a client height of 300.
  // With last argument 0 the window is lifted to 290, and the top becomes 290 - 34 = 256; with 1
  // it stays at 364.
  tes::clientH = 300;
  const int asked = tes::create_Module(40, 280, 5, 0);
  EXPECT_EQ(rec(asked).y1, 290);  // 10 above the client height
  EXPECT_EQ(rec(asked).y0, 256);
  EXPECT_EQ(rect_Of(rec(asked).wids[0]), (Rect{40, 256, 117, 290}));
  EXPECT_EQ(rect_Of(rec(asked).wids[4]).top, 266);  // icons follow

  const int loaded = tes::create_Module(40, 280, 5, 1);
  EXPECT_EQ(rec(loaded).y1, 364);
  EXPECT_EQ(rect_Of(rec(loaded).wids[0]).bottom, 364);

  const int high = tes::create_Module(40, 100, 5, 0);  // already clear of the edge
  EXPECT_EQ(rec(high).y1, 184);
}

// 256 slots with four outputs each need 1024 bulks, exactly the number there is. Collecting them
// in a set shows that none is handed out twice.
TEST_F(ModuleLifecycle, FullStoreUsesExactlyAllBulks) {
  for (int i = 0; i < tes::kSlots; ++i) {
    ASSERT_EQ(tes::create_Module(10 + i, 400, 50, 1), i);  // Invert: four outputs
  }
  std::set<int> bulks;
  for (int s = 0; s < tes::kSlots; ++s) {
    for (int i = 0; i < 4; ++i) bulks.insert(rec(s).bp[i]);
  }
  EXPECT_EQ(bulks.size(), 1024u);
  EXPECT_EQ(*bulks.begin(), 0);
  EXPECT_EQ(*bulks.rbegin(), 1023);
  EXPECT_EQ(tes::find_FreeSlot(), -1);

  EXPECT_EQ(tes::create_Module(10, 400, 5, 1), -1);
  EXPECT_EQ(coretest::last_Box(), "Out of module space!\n (clobber an unneeded module!)");
  EXPECT_FALSE(tes::creating);

  // A copy is needed here, since destroying the module resets the numbers in its record.
  const auto freed = rec(17).bp;
  // The slots are freed out of order, so getting 17 and then 90 back shows that the lowest free
  // slot is taken, not the one freed first or last.
  tes::destroy_Module(200);
  tes::destroy_Module(17);
  tes::destroy_Module(90);
  EXPECT_EQ(rec(17).t, -1);
  for (int b : freed) EXPECT_EQ(tes::bulkData[b], nullptr);
  EXPECT_EQ(tes::create_Module(10, 400, 50, 1), 17);  // lowest free slot first
  EXPECT_EQ(rec(17).bp, freed);                       // and the lowest free bulks
  EXPECT_EQ(tes::create_Module(10, 400, 50, 1), 90);
}

TEST_F(ModuleLifecycle, NoBulkLeftFailsCleanly) {
  std::array<std::uint8_t, 1> dummy{};
  std::array<std::uint8_t*, tes::kBulks> saved = tes::bulkData;
  // A bulk counts as taken when its pointer is not null. Pointing all of them at one dummy byte
  // fills the table without allocating anything.
  tes::bulkData.fill(dummy.data());
  // After bulkData is changed by hand, note_BulkEdit has to be called, both here and after the old
  // pointers are put back.
  tes::note_BulkEdit();
  const std::size_t blocks = plat::mem_BlockCount();
  EXPECT_EQ(tes::create_Module(10, 400, 5, 0), -1);
  EXPECT_EQ(coretest::last_Box(), "no PORT space (create_Module)");
  // The real table must return before anything frees bulks again, because the dummy is no memory
  // block.
  tes::bulkData = saved;
  tes::note_BulkEdit();
  // The half-built module is taken down again.
  EXPECT_EQ(rec(0).t, -1);
  // An equal count shows that the failed attempt gave back whatever it had allocated before it ran
  // out of bulks.
  EXPECT_EQ(plat::mem_BlockCount(), blocks);
  EXPECT_FALSE(tes::creating);
  // The slot of the failed attempt is usable again at once, so the next creation gets 0.
  EXPECT_EQ(tes::create_Module(10, 400, 5, 0), 0);
}

TEST_F(ModuleLifecycle, NoBulkMemoryFailsCleanly) {
  const std::size_t blocks = plat::mem_BlockCount();
  plat::mem_FailNext(1);  // Invert allocates nothing before its first bulk
  // The failure strikes at the first of four outputs. The record is already in use by then and has
  // to be released again.
  EXPECT_EQ(tes::create_Module(10, 400, 50, 0), -1);
  EXPECT_EQ(coretest::last_Box(), "no BULK space (create_Module)");
  EXPECT_EQ(rec(0).t, -1);
  EXPECT_EQ(plat::mem_BlockCount(), blocks);
  for (auto* b : tes::bulkData) EXPECT_EQ(b, nullptr);
}

TEST_F(ModuleLifecycle, NothingHappensDuringPlayback) {
  const int slot = tes::create_Module(10, 400, 5, 0);
  // While playing is set, creating and duplicating return -1 and destroying does nothing, all
  // without a message. It is set back to 0 so that later clean-up isn't blocked.
  tes::playing = 1;
  EXPECT_EQ(tes::create_Module(10, 400, 5, 0), -1);
  EXPECT_EQ(tes::duplicate_Module(slot), -1);
  tes::destroy_Module(slot);
  EXPECT_EQ(rec(slot).t, 5);
  EXPECT_FALSE(tes::creating);
  tes::playing = 0;
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(ModuleLifecycle, Counters) {
  // A mix of types, one of them twice, shows that modules are counted one by one and not by type.
  const int types[] = {84, 89, 10, 78, 79, 79, 5, 85};
  int slots[8];
  for (int i = 0; i < 8; ++i) slots[i] = tes::create_Module(10, 400, types[i], 1);
  EXPECT_EQ(tes::midiModuleCount, 5);
  EXPECT_EQ(tes::newNetworkCount, 2);
  for (int i = 0; i < 8; ++i) tes::destroy_Module(slots[i]);
  EXPECT_EQ(tes::midiModuleCount, 0);
  EXPECT_EQ(tes::newNetworkCount, 0);
  // If the counters went down without a look at the slot first, this second call would leave -1.
  tes::destroy_Module(slots[0]);  // a free slot changes nothing
  EXPECT_EQ(tes::midiModuleCount, 0);
}

// The middle module is fed by one module and feeds two others, so destroying it has to cut links
// on both of its sides and reset the faces at the far ends.
TEST_F(ModuleLifecycle, DestroyCutsEveryConnection) {
  const int feeder = tes::create_Module(10, 400, 5, 1);
  const int middle = tes::create_Module(200, 400, 5, 1);
  const int sink1 = tes::create_Module(400, 300, 5, 1);
  const int sink2 = tes::create_Module(400, 500, 36, 1);
  ASSERT_EQ(tes::connect_Port(feeder, 0, middle, 0), 0);
  ASSERT_EQ(tes::connect_Port(middle, 0, sink1, 0), 0);
  ASSERT_EQ(tes::connect_Port(middle, 0, sink2, 1), 0);
  tes::selFlash = 12;
  const std::size_t blocks = plat::mem_BlockCount();
  tes::destroy_Module(middle);
  EXPECT_EQ(rec(middle).t, -1);
  EXPECT_EQ(tes::selFlash, 0);
  EXPECT_EQ(rec(feeder).opP[0][0], 0);
  EXPECT_EQ(face_Of(rec(feeder).wids[rec(feeder).opW]), tes::ruPortBmp);
  EXPECT_EQ(rec(sink1).ipP[0], tes::kNoLink);
  EXPECT_EQ(rec(sink2).ipP[1], tes::kNoLink);
  EXPECT_EQ(face_Of(rec(sink1).wids[rec(sink1).ipW]), tes::luPortBmp);
  EXPECT_EQ(face_Of(rec(sink2).wids[rec(sink2).ipW + 1]), tes::luPortBmp);
  EXPECT_LT(plat::mem_BlockCount(), blocks);  // its bulk and annotation went too
  // Icons are children of the workspace and not of the module window, so they don't vanish with it
  // and must be destroyed separately.
  for (plat::Hwnd w : plat::child_Windows(tes::hWndDog)) {
    EXPECT_NE(plat::get_WindowWord(w, 2), middle) << "icon left behind";
  }
}

TEST_F(ModuleLifecycle, DestroyFreesEverythingTheModuleOwned) {
  const std::size_t blocks = plat::mem_BlockCount();
  const std::size_t windows = plat::child_Windows(tes::hWndDog).size();
  // Types are created and destroyed one at a time; equal counts at the end mean that no type
  // leaves a block or a window behind.
  for (int type = 0; type < tes::kTypeCount; ++type) {
    const int slot = tes::create_Module(300, 500, type, 1);
    ASSERT_GE(slot, 0) << type;
    tes::destroy_Module(slot);
  }
  EXPECT_EQ(plat::mem_BlockCount(), blocks);
  EXPECT_EQ(plat::child_Windows(tes::hWndDog).size(), windows);
  EXPECT_TRUE(plat::shown_Dialogs().empty());  // every choice file was found
}

TEST_F(ModuleLifecycle, EveryTypeKeepsTheRecordInvariants) {
  for (int type = 0; type < tes::kTypeCount; ++type) {
    SCOPED_TRACE(std::string(tes::type_Name(type)));
    const int slot = tes::create_Module(300, 500, type, 1);
    const auto& m = rec(slot);
    int controlSlots = 0;
    // The template is parsed again to learn how many entries the controls take, so the expected
    // layout doesn't come from the record under test.
    const auto parsed = tes::parse_Template(-1, type);
    for (int i = 0; i < parsed.specCount; ++i) controlSlots += parsed.specs[i].controlSlots;
    // For Constant, with one control slot, one input and one output, this gives lW 3 + 1 + 1 + 1 =
    // 6, ipW 4 and opW 5. A side without ports has 0 as its first index.
    EXPECT_EQ(m.lW, 3 + controlSlots + m.ipNum + m.opNum);
    EXPECT_EQ(m.ipW, m.ipNum > 0 ? 3 + controlSlots : 0);
    EXPECT_EQ(m.opW, m.opNum > 0 ? 3 + controlSlots + m.ipNum : 0);
    for (int i = 0; i < m.opNum; ++i) EXPECT_GE(m.bp[i], 0);
    for (int i = m.opNum; i < 4; ++i) EXPECT_EQ(m.bp[i], -1);
    // Entries from lW on must be 0, as must the unused entries 1 and 2, so that no stale window
    // handle is left in the record.
    for (int k = m.lW; k < tes::kWidEntries; ++k) EXPECT_EQ(m.wids[k], 0);
    EXPECT_EQ(m.wids[1], 0);
    EXPECT_EQ(m.wids[2], 0);
    tes::destroy_Module(slot);
  }
}

TEST_F(ModuleLifecycle, DuplicatePositions) {
  const int a = tes::create_Module(100, 400, 5, 0);  // y0 450, h 34
  ASSERT_EQ(rec(a).y0, 450);
  // The value is written to the record alone. The copy must take it over and also show it in its
  // own control.
  rec(a).wvals[0] = 77;

  const int a1 = tes::duplicate_Module(a);  // asked at (100, 450 - 34 - 10)
  ASSERT_GE(a1, 0);
  EXPECT_EQ(tes::lastDuplicate, a1);
  EXPECT_EQ(rec(a1).x0, 100);
  EXPECT_EQ(rec(a1).y1, 406 + 84);
  EXPECT_EQ(rec(a1).wvals[0], 77);
  EXPECT_EQ(tes::spin_Value(rec(a1).wids[3]), 77);
  EXPECT_EQ(rec(a1).ipP[0], tes::kNoLink);

  // Which rule applies depends on lastDuplicate: a1 is the latest copy, so the next one steps on
  // from it diagonally. With y0 456 it is asked for at 446 and ends at 530.
  const int a2 = tes::duplicate_Module(a1);  // the last copy: 10 right, 10 up
  EXPECT_EQ(rec(a2).x0, rec(a1).x0 + 10);
  EXPECT_EQ(rec(a2).y1, rec(a1).y0 - 10 + 84);
  EXPECT_EQ(tes::lastDuplicate, a2);

  // The latest copy is now a2, so a counts as a fresh source and its copy lands at the same place
  // as a1.
  const int a3 = tes::duplicate_Module(a);  // A again: above A as before
  EXPECT_EQ(rec(a3).x0, 100);
  EXPECT_EQ(rec(a3).y1, 406 + 84);

  // Too close to the top: the copy goes below.
  const int top = tes::create_Module(500, -40, 5, 0);  // y0 10
  ASSERT_EQ(rec(top).y0, 10);
  // Above would mean 10 - 34 - 10 = -34, off the top. Below, the copy is asked for at 10 + 34 + 10
  // = 54, which puts its bottom edge at 138.
  const int below = tes::duplicate_Module(top);
  EXPECT_EQ(rec(below).y1, 10 + 34 + 10 + 84);

  EXPECT_EQ(tes::duplicate_Module(250), -1);  // free slot
}

}  // namespace
