// The capture writer: the bytes of the file it writes, its limits, how it
// replaces an older file, and what an independent reader makes of it.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "midi/midi_file_writer.h"
#include "midifile_bytes.h"
#include "midimodules/midimod_fixture.h"

using namespace tes;
using midifile::Bytes;
using testsupport::event;

namespace {

// Event times count 65536 units to the beat and the file has 256 ticks to the beat, so one tick is
// 256 units.
constexpr std::uint32_t kBeat = 65536;

// Tests load the global event list, write the file into a temporary folder and compare its bytes.
// The base fixture sets up the global blocks before each test, so a test sets only the midiState
// fields it cares about.
class MidiFileWriter : public midimod::MidiModuleTest {
 protected:
  testsupport::TempDir dir;
  // Built from dir, so dir must stay declared above it: members are initialised in declaration
  // order.
  std::string path = dir.file("out.mid");

  // Replaces the list from its start and sets its length in bytes, not in events. The vector must
  // fit in eventList.
  void set_List(const std::vector<MidiEvent>& events) {
    std::copy(events.begin(), events.end(), eventList);
    eventListBytes = static_cast<std::uint32_t>(events.size() * sizeof(MidiEvent));
    // Marks are only added here. A second write in one test keeps the channels of the first, and
    // so their tracks, unless the test clears channelUsed.
    for (const MidiEvent& e : events)
      if (e.channel < 16) midiState.channelUsed[e.channel] = 1;
  }

  Bytes write(const std::vector<MidiEvent>& events) {
    set_List(events);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void; the file is
    // still read after a failure.
    EXPECT_EQ(writeMidiFile(path.c_str()), 0);
    return midifile::read_Bytes(path);
  }

  // The body of track k (0-based) of a written file.
  Bytes track_Body(const Bytes& file, std::size_t k) {
    const auto parts = midifile::chunks(file);
    // Chunk 0 is the header, so track k is chunk k + 1 and needs at least k + 2 chunks. A missing
    // track gives an empty body, which the byte comparisons then report.
    if (parts.size() < k + 2) return {};
    EXPECT_EQ(parts[k + 1].tag, "MTrk");
    return parts[k + 1].body;
  }

  // A track's events after its leading tempo event (and program event).
  static Bytes after_Lead(const Bytes& body, bool program) {
    // The tempo event takes 7 bytes and a program event 3. The 16 bytes cut from the end are three
    // controller events of 4 bytes each and the 4-byte end of track. The program flag must match
    // the track, or the cut lands inside an event.
    const std::size_t lead = 7 + (program ? 3 : 0);
    return body.size() >= lead + 16 ? Bytes(body.begin() + lead, body.end() - 16) : Bytes{};
  }
};

// The track length 35 is 7 + 3 + 4 + 5 for tempo, program, note on and note off, then 4 * 4 for
// the three controllers and the end. The note off has a two-byte delta: 256 is 2 * 128 + 0, hence
// 0x82 0x00.
TEST_F(MidiFileWriter, WritesTheWholeFileOfAShortCapture) {
  midiState.programTable[0] = 5;
  const Bytes file = write({event(0, 0, 60, 100), event(kBeat, 0, 60, 0)});
  const Bytes expected = midifile::cat({
      {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0},
      {'M', 'T', 'r', 'k', 0, 0, 0, 35},
      {0x02, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},  // tempo: 60 beats per minute
      {0x02, 0xC0, 0x05},                          // program
      {0x00, 0x90, 0x3C, 0x64},                    //
      {0x82, 0x00, 0x80, 0x3C, 0x00},              // 256 ticks later, a note off
      {0x02, 0xB0, 0x07, 0x7F},                    // volume
      {0x02, 0xB0, 0x0A, 0x40},                    // pan
      {0x02, 0xB0, 0x00, 0x00},                    //
      {0x00, 0xFF, 0x2F, 0x00},
  });
  EXPECT_EQ(file, expected);
}

TEST_F(MidiFileWriter, OneTrackPerUsedChannelInAscendingOrder) {
  // Channel 9 comes first in the list, yet channel 0 must get the first track.
  const Bytes file = write({event(0, 9, 36, 100), event(0, 0, 60, 100), event(100, 9, 36, 0)});
  const auto parts = midifile::chunks(file);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].body, (Bytes{0, 1, 0, 2, 1, 0}));
  EXPECT_TRUE(midifile::contains(parts[1].body, {0x90, 0x3C, 0x64}));
  EXPECT_TRUE(midifile::contains(parts[2].body, {0x99, 0x24, 0x64}));
  EXPECT_TRUE(midifile::contains(parts[2].body, {0xB9, 0x07, 0x7F}));

  // A channel marked used without events still gets its track.
  midiState.channelUsed.fill(0);
  // The write below marks channel 0 as well, so two tracks are expected. Channel 4's holds just
  // the tempo (7), the controllers (12) and the end (4).
  midiState.channelUsed[4] = 1;
  const auto again = midifile::chunks(write({event(0, 0, 60, 100)}));
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[2].body.size(), 7u + 12u + 4u);
}

TEST_F(MidiFileWriter, TempoBytes) {
  struct Case {
    int bpm;
    Bytes bytes;
  };
  // The bytes are microseconds per beat, 60 000 000 / bpm, high byte first: 120 gives 500 000, or
  // 0x07A120. The largest three-byte value is 16 777 215; a bpm of 0, which has no quotient, is
  // expected to give it too.
  const Case cases[] = {
      {60, {0x0F, 0x42, 0x40}},
      {120, {0x07, 0xA1, 0x20}},
      {600, {0x01, 0x86, 0xA0}},
      {3, {0xFF, 0xFF, 0xFF}},  // 20 000 000 does not fit three bytes: the slowest tempo they hold
      {0, {0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    midiState.tempoBpm = static_cast<std::int16_t>(c.bpm);
    const Bytes body = track_Body(write({event(0, 0, 60, 100)}), 0);
    // Stops before the next line would step past the end of a short body.
    ASSERT_GE(body.size(), 7u);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 7), midifile::cat({{0x02, 0xFF, 0x51, 0x03}, c.bytes})) << c.bpm;
  }
}

// Deltas are written in groups of 7 bits, high group first, with the top bit set on all but the
// last byte. 200 is 1 * 128 + 72, so 0x81 0x48; 20000 is 1 * 16384 + 28 * 128 + 32, so 0x81 0x9C
// 0x20.
TEST_F(MidiFileWriter, EventTimesInTicksAndTheirDeltas) {
  // 3.5 beats is tick 896: the first delta counts from 0.
  EXPECT_EQ(after_Lead(track_Body(write({event(3 * kBeat + 32768, 0, 60, 100)}), 0), false),
            (Bytes{0x87, 0x00, 0x90, 0x3C, 0x64}));
  // Deltas of 200 and 20000 ticks.
  EXPECT_EQ(after_Lead(track_Body(write({event(200 * 256, 0, 60, 100), event(20200 * 256, 0, 60, 0)}), 0), false),
            (Bytes{0x81, 0x48, 0x90, 0x3C, 0x64, 0x81, 0x9C, 0x20, 0x80, 0x3C, 0x00}));
  // Fractions of a tick are dropped; events at one tick follow with delta 0.
  EXPECT_EQ(after_Lead(track_Body(write({event(255, 0, 60, 100), event(256 + 255, 0, 61, 100), event(511, 0, 62, 100)}), 0),
                       false),
            (Bytes{0x00, 0x90, 0x3C, 0x64, 0x01, 0x90, 0x3D, 0x64, 0x00, 0x90, 0x3E, 0x64}));
}

TEST_F(MidiFileWriter, StatusAndDataBytesOfEachKindOfEvent) {
  // Note 0 marks an event that is no note: a velocity above 0 is then the controller number, and
  // velocity 0 means pitch bend. The bend's 255 / 2 gives 0x7F, and the last note's velocity 130
  // keeps 130 - 128 = 2.
  const Bytes events = after_Lead(track_Body(write({event(0, 2, 0, 7, 200),     // controller 200 written as 72
                                                    event(0, 2, 0, 0, 255),     // bend: 0 and value / 2
                                                    event(0, 2, 64, 0, 9),      // velocity 0: a note off
                                                    event(0, 2, 64, 130, 0)}),  // data bytes keep 7 bits
                                              0),
                                  false);
  EXPECT_EQ(events, (Bytes{0x00, 0xB2, 0x07, 0x48, 0x00, 0xE2, 0x00, 0x7F, 0x00, 0x82, 0x40, 0x00, 0x00, 0x92,
                           0x40, 0x02}));
}

TEST_F(MidiFileWriter, TheBeatLimitEndsEachTrackAfterBeat4) {
  midiState.maxBeats = 4;
  // With a limit of 4, the event one unit short of beat 5 is still written and the one at beat 5
  // is not. The kept events fall on ticks 768 and 1279, so the second delta is 511, or 0x83 0x7F.
  const Bytes body = track_Body(write({event(3 * kBeat, 0, 60, 100), event(4 * kBeat + 65535, 0, 60, 0),
                                       event(5 * kBeat, 0, 62, 100), event(6 * kBeat, 0, 62, 0)}),
                                0);
  const Bytes events = after_Lead(body, false);
  EXPECT_EQ(events, (Bytes{0x86, 0x00, 0x90, 0x3C, 0x64, 0x83, 0x7F, 0x80, 0x3C, 0x00}));
  // The closing controllers must follow even when the limit cuts the events short.
  EXPECT_EQ(Bytes(body.end() - 16, body.end() - 12), (Bytes{0x02, 0xB0, 0x07, 0x7F}));
}

TEST_F(MidiFileWriter, ATrackLengthMatchesItsBytes) {
  std::vector<MidiEvent> many;
  // Fills the list to kMaxEvents, with events 16 ticks apart dealt in turn to channels 0, 1 and 2:
  // three tracks and the header make four chunks.
  for (int k = 0; k < kMaxEvents; ++k) many.push_back(event(static_cast<std::uint32_t>(k) * 4096, k % 3, 60, k % 2 ? 0 : 90));
  const Bytes file = write(many);
  const auto parts = midifile::chunks(file);  // empty if any length were wrong
  ASSERT_EQ(parts.size(), 4u);
  for (std::size_t k = 1; k < parts.size(); ++k) {
    const Bytes& body = parts[k].body;
    EXPECT_EQ(Bytes(body.end() - 4, body.end()), midifile::end_OfTrack());
  }
}

TEST_F(MidiFileWriter, ReplacesAnOlderFileWholeAndLeavesNothingElse) {
  std::vector<MidiEvent> many;
  for (int k = 0; k < 500; ++k) many.push_back(event(static_cast<std::uint32_t>(k) * kBeat, 0, 60, 100));
  write(many);
  eventListBytes = 0;
  const Bytes small = write({event(0, 0, 60, 100)});
  EXPECT_EQ(midifile::chunks(small).size(), 2u);
  int files = 0;
  // A temporary file left beside the result would show up here as a second entry.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "out.mid");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(MidiFileWriter, AFileThatCannotBeCreatedIsReported) {
  set_List({event(0, 0, 60, 100)});
  // One path lies in a folder that doesn't exist, the other is empty. The check after the loop
  // also shows that no folder was made on the way.
  for (const std::string& name : {dir.file("no/such/folder/x.mid"), std::string()}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(writeMidiFile(name.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error! Can't open MID file for output\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// ---- an independent reader ----------------------------------------------

// A python with mido, or empty.
std::string mido_Python() {
  // Takes the first interpreter that can import mido; the one found through PATH may lack it while
  // the system one has it.
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(python) + " -c \"import mido\" >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

// The exit status is dropped and a failed popen gives an empty string, so a caller sees an error
// only in the text. The command must send stderr to stdout itself.
std::string run_Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

TEST_F(MidiFileWriter, AnIndependentReaderReadsTheFile) {
  const std::string python = mido_Python();
  if (python.empty()) GTEST_SKIP() << "python3 with mido is not installed";
  midiState.tempoBpm = 120;
  midiState.programTable[9] = 0;
  // The event at time 2 falls within tick 0, so it shares the first note's tick. The bend value
  // 128 becomes a high byte of 64, which is 64 * 128 = 8192, the centre, and mido shows that as 0.
  write({event(0, 0, 60, 100), event(2, 0, 0, 7, 200), event(32768, 0, 60, 0), event(kBeat, 9, 36, 90), event(kBeat + 8192, 9, 36, 0),
         event(2 * kBeat, 0, 0, 0, 128)});
  const std::string script = dir.file("read.py");
  // The script sums the deltas into running ticks and sorts the field names, so the text doesn't
  // depend on their order in the dictionary.
  ASSERT_TRUE(testsupport::write_File(script,
                                      "import sys, mido\n"
                                      "f = mido.MidiFile(sys.argv[1])\n"
                                      "print(f.type, len(f.tracks), f.ticks_per_beat)\n"
                                      "for i, t in enumerate(f.tracks):\n"
                                      "    now = 0\n"
                                      "    for m in t:\n"
                                      "        now += m.time\n"
                                      "        d = m.dict(); d.pop('time'); d.pop('type')\n"
                                      "        print(i, now, m.type, *[f'{k}={d[k]}' for k in sorted(d)])\n"));
  const std::string got = run_Output(python + " " + script + " " + path + " 2>&1");
  // Event deltas start after the leading events, which take 2 ticks each. Track 0 has only a
  // tempo, so its note off at tick 128 reads 130; track 1 also has a program event, so its note at
  // tick 256 reads 260.
  EXPECT_EQ(got,
            "1 2 256\n"
            "0 2 set_tempo tempo=500000\n"
            "0 2 note_on channel=0 note=60 velocity=100\n"
            "0 2 control_change channel=0 control=7 value=72\n"
            "0 130 note_off channel=0 note=60 velocity=0\n"
            "0 514 pitchwheel channel=0 pitch=0\n"
            "0 516 control_change channel=0 control=7 value=127\n"
            "0 518 control_change channel=0 control=10 value=64\n"
            "0 520 control_change channel=0 control=0 value=0\n"
            "0 520 end_of_track\n"
            "1 2 set_tempo tempo=500000\n"
            "1 4 program_change channel=9 program=0\n"
            "1 260 note_on channel=9 note=36 velocity=90\n"
            "1 292 note_off channel=9 note=36 velocity=0\n"
            "1 294 control_change channel=9 control=7 value=127\n"
            "1 296 control_change channel=9 control=10 value=64\n"
            "1 298 control_change channel=9 control=0 value=0\n"
            "1 298 end_of_track\n");
}

}  // namespace
