// Values moving between widgets and module records, graphs, randomising.
#include <array>
#include <vector>

#include "core/memory_blocks.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/random.h"
#include "platform/memory.h"
#include "widget_fixture.h"
#include "widgets/value_exchange.h"

namespace widgettest {
namespace {

using namespace plat;

using Values = std::array<std::int32_t, 10>;

// A module store of local records, and bulk sizes, for the duration of a test.
class ExchangeTest : public WidgetTest {
 protected:
  // The global store and bulk tables are saved first and then pointed at members of this fixture.
  // A type of -1 marks a slot as free, so modules exist just where a test makes them. The record
  // vector must not be resized afterwards, because moduleStore points into it.
  void SetUp() override {
    WidgetTest::SetUp();
    savedStore = tes::moduleStore;
    savedSizes = tes::bulkSize;
    savedData = tes::bulkData;
    records.assign(tes::kSlots, tes::ModuleRecord{});
    for (auto& r : records) r.t = -1;
    tes::moduleStore = records.data();
    sizes.fill(0);
    tes::bulkSize = sizes.data();
    tes::note_BulkEdit();
  }
  // The saved pointers go back before the base class destroys the windows and before the members
  // they replaced disappear. note_BulkEdit follows the swap here as it does in SetUp.
  void TearDown() override {
    tes::moduleStore = savedStore;
    tes::bulkSize = savedSizes;
    tes::bulkData = savedData;
    tes::note_BulkEdit();
    WidgetTest::TearDown();
  }

  // Module `slot` of type t with the given value widgets at wids 3 onward.
  tes::ModuleRecord& make_Module(int slot, int type, std::vector<Hwnd> widgets, int valNum) {
    // valNum counts value slots, not widgets. A widget that takes several slots is followed by
    // zeros, so {b, 0, c} puts a band in slots 0 and 1 and a cycle in slot 2. Outputs and inputs
    // start at -1, unconnected. The returned reference points into the records, so a test can go
    // on changing the module.
    tes::ModuleRecord& r = records[slot];
    r.t = static_cast<std::int16_t>(type);
    r.valNum = static_cast<std::int16_t>(valNum);
    r.bp.fill(-1);
    r.ipP.fill(-1);
    for (std::size_t i = 0; i < widgets.size(); ++i) r.wids[3 + i] = widgets[i];
    return r;
  }

  Hwnd cycle(int lo, int hi, int y = 0) { return tes::create_CycleWidget(parent, Rect{0, y, 80, y + 13}, lo, hi); }
  Hwnd band(int y = 20) { return tes::create_BandWidget(parent, Rect{0, y, 80, y + 12}, true); }

  std::vector<tes::ModuleRecord> records;
  std::array<std::int16_t, tes::kBulks> sizes{};
  tes::ModuleRecord* savedStore = nullptr;
  std::int16_t* savedSizes = nullptr;
  std::array<std::uint8_t*, tes::kBulks> savedData{};
};

TEST_F(ExchangeTest, LettersOfTheWidgetClasses) {
  struct Case {
    Hwnd w;
    char letter;
  };
  // Letters are case-sensitive: 's' is a switch panel and 'S' a label. The last entry checks that
  // no window gives the letter 0.
  const Case cases[] = {
      {cycle(0, 1), 'C'},
      {tes::create_KCycleWidget(parent, Rect{0, 0, 80, 13}, "a;", 1), 'k'},
      {tes::create_MusicNoteWidget(parent, Rect{0, 0, 80, 13}, 0, 0, 10, 7), 'M'},
      {band(), 'b'},
      {tes::create_SwitchPanelWidget(parent, Rect{0, 0, 80, 13}), 's'},
      {tes::create_GraphWidget(parent, 0, 0, 80), 'P'},
      {tes::create_BmpWidget(parent, 0, 0), 'q'},
      {tes::create_TextWidget(parent, Rect{0, 0, 80, 13}, 32), 'e'},
      {tes::create_PortIcon(parent, 0, 0, 1, 1), 'I'},
      {tes::create_CommandIcon(parent, 0, 0, 1, 101), 'I'},
      // A label must not read as a switch panel.
      {tes::create_LabelWidget(parent, Rect{4, 0, 70, 13}), 'S'},
      {0, 0},
  };
  // The class name is asked for just when there is a window, as the last case has none.
  for (const Case& c : cases) EXPECT_EQ(tes::widget_Letter(c.w), c.letter) << (c.w ? get_ClassName(c.w) : "none");
}

TEST_F(ExchangeTest, CollectAndApplyWithABandAndACycle) {
  const Hwnd b = band();
  const Hwnd c = cycle(0, 255, 40);
  tes::ModuleRecord& r = make_Module(5, 32, {b, 0, c}, 3);
  tes::set_BandValues(b, 15, 85);
  tes::set_CycleValue(c, 77);

  Values values{};
  // The filler -9 makes an untouched entry visible: with valNum 3, entry 3 must still hold it
  // after collecting.
  values.fill(-9);
  tes::collect_Values(5, values);
  EXPECT_EQ(values[0], 15);
  EXPECT_EQ(values[1], 85);
  EXPECT_EQ(values[2], 77);
  EXPECT_EQ(values[3], -9);
  EXPECT_EQ(r.wvals[0], 15);
  EXPECT_EQ(r.wvals[1], 85);
  EXPECT_EQ(r.wvals[2], 77);
  EXPECT_EQ(r.wvals[3], 0);  // beyond valNum

  // The setters above caused notices too. They are drained here so that the flags checked below
  // come from apply_Values alone.
  pump();
  notices.clear();
  const Values given{30, 10, 5};
  tes::apply_Values(5, given);
  // The band sorts its ends and shows 10 and 30, while the record keeps 30 and 10 in the order
  // given.
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{10, 30}));
  EXPECT_EQ(r.wvals[0], 30);
  EXPECT_EQ(r.wvals[1], 10);
  EXPECT_EQ(r.wvals[2], 5);
  EXPECT_EQ(tes::spin_Value(c), 5);
  pump();
  // The band takes two values but reports once, so applying does not set its ends one at a time
  // with a notice for each.
  EXPECT_EQ(flags_From(b), (std::vector<int>{0}));
  EXPECT_EQ(flags_From(c), (std::vector<int>{0}));
}

TEST_F(ExchangeTest, ValuesOutsideTheRangeAreShownClampedAndKept) {
  const Hwnd c = cycle(0, 255);
  const Hwnd k = tes::create_KCycleWidget(parent, Rect{0, 14, 80, 27}, "4th;8th;16th;32nd;", 4);
  tes::ModuleRecord& r = make_Module(0, 81, {c, k}, 2);
  // The cycle ends at 255 and the list at index 3, so 300 and 9 are shown as 255 and "32nd". The
  // record keeps the raw numbers, and widget and record differ until the next collection.
  tes::apply_Values(0, Values{300, 9});
  EXPECT_EQ(tes::spin_Value(c), 255);
  EXPECT_EQ(tes::spin_Value(k), 3);
  EXPECT_EQ(r.wvals[0], 300);
  EXPECT_EQ(r.wvals[1], 9);
  pump();
  EXPECT_TRUE(shows_Text(c, 30, 1, "255     "));
  EXPECT_TRUE(shows_Text(k, 27, 1, "32nd"));
}

TEST_F(ExchangeTest, EmptyEntriesAreSkipped) {
  const Hwnd c = cycle(0, 100);
  tes::ModuleRecord& r = make_Module(1, 16, {c, 0}, 2);
  r.wvals[1] = 44;
  tes::apply_Values(1, Values{12, 99});
  EXPECT_EQ(r.wvals[0], 12);
  EXPECT_EQ(r.wvals[1], 44);  // no widget: the slot is not written
  // Collecting leaves the caller's entry alone where there is no widget, but still copies that
  // entry into the record, so 44 becomes 7. A caller must therefore fill the array with meaningful
  // values first.
  Values values{0, 7};
  tes::collect_Values(1, values);
  EXPECT_EQ(values[1], 7);  // the caller's value stays
  EXPECT_EQ(r.wvals[1], 7);
}

TEST_F(ExchangeTest, PictureTakesFourSlots) {
  const Hwnd bmp = tes::create_BmpWidget(parent, 0, 0);
  const Hwnd c = cycle(1, 100, 130);
  // The picture covers slots 0 to 3, and the zeros hold its other three places. The cycle
  // therefore sits in slot 4, and valNum is 5 with just two widgets.
  tes::ModuleRecord& r = make_Module(2, 17, {bmp, 0, 0, 0, c}, 5);
  tes::set_BmpValues(bmp, 1, 2, 30, 40);
  tes::set_CycleValue(c, 42);
  Values values{};
  tes::collect_Values(2, values);
  EXPECT_EQ(values, (Values{1, 2, 30, 40, 42}));
  // The marker 555 shows which slots applying writes for a picture: slot 0 takes the new 5, while
  // slot 1 keeps the marker although the widget itself already shows 6.
  r.wvals[1] = 555;
  tes::apply_Values(2, Values{5, 6, 70, 80, 23});
  EXPECT_EQ(tes::bmp_Values(bmp), (std::array<int, 4>{5, 6, 70, 80}));
  EXPECT_EQ(r.wvals[0], 5);
  EXPECT_EQ(r.wvals[1], 555);  // refreshed at the next report or collection
  EXPECT_EQ(r.wvals[4], 23);
  EXPECT_EQ(tes::spin_Value(c), 23);
}

TEST_F(ExchangeTest, SwitchPanelValueIsThirtyTwoBits) {
  const Hwnd s = tes::create_SwitchPanelWidget(parent, Rect{0, 0, 128, 13});
  tes::ModuleRecord& r = make_Module(3, 33, {s}, 1);
  // The pattern has its top bit set and is negative as a signed value. Comparing as unsigned
  // checks that all 32 bits survive the way to the panel and back.
  tes::apply_Values(3, Values{static_cast<std::int32_t>(0xDEADBEEFu)});
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(s)), 0xDEADBEEFu);
  Values values{};
  tes::collect_Values(3, values);
  EXPECT_EQ(static_cast<std::uint32_t>(values[0]), 0xDEADBEEFu);
  EXPECT_EQ(static_cast<std::uint32_t>(r.wvals[0]), 0xDEADBEEFu);
}

TEST_F(ExchangeTest, FreeOrMissingModulesAreLeftAlone) {
  Values values{1, 2, 3};
  tes::collect_Values(7, values);  // free slot
  tes::apply_Values(300, values);
  tes::refresh_Graphs(-1);
  EXPECT_EQ(values, (Values{1, 2, 3}));
  // With no store at all, the calls below pass by simply returning. TearDown puts the saved
  // pointer back.
  tes::moduleStore = nullptr;
  tes::collect_Values(0, values);
  tes::refresh_Graphs(-1);
}

TEST_F(ExchangeTest, RandomizeStaysInRange) {
  const Hwnd one = cycle(1, 1);
  const Hwnd c = cycle(2, 8, 14);
  const Hwnd k = tes::create_KCycleWidget(parent, Rect{0, 28, 80, 41}, "a;b;c;", 3);
  const Hwnd b = band(42);
  std::array<int, 7> seen{};
  for (int seed = 0; seed < 200; ++seed) {
    // The seeds are spread over 16 bits, and the cast wraps the last ones: 198 * 331 = 65538
    // becomes 2. Fixed seeds make every run draw the same values.
    tes::seed_Random(static_cast<std::uint16_t>(seed * 331));
    tes::randomize_Widget(one);
    EXPECT_EQ(tes::spin_Value(one), 1);
    tes::randomize_Widget(c);
    // These must be ASSERTs, because the value minus 2 is used as an index into the seven counters
    // just below.
    ASSERT_GE(tes::spin_Value(c), 2);
    ASSERT_LE(tes::spin_Value(c), 8);
    ++seen[tes::spin_Value(c) - 2];
    tes::randomize_Widget(k);
    ASSERT_GE(tes::spin_Value(k), 0);
    ASSERT_LE(tes::spin_Value(k), 2);
    tes::randomize_Widget(b);
    const auto ends = tes::band_Ends(b);
    ASSERT_LE(ends[0], ends[1]);
    ASSERT_LE(ends[1], 100);
  }
  for (int n : seen) EXPECT_GT(n, 0);  // every value of the range occurs
}

TEST_F(ExchangeTest, RandomizedSwitchesFollowTheDrawOrder) {
  const Hwnd s = tes::create_SwitchPanelWidget(parent, Rect{0, 0, 128, 13});
  tes::seed_Random(4242);
  // Randomising a panel uses up two draws before the four that form its bits. Both are repeated
  // here and discarded, or the expected bytes would come from the wrong place in the sequence.
  tes::frand(0.0f, 65535.5f);
  tes::frand(0.0f, 65535.5f);
  std::uint32_t expected = 0;
  // The first byte drawn ends up highest: the three later shifts move it to bits 24 to 31.
  for (int i = 0; i < 4; ++i) expected = (expected << 8) | static_cast<std::uint32_t>(tes::frand(0.0f, 255.0f));
  tes::seed_Random(4242);
  tes::randomize_Widget(s);
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(s)), expected);
  // Graphs and text fields have no random value.
  const Hwnd g = tes::create_GraphWidget(parent, 0, 20, 80);
  // An unchanged generator state proves that no number was drawn at all, which is stricter than
  // finding the graph unchanged.
  const std::uint32_t state = tes::random_State();
  tes::randomize_Widget(g);
  EXPECT_EQ(tes::random_State(), state);
}

// Adds bulks 10, 11 and 12, each with 256 bytes of its own pattern, so the bytes a graph shows
// tell which bulk it read.
class GraphRefreshTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    tes::bulkData.fill(nullptr);
    tes::note_BulkEdit();
    for (int b = 0; b < 3; ++b) {
      ASSERT_EQ(tes::NewBulk(10 + b, 256), 0);
      // The bytes are multiples of b + 1, cut to eight bits. In bulk 12, byte 100 is 300 - 256 =
      // 44.
      for (int i = 0; i < 256; ++i) tes::bulkData[10 + b][i] = static_cast<std::uint8_t>(i * (b + 1));
      sizes[10 + b] = 256;
      tes::note_BulkEdit();
    }
  }
  // The blocks must be freed before the base class puts the saved pointers back. Afterwards
  // entries 10 to 12 would no longer refer to them.
  void TearDown() override {
    for (int b = 0; b < 3; ++b) {
      tes::free_Block(tes::bulkData[10 + b]);
      tes::bulkData[10 + b] = nullptr;
      tes::note_BulkEdit();
    }
    ExchangeTest::TearDown();
  }
  static std::vector<std::uint8_t> shown(Hwnd g) {
    // Word 2 holds the handle of the graph's own data and word 0 the byte count. The bytes are
    // copied out while the block is locked, because the pointer must not be used after unlocking.
    const auto* p = static_cast<const std::uint8_t*>(mem_Lock(static_cast<Handle>(get_WindowWord(g, 2))));
    std::vector<std::uint8_t> out(p, p + get_WindowWord(g, 0));
    mem_Unlock(static_cast<Handle>(get_WindowWord(g, 2)));
    return out;
  }
  static std::vector<std::uint8_t> expected(int b) {
    std::vector<std::uint8_t> out(256);
    for (int i = 0; i < 256; ++i) out[i] = static_cast<std::uint8_t>(i * (b + 1));
    return out;
  }
};

TEST_F(GraphRefreshTest, NoiseModuleShowsItsOutput) {
  const Hwnd g = tes::create_GraphWidget(parent, 1, 1, 80);
  tes::ModuleRecord& r = make_Module(4, 20, {g, cycle(1, 10, 50), cycle(1, 9999, 64)}, 3);
  // Output 0 names bulk 11, whose bytes are multiples of 2, hence expected(1).
  r.bp[0] = 11;
  tes::refresh_Graphs(4);
  EXPECT_EQ(shown(g), expected(1));
  EXPECT_EQ(tes::graph_Count(g), 256);
  save_Png(g, "widget_drawit_noise.png");
}

TEST_F(GraphRefreshTest, DrawItShowsItsSourceAndKeepsDataWhenUnconnected) {
  const Hwnd src = tes::create_GraphWidget(parent, 1, 1, 80);
  const Hwnd g = tes::create_GraphWidget(parent, 1, 50, 80);
  tes::ModuleRecord& source = make_Module(0, 24, {src, cycle(1, 32, 50)}, 2);
  source.bp = {12, -1, -1, -1};
  tes::ModuleRecord& sink = make_Module(9, 74, {g}, 1);
  // The sink has no output bulk of its own and gets its data through the link to output 0 of
  // module 0, which is bulk 12.
  sink.ipP[0] = tes::make_Link(0, 0);
  tes::refresh_Graphs(-1);
  EXPECT_EQ(shown(g), expected(2));
  EXPECT_EQ(shown(src), expected(2));
  sink.ipP[0] = -1;
  // Shrinking the bulk after unlinking exposes a graph that still follows its old source: it would
  // show 10 bytes instead of the 256 it kept.
  sizes[12] = 10;
  tes::refresh_Graphs(9);
  EXPECT_EQ(shown(g), expected(2));
}

TEST_F(GraphRefreshTest, StorageShowsTheChosenBank) {
  const Hwnd g = tes::create_GraphWidget(parent, 1, 1, 80);
  tes::ModuleRecord& r = make_Module(6, 68, {g, cycle(0, 4, 50)}, 3);
  r.bp = {10, 11, 12, -1};
  // Banks count from 1, so bank 3 is bp[2], which is bulk 12. The choice is read from the record's
  // value, as the cycle widget itself is never set here.
  r.wvals[1] = 3;
  tes::refresh_Graphs(6);
  EXPECT_EQ(shown(g), expected(2));
  r.wvals[1] = 0;  // no bank 0: the graph keeps what it shows
  tes::refresh_Graphs(6);
  EXPECT_EQ(shown(g), expected(2));
}

TEST_F(GraphRefreshTest, SizeBeyondTheBlockIsNotRead) {
  const Hwnd g = tes::create_GraphWidget(parent, 1, 1, 80);
  tes::ModuleRecord& r = make_Module(4, 20, {g}, 1);
  r.bp[0] = 10;
  sizes[10] = 30000;  // far more than the block holds
  tes::refresh_Graphs(4);
  // The stated size is cut to what the block can hold. The capacity may exceed the 256 bytes asked
  // for, so the count is checked against both limits rather than one exact number.
  EXPECT_LE(tes::graph_Count(g), tes::bulk_Capacity(10));
  EXPECT_GE(tes::graph_Count(g), 256);
}

}  // namespace
}  // namespace widgettest
