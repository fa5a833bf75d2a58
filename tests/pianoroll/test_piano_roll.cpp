// The piano roll: where notes land, the legend, the beat limit, and files
// that cannot be written.
#include <gtest/gtest.h>

#include <vector>

#include "base/shell_state.h"
#include "media/piano_roll.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "support/midi_event.h"
#include "support/test_support.h"
#include "support/workspace_fixture.h"

namespace {

// Draws small lists of MIDI events into PNG files and checks the result from outside, by reading
// the picture back and by comparing the legend lines. A test fills the fixture's events, turns
// them into a PianoRollInput with input(), writes a picture into the temporary folder, and has
// read_Picture find where the blue and orange pixels lie on average. Event times count in units of
// which 65536 make one beat, so kBeat / 2 is half a beat. Channels and programs are zero-based in
// the events and one-based in the legend.
constexpr std::uint32_t kBeat = 65536;

using testsupport::event;

// Where the pixels of a colour family lie in a picture file.
struct Spread {
  // While pixels are being read the two means hold plain sums; read_Picture divides them once at
  // the end.
  int count = 0;
  double meanX = 0, meanY = 0;
};

struct Picture {
  plat::Size size{};
  Spread blue, orange;  // channels 1 and 2
};

// A file that does not load gives a Picture of size 0 by 0 with zero counts, so a failed read
// shows up in the callers' size checks.
Picture read_Picture(const std::string& path) {
  Picture p;
  const plat::Handle shot = plat::load_BitmapFile(path);
  if (!shot) return p;
  p.size = plat::bitmap_Size(shot);
  const plat::Dc mem = plat::create_MemoryDc(0);
  plat::select_Object(mem, shot);
  auto add = [](Spread& s, int x, int y) {
    ++s.count;
    s.meanX += x;
    s.meanY += y;
  };
  for (int y = 0; y < p.size.h; ++y) {
    for (int x = 0; x < p.size.w; ++x) {
      const plat::Color c = plat::get_Pixel(mem, x, y);
      const int r = plat::red_Of(c), g = plat::green_Of(c), b = plat::blue_Of(c);
      // The two colour tests cannot both match: blue needs b above 150 and orange needs b below
      // 80. Grey, white and black pixels match neither, so axes or text in those shades do not
      // shift the means.
      if (b > 150 && r < 110 && g < 170 && g > 80) add(p.blue, x, y);
      if (r > 200 && g > 90 && g < 170 && b < 80) add(p.orange, x, y);
    }
  }
  for (Spread* s : {&p.blue, &p.orange}) {
    // A colour that never occurs keeps means of 0 and avoids a division by zero.
    if (s->count == 0) continue;
    s->meanX /= s->count;
    s->meanY /= s->count;
  }
  // The context goes first because the bitmap is still selected into it.
  plat::delete_Dc(mem);
  plat::delete_Object(shot);
  return p;
}

class PianoRoll : public ::testing::Test {
 protected:
  // Set again before each test, since one test points the home directory at an empty folder.
  void SetUp() override { testsupport::set_HomeDir(plat::data_Dir()); }

  // Copies events as they are at the call, so a test must fill them first. A program of -1 stands
  // for a channel on which none was set.
  tes::PianoRollInput input() {
    tes::PianoRollInput in;
    in.events = events;
    in.tempoBpm = 120;
    in.programs.fill(-1);
    in.programNames = tes::gm_ProgramNames();
    in.title = "test";
    return in;
  }

  testsupport::TempDir dir;
  std::vector<tes::MidiEvent> events;
};

TEST_F(PianoRoll, ProgramNamesComeFromTheChoiceFile) {
  const std::vector<std::string> names = tes::gm_ProgramNames();
  ASSERT_EQ(names.size(), 128u);
  EXPECT_EQ(names[0], "Acoustic Grand Piano");
  EXPECT_EQ(names[11], "Vibraphone");
  EXPECT_EQ(names[127], "Gunshot");
  const std::vector<std::string> drums = tes::gm_DrumNames();
  ASSERT_EQ(drums.size(), 128u);
  EXPECT_EQ(drums[24], "Note 24");  // choice k plays note k + 24
  EXPECT_EQ(drums[36], "Bass Drum 1");
  EXPECT_EQ(drums[42], "Closed Hi-Hat");
  EXPECT_EQ(drums[0], "");

  // Without the file the programs get numbers.
  testsupport::set_HomeDir(dir.path());
  const std::vector<std::string> numbered = tes::gm_ProgramNames();
  ASSERT_EQ(numbered.size(), 128u);
  // The fallback counts from 1, so index 0 reads "Program 1". Drums get no such numbers: all 128
  // names are empty.
  EXPECT_EQ(numbered[0], "Program 1");
  EXPECT_EQ(tes::gm_DrumNames(), std::vector<std::string>(128));
}

// Channel 1 plays low and early, channel 2 high and late: time runs right
// and pitch runs up.
TEST_F(PianoRoll, NotesLieByTimeAndPitchInTheirChannelsColour) {
  // Four notes start at beats 0, 0.5, 1 and 1.5 and last a third of a beat each. The last one ends
  // at 98304 + 21845 = 120149 units, about beat 1.83, long before channel 2 begins at beat 12.
  for (int k = 0; k < 4; ++k) {
    events.push_back(event(k * kBeat / 2, 0, 48 + k, 100));
    events.push_back(event(k * kBeat / 2 + kBeat / 3, 0, 48 + k, 0));
  }
  for (int k = 0; k < 4; ++k) {
    events.push_back(event(12 * kBeat + k * kBeat, 1, 84 + k, 100));
    events.push_back(event(12 * kBeat + k * kBeat + kBeat / 2, 1, 84 + k, 0));
  }
  const std::string path = dir.file("roll.png");
  ASSERT_EQ(tes::write_PianoRoll(path, input()), "");
  const Picture p = read_Picture(path);
  EXPECT_GE(p.size.w, 800);
  ASSERT_GT(p.blue.count, 100);
  ASSERT_GT(p.orange.count, 100);
  EXPECT_LT(p.blue.meanX + 300, p.orange.meanX);
  // Rows are counted from the top, so the lower pitches have the larger mean y.
  EXPECT_GT(p.blue.meanY, p.orange.meanY + 100);
}

TEST_F(PianoRoll, LegendNamesEachChannelsProgram) {
  struct Case {
    const char* what;
    std::vector<tes::MidiEvent> events;
    std::array<std::int16_t, 16> programs;
    std::vector<std::string> legend;
  };
  std::array<std::int16_t, 16> programs;
  programs.fill(-1);
  std::array<std::int16_t, 16> vibes = programs;
  vibes[0] = 11;
  vibes[1] = 33;
  // In the third case channel 2 has a program and a controller event but no note, and is still
  // listed with 0 notes. The note at pitch 62 is never ended and still counts, which makes 2 for
  // channel 1.
  const std::vector<Case> cases = {
      {"nothing", {}, programs, {}},
      {"a note without a program", {event(0, 0, 60, 90), event(kBeat, 0, 60, 0)}, programs,
       {"Channel 1: Acoustic Grand Piano (no program set)  (1 note)"}},
      {"two programs and a controller",
       {event(0, 0, 60, 90), event(0, 1, 0, 7, 100), event(kBeat, 0, 60, 0), event(kBeat, 0, 62, 90)},
       vibes,
       {"Channel 1: Vibraphone  (2 notes)", "Channel 2: Electric Bass (finger)  (0 notes)"}},
      {"drums", {event(0, 9, 36, 90), event(kBeat / 8, 9, 36, 0)}, programs, {"Channel 10: Percussion  (1 note)"}},
      // Channels beyond 16 are never sent, and not drawn.
      {"a bad channel", {event(0, 16, 60, 90), event(0, 200, 0, 7, 1)}, programs, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before input(), which copies the list.
    events = c.events;
    tes::PianoRollInput in = input();
    in.programs = c.programs;
    EXPECT_EQ(tes::pianoRoll_Legend(in), c.legend);
    EXPECT_EQ(tes::write_PianoRoll(dir.file("legend.png"), in), "");
    // Holds for the empty list too: a picture without notes keeps the minimum width.
    EXPECT_GE(read_Picture(dir.file("legend.png")).size.w, 800);
  }
}

// The player stops after the beat limit; what it does not play is not drawn.
TEST_F(PianoRoll, NotesAfterTheBeatLimitAreLeftOut) {
  for (int k = 0; k < 8; ++k) {
    events.push_back(event(k * kBeat, 0, 60, 90));
    events.push_back(event(k * kBeat + kBeat / 2, 0, 60, 0));
  }
  tes::PianoRollInput in = input();
  EXPECT_EQ(tes::pianoRoll_Legend(in), std::vector<std::string>{"Channel 1: Acoustic Grand Piano (no program set)  (8 notes)"});
  // The limit includes its own beat: the notes starting at beats 0, 1, 2 and 3 remain, which makes
  // 4.
  in.maxBeats = 3;
  EXPECT_EQ(tes::pianoRoll_Legend(in), std::vector<std::string>{"Channel 1: Acoustic Grand Piano (no program set)  (4 notes)"});
}

// Far-apart times, notes never ended, all 128 pitches: still one picture.
TEST_F(PianoRoll, ExtremeListsStillDraw) {
  // The last start is 127 * 65536 * 200 = 1664614400, which still fits in 32 bits, so the times
  // rise without wrapping. Pitch 0 is replaced by 1.
  for (int p = 0; p < 128; ++p) events.push_back(event(static_cast<std::uint32_t>(p) * kBeat * 200, p % 16, p ? p : 1, 127));
  // Only 256 units below the 32-bit limit, so adding a longer duration to this time in 32 bits
  // would wrap round to the start.
  events.push_back(event(0xFFFFFF00u, 3, 64, 90));
  tes::PianoRollInput in = input();
  in.tempoBpm = 0;
  EXPECT_EQ(tes::write_PianoRoll(dir.file("wide.png"), in), "");
  const Picture p = read_Picture(dir.file("wide.png"));
  EXPECT_GE(p.size.w, 800);
  EXPECT_LT(p.size.h, 4000);
}

TEST_F(PianoRoll, AFileThatCannotBeWrittenIsReported) {
  events.push_back(event(0, 0, 60, 90));
  // The folders in the path do not exist, and the writer must report that in its returned text.
  EXPECT_NE(tes::write_PianoRoll(dir.file("no/such/folder/roll.png"), input()), "");
}

}  // namespace
