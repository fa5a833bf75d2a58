// Whole fires with real modules: a MidiCapture module writes the fire's
// events as a file, and a DumpMidi module makes the playback write its dump.
#include <filesystem>

#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "midi/midi_file_reader.h"
#include "midifile_bytes.h"
#include "midimodules/midimod_fixture.h"
#include "support/test_support.h"
#include "widgets/value_exchange.h"

using namespace tes;
using testsupport::event;

namespace {

// Creates modules in a workspace, sets their widgets, connects them and fires, then examines what
// the fire left behind. The fire fills the shared event list; a capture module turns that list
// into a file, and its monitor setting decides whether playback is posted as well. File names are
// relative, so each case first moves into its own temporary folder.
constexpr int TypePercussion = 22;
constexpr int TypeDumpMidi = 76;
constexpr int TypeMidiCapture = 78;
constexpr int TypeToMidiX4 = 89;

using testsupport::InFolder;

class MidiCaptureFire : public midimod::MidiWorkspaceTest {
 protected:
  testsupport::TempDir dir;

  // Percussion (drum note 36 on the first four steps) into ToMidiX4 on
  // channel 10.
  void make_DrumNetwork() {
    const int drums = create_Module(20, 200, TypePercussion, 1);
    const int sink = create_Module(300, 200, TypeToMidiX4, 1);
    // A failed ASSERT leaves only this helper, so the calling test goes on without a network.
    ASSERT_GE(drums, 0);
    ASSERT_GE(sink, 0);
    // The mask is written unsigned and cast, since 0xF0000000 does not fit a positive int32.
    apply_Values(drums, std::array<std::int32_t, 10>{1, static_cast<std::int32_t>(0xF0000000u), 12});
    // The channel setting counts from 1, so 10 appears in the messages as status 0x99.
    apply_Values(sink, std::array<std::int32_t, 10>{10, 2, 0, 50});
    ASSERT_EQ(connect_Port(drums, 0, sink, 0), 0);
  }

  int make_Capture(const std::string& name, int monitor) {
    const int slot = create_Module(20, 400, TypeMidiCapture, 1);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_GE(slot, 0);
    set_WidgetText(module(slot).wids[3], name);
    // The second value is the monitor: 1 turns it off, 0 leaves it on.
    apply_Values(slot, std::array<std::int32_t, 10>{0, monitor});
    return slot;
  }
};

TEST_F(MidiCaptureFire, CaptureWithTheMonitorOffWritesTheFileAndPlaysNothing) {
  const InFolder here(dir.path());
  make_DrumNetwork();
  // The spaces around the name must not become part of it, as the file is looked up below as
  // drums.mid.
  make_Capture("  drums.mid ", 1);
  FireNetwork();
  // The count is 2 with the monitor off and 1 with it on.
  EXPECT_EQ(fireState.captureCount, 2);
  EXPECT_EQ(firePosted, 0);

  const auto parts = midifile::chunks(midifile::read_Bytes(dir.file("drums.mid")));
  ASSERT_EQ(parts.size(), 2u);  // one track: channel 9
  // Format 1, one track and 0x0100, which is 256 ticks per beat.
  EXPECT_EQ(parts[0].body, (midifile::Bytes{0, 1, 0, 1, 1, 0}));
  EXPECT_TRUE(midifile::contains(parts[1].body, {0x99, 36, 127}));

  // The file reads back with the four drum notes and their note offs.
  const std::uint32_t before = eventListBytes;
  // Emptied so that the count below covers only what comes from the file.
  eventListBytes = 0;
  ASSERT_EQ(readMidiFile(kChanOutputAsIs, dir.file("drums.mid").c_str()), 0);
  int notes = 0;
  // Note offs are in the list with velocity 0 and so do not count.
  for (const MidiEvent& e : midimod::list_Events()) notes += e.note == 36 && e.velocity == 127;
  EXPECT_EQ(notes, 4);
  // The fire itself had listed eight events, an on and an off for each of the four steps.
  EXPECT_EQ(before, 8 * sizeof(MidiEvent));
}

TEST_F(MidiCaptureFire, CaptureWithTheMonitorOnStillPlays) {
  const InFolder here(dir.path());
  make_DrumNetwork();
  make_Capture("live.mid", 0);
  FireNetwork();
  EXPECT_EQ(fireState.captureCount, 1);
  EXPECT_EQ(firePosted, 1);
  EXPECT_TRUE(std::filesystem::exists(dir.file("live.mid")));
}

TEST_F(MidiCaptureFire, TheDumpOfAPlaybackNamesEachMessage) {
  const InFolder here(dir.path());
  std::vector<std::string> started;
  plat::set_StartObserver([&](const std::string& program, const std::vector<std::string>& args) {
    started.push_back(program + " " + (args.empty() ? "" : args[0]));
  });
  // With a fake clock the beat of waiting in this list costs no real time.
  plat::use_FakeClock(true, 1000);
  const int dump = create_Module(20, 200, TypeDumpMidi, 1);
  ASSERT_GE(dump, 0);
  apply_Values(dump, std::array<std::int32_t, 10>{1});
  // The dump is switched on by firing the module, not by setting the flag, so the module's own
  // path is tested.
  ASSERT_EQ(FireModule(dump), 0);
  ASSERT_EQ(midiState.dumpEnabled, 1);

  const std::vector<MidiEvent> events{event(0, 0, 60, 100), event(0, 0, 62, 100), event(0, 0, 64, 100), event(0, 0, 60, 0),
                                      event(65536, 2, 0, 7, 200)};
  std::copy(events.begin(), events.end(), eventList);
  eventListBytes = static_cast<std::uint32_t>(events.size() * sizeof(MidiEvent));
  playEventList(eventList);
  plat::use_FakeClock(false);
  // The observer and the clock outlive the test unless put back, and the observer refers to the
  // local vector.
  plat::set_StartObserver(nullptr);

  const std::string text = testsupport::read_File(dir.file("mididump.txt"));
  // The controller value 200 is halved to 100, or 0x64, and the last field 65536 is beat 1.
  EXPECT_EQ(text,
            "MIDI DUMP...\n"
            "[0001] Chan[01] Note On      3c/64 90 3c 64 00 [00000000]\n"
            "[0002] Chan[01] Note On      3e/64 90 3e 64 00 [00000000]\n"
            "[0003] Chan[01] Note On      40/64 90 40 64 00 [00000000]\n"
            "[0004] Chan[01] Note Off     3c/00 90 3c 00 00 [00000000]\n"
            "[0005] Chan[03] Controller#178 007 100 000   07/64 b2 07 64 00 [00065536]\n");
  EXPECT_EQ(started, std::vector<std::string>{"teshelp mididump.txt"});
}

}  // namespace
