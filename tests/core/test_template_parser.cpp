// Parsing templates: keywords, arguments, slots and annotation entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/memory_blocks.h"
#include "core/template_parser.h"
#include "core_fixture.h"
#include "platform/memory.h"

namespace {

using tes::WidgetKind;

// The loop runs to the count stored in numbers[0], not to the end of the text, so comparing the
// result with a full list catches a wrong count as well as a text that starts at the wrong
// character.
std::vector<std::string> choices_Of(const tes::WidgetSpec& item) {
  std::vector<std::string> out;
  for (int i = 0; i < item.numbers[0]; ++i) out.emplace_back(tes::choice_At(item.text, i));
  return out;
}

// Returns the first of the specCount entries with exactly this annotation, or nullptr. The pointer
// leads into p, so p has to outlive it.
const tes::WidgetSpec* find_Spec(const tes::ParsedTemplate& p, std::string_view annotation) {
  for (int i = 0; i < p.specCount; ++i) {
    if (p.specs[i].annotation == annotation) return &p.specs[i];
  }
  return nullptr;
}

TEST(TemplateParser, ChoiceTexts) {
  struct Case {
    int type;
    const char* annotation;
    std::vector<std::string> choices;
  };
  const Case cases[] = {
      // Count 12 with one blank: the text starts two past the digits.
      {72, "Key's Note", {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"}},
      {10, "Chan Output", {"AsIs", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
      {23, "Random", {"Yes", "No"}},  // no final ";"
      {84, "Controller", {"Whammy", "ModWheel", "PortTime", "Volume", "PanPot", "Express", "JoyX", "JoyY", "Hold",
                          "Port", "Sost", "Soft", "FX1", "FX2", "FX3", "FX4"}},
      {92, "Mode", {"Positive", "Negative", "Centered"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.annotation);
    const auto parsed = tes::parse_Template(-1, c.type);
    const tes::WidgetSpec* item = find_Spec(parsed, c.annotation);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, WidgetKind::KCycle);
    EXPECT_EQ(item->numbers[0], static_cast<int>(c.choices.size()));
    EXPECT_EQ(choices_Of(*item), c.choices);
  }
}

TEST(TemplateParser, CycleNumbers) {
  struct Case {
    int type;
    const char* annotation;
    int lo, hi, start;
  };
  const Case cases[] = {
      {47, "Fit Size", 2, 1024, 0},      // no start value: 0, below the minimum
      {56, "Top vs Bot", -10, 10, 0},
      {84, "Loudness", 0, 100, 50},      // ";Perc;" after the numbers is ignored
      {4, "#Cones", 1, 100, 0},
      {71, "OutputSize", 32, 2048, 0},   // annotation holds OUTPUTS, the line is a Cycle
      {58, "Mfactor Percent", -1000, 1000, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.annotation);
    const auto parsed = tes::parse_Template(-1, c.type);
    const tes::WidgetSpec* item = find_Spec(parsed, c.annotation);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, WidgetKind::Cycle);
    EXPECT_EQ(item->numbers, (std::array<int, 3>{c.lo, c.hi, c.start}));
    // The start value reaches initial without being clamped to the range: Fit Size allows 2 to
    // 1024 and still starts at 0.
    EXPECT_EQ(item->initial[0], c.start);
  }
}

TEST(TemplateParser, WholeTemplates) {
  struct Case {
    int type;
    std::vector<WidgetKind> kinds;
    // valNum is the sum of the controls' value slots and leaves the ports out. Type 84 has six
    // controls but 7 values, as its Band holds two; type 8 has 4 for the Bitmap plus 5 for the
    // other five controls, giving 9.
    int ipNum, opNum, valNum;
  };
  const Case cases[] = {
      {75, {}, 1, 0, 0},  // DumpIt: "List" creates nothing
      {64, {WidgetKind::Region}, 4, 4, 2},
      {36, {}, 2, 1, 0},
      {3, {WidgetKind::TextEdit}, 0, 0, 1},
      {8, {WidgetKind::Bitmap, WidgetKind::KCycle, WidgetKind::Cycle, WidgetKind::Cycle, WidgetKind::Cycle,
           WidgetKind::Cycle}, 0, 2, 9},
      {22, {WidgetKind::Cycle, WidgetKind::BitPanel, WidgetKind::KFCycle, WidgetKind::BitPanel, WidgetKind::KFCycle}, 2,
       2, 5},
      {84, {WidgetKind::Cycle, WidgetKind::Cycle, WidgetKind::KFCycle, WidgetKind::Band, WidgetKind::KCycle,
            WidgetKind::KCycle}, 4, 4, 7},
      {89, {WidgetKind::Cycle, WidgetKind::KFCycle, WidgetKind::Band}, 4, 4, 4},  // "(Four;parallel;inputs)inputs 4"
      {77, {WidgetKind::Label}, 1, 0, 1},
      {35, {WidgetKind::NoteWid, WidgetKind::KCycle}, 0, 0, 2},
      {5, {WidgetKind::Cycle}, 1, 1, 1},  // "Inputs" and "Outputs" in any case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(tes::type_Name(c.type)));
    const auto parsed = tes::parse_Template(-1, c.type);
    std::vector<WidgetKind> kinds;
    for (int i = 0; i < parsed.specCount; ++i) kinds.push_back(parsed.specs[i].kind);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(parsed.ipNum, c.ipNum);
    EXPECT_EQ(parsed.opNum, c.opNum);
    EXPECT_EQ(parsed.valNum, c.valNum);
  }
}

TEST(TemplateParser, ArgumentsOfTheOtherKinds) {
  const auto shift = tes::parse_Template(-1, 64);
  EXPECT_EQ(shift.specs[0].controlSlots, 1);
  EXPECT_EQ(shift.specs[0].valueSlots, 2);
  EXPECT_EQ(shift.specs[0].initial[0], 50);
  EXPECT_EQ(shift.specs[0].initial[1], 50);

  const auto comments = tes::parse_Template(-1, 3);
  ASSERT_EQ(comments.widthCount, 1);
  EXPECT_EQ(comments.widths[0].width, 500);
  EXPECT_EQ(comments.widths[0].beforeSpec, 0);
  EXPECT_EQ(comments.specs[0].numbers[0], 80);

  const auto midiIn = tes::parse_Template(-1, 17);
  EXPECT_EQ(midiIn.specs[0].kind, WidgetKind::Bitmap);
  EXPECT_EQ(midiIn.specs[0].controlSlots, 4);
  EXPECT_EQ(midiIn.specs[0].valueSlots, 4);
  EXPECT_EQ(midiIn.specs[3].kind, WidgetKind::KFCycle);
  EXPECT_EQ(midiIn.specs[3].text, "liveconz.asc");
  EXPECT_EQ(midiIn.inputAnnotation, "SyncIn;Xmap;Ymap");
  EXPECT_EQ(midiIn.outputAnnotation, "SyncDownstream");

  const auto scale = tes::parse_Template(-1, 63);
  EXPECT_FALSE(scale.specs[0].horizontal);  // "Band V"
  const auto square = tes::parse_Template(-1, 32);
  EXPECT_TRUE(square.specs[2].horizontal);  // "Band H"
  EXPECT_EQ(square.specs[2].initial[0], 0);
  EXPECT_EQ(square.specs[2].initial[1], 100);

  const auto kbfit = tes::parse_Template(-1, 55);
  EXPECT_EQ(kbfit.specs[0].kind, WidgetKind::NoteWid);
  // hasNumber tells a missing number from a written 0, since read_Numbers stores 0 for both. The
  // initial value is 24 although the line gives no number.
  EXPECT_FALSE(kbfit.specs[0].hasNumber);
  EXPECT_EQ(kbfit.specs[0].initial[0], 24);
}

TEST(TemplateParser, TextsOutsideTheCatalogue) {
  // The annotation takes part in the keyword search; BAND comes first.
  auto p = tes::parse_TemplateText(-1, "X\n(Band)Cycle 1 2\n");
  ASSERT_EQ(p.specCount, 1);
  EXPECT_EQ(p.specs[0].kind, WidgetKind::Band);

  p = tes::parse_TemplateText(-1, "X\nTextEdit 5\nTextEdit 900\nNoteWid 61\nband h\n");
  ASSERT_EQ(p.specCount, 4);
  EXPECT_EQ(p.specs[0].numbers[0], 32);  // limits are clamped to 32..128
  EXPECT_EQ(p.specs[1].numbers[0], 128);
  EXPECT_TRUE(p.specs[2].hasNumber);
  EXPECT_EQ(p.specs[2].numbers[0], 61);
  EXPECT_TRUE(p.specs[3].horizontal);

  // Only ten value slots and four ports fit a module.
  p = tes::parse_TemplateText(-1, "X\nBitmap 0\nBitmap 0\nBitmap 0\ninputs 9\noutputs 7\n");
  // Each Bitmap needs four value slots, so two use 8 and a third would reach 12. It is dropped
  // whole rather than cut to the two slots left, and the port lines after it are still read.
  EXPECT_EQ(p.specCount, 2);
  EXPECT_EQ(p.valNum, 8);
  EXPECT_EQ(p.ipNum, 4);
  EXPECT_EQ(p.opNum, 4);

  // An unclosed "(" is no annotation; trailing blanks are trimmed.
  p = tes::parse_TemplateText(-1, "X\n(Seed Cycle 1 9   \n");
  ASSERT_EQ(p.specCount, 1);
  EXPECT_FALSE(p.specs[0].hasAnnotation);
  EXPECT_EQ(p.specs[0].line, "(Seed Cycle 1 9");
}

TEST(TemplateParser, ReadNumbers) {
  struct Case {
    const char* line;
    int pos;
    int count;
    std::array<int, 3> values;
    // Characters passed over from pos, the return value. A blank between numbers counts, one after
    // the last number does not: "1 9999" gives 1 + 1 + 4 = 6, and "12 AA" gives 2. In "1.5 3" the
    // fraction is lost from the value but passed over whole, so the next number is 3 and not 5,
    // and the move is 3 + 1 + 1 = 5.
    int moved;
  };
  const Case cases[] = {
      {"Cycle 1 9999", 6, 3, {1, 9999, 0}, 6},
      {"Cycle 0 100 50;Perc;", 6, 3, {0, 100, 50}, 8},
      {"Cycle -10 10", 6, 3, {-10, 10, 0}, 6},
      // A leading blank is skipped for the value but not passed over, so
      // the second number reads the same digits again.
      {"Cycle  5 7", 6, 3, {5, 5, 7}, 4},
      {"Cycle", 6, 3, {0, 0, 0}, 0},
      {"KCycle 12 AA;A#", 7, 1, {12, 0, 0}, 2},
      {"KCycle 3 s;o;l;", 7, 1, {3, 0, 0}, 1},
      {"x 1.5 3", 2, 3, {1, 3, 0}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Starting from 9 shows that numbers missing from the line are really set to 0. Only the first
    // count values are compared; the other zeros in the table are filler.
    std::array<int, 3> values{9, 9, 9};
    EXPECT_EQ(tes::read_Numbers(c.line, c.pos, c.count, values.data()), c.moved);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(values[i], c.values[i]) << i;
  }
  int v = 7;
  bool found = true;
  // NoteWid has 7 characters, so position 8 is already past its end. Such a start must give 0 and
  // found = false; both variables begin with other values to prove that they are written.
  tes::read_Numbers("NoteWid", 8, 1, &v, &found);
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(found);
}

// These tests pass a real module number, which makes parse_Template put copies of the annotations
// into that record's annot entries. The copies are memory blocks that the tests free themselves.
class TemplateAnnotations : public coretest::CoreTest {};

// An annotation lands at the entry of its line's first slot, and the position then moves on by
// that line's slots or ports. For type 8 that is 0 for the Bitmap, 4 to 8 for the five cycles and
// 9 for the outputs; for type 36 the two inputs take 0 and 1, which puts the outputs at 2. A line
// without annotation still moves the position.
TEST_F(TemplateAnnotations, EntriesFollowTheSlots) {
  struct Case {
    int type;
    std::vector<const char*> entries;  // nullptr = none
  };
  const Case cases[] = {
      // No controls: the input annotation lands in entry 0; the outputs
      // line, without annotation, is handled at entry 2.
      {36, {"This input;Plus This", nullptr, nullptr, nullptr}},
      {72, {"Key Intonation", "Key's Note", "Working Mode", "Lo Range", "Hi Range", "Detuned Data", nullptr, nullptr,
            nullptr, "In-Key Data", nullptr}},
      // The Bitmap takes four entries.
      {8, {"PlotArea", nullptr, nullptr, nullptr, "Type of Equation", "#Iterations", "Xoff", "Yoff", "Zoom",
           "X-axis;Y-axis", nullptr}},
      {3, {nullptr, nullptr}},
      {71, {"OnOffBitz", "OutputSize", nullptr, "OutOnOff"}},
  };
  constexpr int slot = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(tes::type_Name(c.type)));
    auto& annot = rec(slot).annot;
    tes::parse_Template(slot, c.type);
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      if (c.entries[k] == nullptr) {
        EXPECT_EQ(annot[k], nullptr) << "entry " << k;
      } else {
        ASSERT_NE(annot[k], nullptr) << "entry " << k;
        EXPECT_STREQ(annot[k], c.entries[k]) << "entry " << k;
      }
    }
    // The cases share one slot, so the whole array is cleared, not only the entries listed: text
    // left by one type could otherwise show up in the next case.
    for (auto& a : annot) {
      if (a != nullptr) tes::free_Block(a);
      a = nullptr;
    }
  }
}

TEST_F(TemplateAnnotations, StaleTextOfAVisitedEntryIsReplaced) {
  constexpr int slot = 9;
  auto& annot = rec(slot).annot;
  annot[0] = static_cast<char*>(tes::alloc_Block(4));
  annot[2] = static_cast<char*>(tes::alloc_Block(4));
  const std::size_t blocks = plat::mem_BlockCount();
  tes::parse_Template(slot, 36);  // Add
  EXPECT_STREQ(annot[0], "This input;Plus This");
  // The outputs line has no annotation, yet it still clears the old text at its entry.
  EXPECT_EQ(annot[2], nullptr);
  EXPECT_EQ(plat::mem_BlockCount(), blocks - 1);  // two freed, one copied
  tes::free_Block(annot[0]);
  annot[0] = nullptr;
}

// A type's parse is kept: later modules of the type must still get the
// same result and annotation entries of their own.
TEST_F(TemplateAnnotations, RepeatedParsesGiveEveryModuleItsOwnEntries) {
  constexpr int type = 72;  // Key Intonation: controls and ports
  const tes::ParsedTemplate fresh = tes::parse_TemplateText(-1, tes::template_Text(type));
  // No module is named here, so no record's entries are filled; the calls for slots 4 and 5 must
  // still fill theirs from the kept parse.
  tes::parse_Template(-1, type);
  auto& first = rec(4).annot;
  auto& second = rec(5).annot;
  const tes::ParsedTemplate& kept = tes::parse_Template(4, type);
  tes::parse_Template(5, type);
  EXPECT_EQ(kept.specCount, fresh.specCount);
  EXPECT_EQ(kept.valNum, fresh.valNum);
  EXPECT_EQ(kept.ipNum, fresh.ipNum);
  EXPECT_EQ(kept.opNum, fresh.opNum);
  for (int i = 0; i < fresh.specCount; ++i) EXPECT_EQ(kept.specs[i].line, fresh.specs[i].line) << "control line " << i;
  ASSERT_NE(first[0], nullptr);
  ASSERT_NE(second[0], nullptr);
  EXPECT_NE(first[0], second[0]);
  // Reading the second text after the first is freed shows that the modules share no block.
  // Clearing the pointer keeps the loop below from freeing it twice.
  tes::free_Block(first[0]);
  first[0] = nullptr;
  EXPECT_STREQ(second[0], "Key Intonation");
  for (auto* annot : {&first, &second}) {
    for (auto& a : *annot) {
      if (a != nullptr) tes::free_Block(a);
      a = nullptr;
    }
  }
}

TEST_F(TemplateAnnotations, FailedCopyIsReportedAndParsingGoesOn) {
  constexpr int slot = 3;
  // The allocation that fails is the copy of "Value". Its size shows as len 6 in the box: 5
  // characters plus the closing zero.
  plat::mem_FailNext(1);
  const auto parsed = tes::parse_Template(slot, 5);  // Constant: "(Value)Cycle 0 255 0"
  EXPECT_EQ(parsed.specCount, 1);
  EXPECT_EQ(parsed.ipNum, 1);
  EXPECT_EQ(rec(slot).annot[0], nullptr);
  EXPECT_EQ(coretest::last_Box(), "Bad Annot Alloc!!!\n (module 3)\n instr ((Value)Cycle 0 255 0)\n len 6");
}

TEST(TemplateParser, EveryCatalogueTemplateFitsTheRecord) {
  for (int type = 0; type < tes::kTypeCount; ++type) {
    SCOPED_TRACE(std::string(tes::type_Name(type)));
    const auto p = tes::parse_Template(-1, type);
    int controlLines = 0;
    // The search is case-sensitive and covers the raw text; "Cycle" also matches inside KCycle and
    // KFCycle, so those need no words of their own. Annotations are searched too: one that
    // contains such a word would raise the count without adding a control.
    for (const char* word : {"Cycle", "Band", "BitPanel", "NoteWid", "TextEdit", "Bitmap", "Graph", "Label", "Region"}) {
      for (std::size_t pos = tes::template_Text(type).find(word); pos != std::string_view::npos;
           pos = tes::template_Text(type).find(word, pos + 1)) {
        ++controlLines;
      }
    }
    EXPECT_EQ(p.specCount, controlLines);  // nothing was dropped
    // The 3 covers the entries of wids ahead of the first control, which sits at index 3; controls
    // and ports share the rest.
    EXPECT_LE(3 + p.controlSlots + p.ipNum + p.opNum, tes::kWidEntries);
    EXPECT_LE(p.valNum, tes::kValueSlots);
  }
}

}  // namespace
