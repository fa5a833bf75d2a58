// The MIDI file reader: the writer's own files, files made by other
// programs, running status, skipped messages, damaged files and tracks too
// long for one buffer.
#include <algorithm>
#include <filesystem>

#include "core/module_lifecycle.h"
#include "midi/midi_file_reader.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_modules.h"
#include "midifile_bytes.h"
#include "midimodules/midimod_fixture.h"
#include "platform/memory.h"
#include "widgets/value_exchange.h"

using namespace tes;
using midifile::Bytes;
using testsupport::event;
using midimod::msg;
using midimod::sent;

namespace {

using Messages = std::vector<std::uint32_t>;
using Events = std::vector<MidiEvent>;

// The list time of a file tick.
std::uint32_t at(std::uint32_t ticks, std::uint32_t division) {
  // Whole beats go into the upper 16 bits and the rest of the beat into the lower 16. Scaling by
  // 65535 keeps the fraction from carrying into the beat. With 384 ticks at 256 per beat this
  // gives 65536 + 32767.
  return ((ticks / division) << 16) | static_cast<std::uint32_t>((ticks % division) * 65535.0 / division);
}

Events on_Channel(const Events& events, int channel) {
  Events out;
  std::copy_if(events.begin(), events.end(), std::back_inserter(out),
               [&](const MidiEvent& e) { return e.channel == channel; });
  return out;
}

bool told(std::string_view part) {
  return std::any_of(midimod::shown.begin(), midimod::shown.end(),
                     [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

class MidiFileReader : public midimod::MidiModuleTest {
 protected:
  testsupport::TempDir dir;
  // Its initializer uses dir, so it has to be declared after it.
  std::string path = dir.file("in.mid");

  // Reads a file made of the given bytes; returns what readMidiFile returns.
  int read(const Bytes& bytes, int chanOutput = kChanOutputAsIs) {
    EXPECT_TRUE(midifile::write_Bytes(path, bytes));
    return readMidiFile(chanOutput, path.c_str());
  }
  // One track at `division` ticks per beat.
  Events read_Track(const Bytes& body, int division = 96) {
    // The list is not emptied here, so what is returned includes anything already in it.
    EXPECT_EQ(read(midifile::cat({midifile::header(0, 1, division), midifile::track(body)})), 0);
    return midimod::list_Events();
  }
};

TEST_F(MidiFileReader, ReadsBackTheWritersOwnFile) {
  // The tempo and the program are written into the file as well, which is what moves the events by
  // a few ticks below.
  midiState.tempoBpm = 90;
  midiState.programTable[3] = 7;
  const Events written{event(0, 0, 60, 100),      event(16384, 0, 0, 7, 200), event(32768, 0, 60, 0),
                       event(40000, 0, 0, 0, 128), event(65536, 3, 64, 90),   event(65536 + 16384, 3, 64, 0)};
  std::copy(written.begin(), written.end(), eventList);
  eventListBytes = static_cast<std::uint32_t>(written.size() * sizeof(MidiEvent));
  // Marks the two channels that the events use.
  midiState.channelUsed[0] = midiState.channelUsed[3] = 1;
  ASSERT_EQ(writeMidiFile(path.c_str()), 0);

  // A new fire: empty list, no channels, no programs.
  eventListBytes = 0;
  midiState.channelUsed.fill(0);
  resetProgramTable();
  // From here on the record holds only what the reader sends.
  plat::midi_ClearRecord();
  ASSERT_EQ(readMidiFile(kChanOutputAsIs, path.c_str()), 0);
  // A quarter beat, 16384, is tick 64, and the 2 extra ticks make 66. The bend at 40000 falls on
  // tick 158, which is why the closing controllers come at 160 and 162 although the bend itself is
  // gone.
  const Events events = midimod::list_Events();
  // Two ticks later on channel 0 (tempo only), four on channel 3 (tempo and
  // program); the bend, the tempo and the closing controller 0 are skipped;
  // the controller value went into the file as 200 AND 127.
  EXPECT_EVENTS(on_Channel(events, 0), (Events{event(at(2, 256), 0, 60, 100), event(at(66, 256), 0, 0, 7, 72),
                                               event(at(130, 256), 0, 60, 0), event(at(160, 256), 0, 0, 7, 127),
                                               event(at(162, 256), 0, 0, 10, 64)}));
  // Beat 1 is tick 256 and four more make 260; the note off a quarter beat later is at 324.
  EXPECT_EVENTS(on_Channel(events, 3), (Events{event(at(260, 256), 3, 64, 90), event(at(324, 256), 3, 64, 0),
                                               event(at(326, 256), 3, 0, 7, 127), event(at(328, 256), 3, 0, 10, 64)}));
  // Program changes go straight to the output while the file is read, and notes only into the
  // list.
  EXPECT_EQ(sent(), (Messages{msg(0xC3, 7)}));
  // The table was reset before the read, so the 7 comes from the file.
  EXPECT_EQ(midiState.programTable[3], 7);
  EXPECT_EQ(midiState.channelUsed, (std::array<std::int16_t, 16>{1, 0, 0, 1}));
  EXPECT_EQ(playPending, 1);
  // The tracks lie one after the other in the file, yet the list has to be in time order across
  // channels, because playback walks it from front to back.
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                             [](const MidiEvent& a, const MidiEvent& b) { return event_Time(a) < event_Time(b); }));
}

TEST_F(MidiFileReader, TimesFromTicksAtTheFilesDivision) {
  // 384 ticks at 256 per beat: beat 1 and trunc(128 x 65535 / 256).
  const Events events = read_Track(midifile::cat({{0x83, 0x00, 0x90, 0x3C, 0x40}, midifile::end_OfTrack()}), 256);
  // The delta time 83 00 is a variable-length number: 3 * 128 + 0 is 384.
  EXPECT_EVENTS(events, (Events{event(65536 + 32767, 0, 60, 64)}));
}

TEST_F(MidiFileReader, RunningStatusRepeatsTheMessage) {
  // Each message starts with a delta time, even where its status byte is left out. The only delta
  // that is not 0 is the 0x10 in the second row, so everything after it sits at tick 16. How many
  // data bytes follow depends on the remembered status: one for program changes and channel
  // pressure, two for the rest. A wrong count would shift all later messages.
  const Events events = read_Track(midifile::cat({
      {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x50},  // two notes under one status keep their velocities
      {0x10, 0x3C, 0x00},                          // velocity 0: a note off
      {0x00, 0x81, 0x3E, 0x40, 0x00, 0x40, 0x40},  // note offs: release velocities dropped
      {0x00, 0xB2, 0x07, 0x64, 0x00, 0x0A, 0x20},  // two controller changes
      {0x00, 0xC1, 0x05, 0x00, 0x07},              // two program changes, one data byte each
      {0x00, 0xD0, 0x10, 0x00, 0x20},              // channel pressure, one data byte each
      {0x00, 0xE0, 0x00, 0x40, 0x00, 0x10, 0x50},  // pitch bends: skipped
      {0x00, 0xA0, 0x3C, 0x10, 0x00, 0x3D, 0x10},  // key pressure: skipped
      {0x00, 0x93, 0x48, 0x30},                    //
      midifile::end_OfTrack(),
  }));
  // The note offs come out with velocity 0 whatever release velocity they had. The last note is
  // the proof that the reader was still in step after the skipped messages.
  EXPECT_EVENTS(events, (Events{event(0, 0, 60, 64), event(0, 0, 62, 80), event(at(16, 96), 0, 60, 0),
                                event(at(16, 96), 1, 62, 0), event(at(16, 96), 1, 64, 0), event(at(16, 96), 2, 0, 7, 100),
                                event(at(16, 96), 2, 0, 10, 32), event(at(16, 96), 3, 72, 48)}));
  // Both program changes are sent in file order, and neither takes a place in the list.
  EXPECT_EQ(sent(), (Messages{msg(0xC1, 5), msg(0xC1, 7)}));
  // The note off status does not mark its channel; under running status it does.
  EXPECT_EQ(midiState.channelUsed, (std::array<std::int16_t, 16>{1, 1, 1, 1}));
}

TEST_F(MidiFileReader, ANoteOffStatusAloneLeavesItsChannelUnmarked) {
  read_Track(midifile::cat({{0x00, 0x85, 0x3C, 0x40}, midifile::end_OfTrack()}));
  EXPECT_EQ(midiState.channelUsed[5], 0);
  // The note off itself is still listed; only the channel mark is missing.
  EXPECT_EQ(midimod::list_Events().size(), 1u);
}

TEST_F(MidiFileReader, SystemAndMetaEventsAreSkippedByTheirLengths) {
  // System exclusive, escape and meta events carry a length that must be obeyed, while song
  // position has two fixed data bytes and the clock none. The 0x90 bytes inside the first two rows
  // would turn into notes if a length were ignored.
  const Events events = read_Track(midifile::cat({
      {0x00, 0xF0, 0x04, 0x7E, 0x90, 0x3C, 0xF7},  // system exclusive holding note-like bytes
      {0x00, 0xF7, 0x02, 0x90, 0x3D},              // an escape
      {0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c'},     // text
      {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},  // tempo
      {0x00, 0xF2, 0x10, 0x20, 0x00, 0xF8},        // song position, clock
      {0x00, 0x90, 0x3C, 0x40},                    //
      {0x00, 0xFF, 0x06, 0x00},                    // an empty marker
      {0x00, 0x3E, 0x41},                          // running status across the marker
      {0x00, 0x90, 0x00, 0x40},                    // key 0 would read as a controller change
      {0x00, 0xB0, 0x00, 0x05},                    // bank select would read as a pitch bend
      midifile::end_OfTrack(),
      {0x00, 0x90, 0x3F, 0x40},                    // after the end of the track: not read
  }));
  // In the list, note 0 is what marks controllers and bends, so a real key 0 or controller 0
  // cannot be stored and is dropped.
  EXPECT_EVENTS(events, (Events{event(0, 0, 60, 64), event(0, 0, 62, 65)}));
  // Skipped messages are not damage, so the piece is still marked for playing.
  EXPECT_EQ(playPending, 1);
}

TEST_F(MidiFileReader, AStrayDataByteWithoutRunningStatusIsSkipped) {
  // The first delta time is followed by 3C with no status to apply it to. Skipping just that one
  // byte lets the next 00 be read as a delta time and 90 3C 40 as the note.
  const Events events = read_Track(midifile::cat({{0x00, 0x3C, 0x00, 0x90, 0x3C, 0x40}, midifile::end_OfTrack()}));
  EXPECT_EVENTS(events, (Events{event(0, 0, 60, 64)}));
}

TEST_F(MidiFileReader, ChanOutputPutsEverythingOnOneChannel) {
  // A channel setting counts from 1, so 3 means channel index 2. The marks and the program changes
  // must move along with the notes.
  ASSERT_EQ(readMidiFile(3, midifile::fixture("running_status.mid").c_str()), 0);
  const Events events = midimod::list_Events();
  // The same twelve events as when the file is read on its own channels, so nothing is lost in the
  // move.
  ASSERT_EQ(events.size(), 12u);
  for (const MidiEvent& e : events) EXPECT_EQ(e.channel, 2);
  EXPECT_EQ(midiState.channelUsed, (std::array<std::int16_t, 16>{0, 0, 1}));
  // Program 5 belonged to channel 0 and program 0 to channel 9; both now go to channel 2, one
  // after the other.
  EXPECT_EQ(sent(), (Messages{msg(0xC2, 5), msg(0xC2, 0)}));
}

// Files made by other programs (see fixtures/README).
TEST_F(MidiFileReader, ReadsAFileWrittenWithRunningStatusByCsvmidi) {
  ASSERT_EQ(readMidiFile(kChanOutputAsIs, midifile::fixture("running_status.mid").c_str()), 0);
  EXPECT_EVENTS(midimod::list_Events(),
                (Events{event(0, 0, 0, 7, 100), event(0, 0, 0, 10, 30), event(0, 0, 60, 90), event(0, 9, 36, 120),
                        event(0, 9, 42, 70), event(16383, 9, 36, 0), event(16383, 9, 42, 0), event(32767, 0, 60, 0),
                        event(32767, 0, 64, 80), event(65536, 0, 64, 0), event(65536 + 32767, 0, 67, 100),
                        event(131072, 0, 67, 0)}));
  // Both programs come out before any playback. Of the two, the program of channel 9 is 0, a valid
  // number and not a missing one.
  EXPECT_EQ(sent(), (Messages{msg(0xC0, 5), msg(0xC9, 0)}));
  EXPECT_EQ(midiState.channelUsed, (std::array<std::int16_t, 16>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(playPending, 1);
}

TEST_F(MidiFileReader, ReadsAFormat0FileFromAbc2midi) {
  // At 480 ticks per beat each note after the first starts one tick after the previous one ends,
  // such as off at 480 and on at 481. Rounding must keep these two apart and in order.
  ASSERT_EQ(readMidiFile(kChanOutputAsIs, midifile::fixture("scale.mid").c_str()), 0);
  EXPECT_EVENTS(midimod::list_Events(),
                (Events{event(at(1, 480), 0, 60, 105), event(at(480, 480), 0, 60, 0), event(at(481, 480), 0, 62, 80),
                        event(at(960, 480), 0, 62, 0), event(at(961, 480), 0, 64, 95), event(at(1440, 480), 0, 64, 0),
                        event(at(1441, 480), 0, 65, 80), event(at(1920, 480), 0, 65, 0), event(at(1921, 480), 0, 67, 105),
                        event(at(3840, 480), 0, 67, 0)}));
  // Checks the helper itself against a fixed number: 65535 / 480 is 136.5, cut to 136. Otherwise
  // the helper and the reader could share a mistake.
  EXPECT_EQ(at(1, 480), 136u);
  EXPECT_EQ(playPending, 1);
}

TEST_F(MidiFileReader, ReadsATwoVoiceFileFromAbc2midi) {
  ASSERT_EQ(readMidiFile(kChanOutputAsIs, midifile::fixture("two_voices.mid").c_str()), 0);
  const Events events = midimod::list_Events();
  // Leaves out velocity 0, which is how note offs are listed.
  const auto notes_On = [&](int channel) {
    std::vector<int> notes;
    for (const MidiEvent& e : on_Channel(events, channel))
      if (e.velocity != 0) notes.push_back(e.note);
    return notes;
  };
  EXPECT_EQ(notes_On(0), (std::vector<int>{79, 81, 83, 79, 86, 86}));
  EXPECT_EQ(notes_On(2), (std::vector<int>{55, 50, 55}));
  // Six notes and three notes, each with an on and an off.
  EXPECT_EQ(events.size(), 18u);
  EXPECT_EQ(event_Time(events.back()), at(1920, 480));
  EXPECT_EQ(sent(), (Messages{msg(0xC0, 40), msg(0xC2, 42)}));
}

TEST_F(MidiFileReader, DamagedFiles) {
  // A sound track with one note. Placed ahead of the damage, it shows that what was read before
  // stays in the list.
  const Bytes note = midifile::track(midifile::cat({{0x00, 0x90, 0x3C, 0x40}, midifile::end_OfTrack()}));
  // A bad header is reported on standard output and nothing is read. Damage further on is reported
  // in an error box, with the tracks counted from 0, and the events found so far are kept. A file
  // that merely ends early, with fewer tracks than the header promises, is not reported at all.
  struct Case {
    const char* what;
    Bytes file;
    std::size_t eventsKept;
    const char* box;     // error box shown, or ""
    const char* stdOut;  // diagnostic line, or ""
  };
  // In the cut cases the length field says 256 while two bytes follow. The message cut inside its
  // track has status 0x91 and a key but no velocity, so only the note before it counts. Division 0
  // has to be refused, because ticks are divided by it.
  const Case cases[] = {
      {"wrong header tag", midifile::cat({Bytes{'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, note}), 0, "",
       "Error! Not a .MID file\n"},
      {"short header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, 0, "", "Error! Not a .MID file\n"},
      {"empty file", Bytes{}, 0, "", "Error! Not a .MID file\n"},
      {"SMPTE division", midifile::cat({midifile::header(0, 1, 0xE728), note}), 0, "",
       "Error! .MID file timed in SMPTE frames: not read\n"},
      {"division 0", midifile::cat({midifile::header(0, 1, 0), note}), 0, "",
       "Error! .MID file with 0 ticks per beat: not read\n"},
      {"chunk of another kind past the file end",
       midifile::cat({midifile::header(1, 2, 96), note, Bytes{'M', 'T', 'r', 'x', 0, 0, 1, 0, 1, 2}}), 1,
       "Bad .MID file track 1", ""},
      {"missing tracks", midifile::cat({midifile::header(1, 3, 96), note}), 1, "", ""},
      {"track cut by the file end", midifile::cat({midifile::header(1, 2, 96), note, Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0x90}}),
       1, "Bad .MID file track 1", ""},
      {"track header cut", midifile::cat({midifile::header(1, 2, 96), note, Bytes{'M', 'T', 'r'}}), 1,
       "Bad .MID file track 1", ""},
      {"message cut inside the track",
       midifile::cat({midifile::header(0, 1, 96), midifile::track({0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x3C})}), 1,
       "Bad .MID file track 0", ""},
      {"meta length past the track",
       midifile::cat({midifile::header(0, 1, 96), midifile::track({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x7F})}),
       1, "Bad .MID file track 0", ""},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list and a cleared playPending, or the counts would add up
    // from case to case.
    testsupport::reset_FireAndPlay();
    plat::clear_ShownDialogs();
    testing::internal::CaptureStdout();
    // Damage still returns 0; -1 is kept for a file that cannot be opened.
    EXPECT_EQ(read(c.file), 0) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdOut) << c.what;
    EXPECT_EQ(midimod::list_Events().size(), c.eventsKept) << c.what;
    // Even where events were kept, a damaged file is not marked for playing.
    EXPECT_EQ(playPending, 0) << c.what;
    const auto& boxes = plat::shown_Dialogs();
    if (*c.box) {
      // Stops here when the box is missing, since the next line takes the first one.
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes[0].text, c.box) << c.what;
    } else {
      EXPECT_TRUE(boxes.empty()) << c.what;
    }
  }
}

TEST_F(MidiFileReader, ChunksOfOtherKindsAreSkipped) {
  const Bytes note = midifile::track(midifile::cat({{0x00, 0x90, 0x3C, 0x40}, midifile::end_OfTrack()}));
  const Bytes alien{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2};
  // The header promises two tracks. The foreign chunk between them must not be counted as one, or
  // the second note would never be read.
  EXPECT_EQ(read(midifile::cat({midifile::header(1, 2, 96), note, alien, note})), 0);
  EXPECT_EQ(midimod::list_Events().size(), 2u);
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(MidiFileReader, AFileThatCannotBeOpened) {
  // A folder is tried too, because on some systems opening one for reading succeeds and the
  // failure shows only later.
  for (const std::string& name : {dir.file("absent.mid"), dir.path()}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(readMidiFile(kChanOutputAsIs, name.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error! Can't open .MID file\n");
  }
  EXPECT_EQ(playPending, 0);
}

TEST_F(MidiFileReader, NoMemoryForTheTrackEndsTheRead) {
  ASSERT_TRUE(midifile::write_Bytes(path, midifile::read_Bytes(midifile::fixture("scale.mid"))));
  // Makes the next request for memory fail, which is the one for the track.
  plat::mem_FailNext(1);
  // The result is 0 as for a damaged file, so a caller learns of the failure from the box and from
  // playPending.
  EXPECT_EQ(readMidiFile(kChanOutputAsIs, path.c_str()), 0);
  // Takes the failure back, so it cannot hit a later allocation.
  plat::mem_FailNext(0);
  ASSERT_EQ(plat::shown_Dialogs().size(), 1u);
  EXPECT_EQ(plat::shown_Dialogs()[0].text, "No memory for .MID file track 0");
  EXPECT_EQ(eventListBytes, 0u);
  EXPECT_EQ(playPending, 0);
}

TEST_F(MidiFileReader, ATrackLongerThanTheBuffersKeepsTheEarliestEvents) {
  // 40000 notes under running status: about 240 KB of track, 80000 events.
  Bytes body{0x00, 0x90, 0x3C, 0x40};
  // Each round switches note 60 off and note 62 on, 16 ticks apart, without repeating the status
  // byte.
  for (int k = 0; k < 40000; ++k) body.insert(body.end(), {0x10, 0x3C, 0x00, 0x10, 0x3E, 0x40});
  body.insert(body.end(), {0x10, 0x3E, 0x00});
  const Events events = read_Track(midifile::cat({body, midifile::end_OfTrack()}));
  // The list stops at its capacity instead of writing past the end.
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kMaxEvents));
  EXPECT_EQ(event_Time(events[0]), 0u);
  EXPECT_EQ(event_Time(events[1]), at(16, 96));
  // Event k lies at tick 16 * k, so the last one kept shows that the list holds the first
  // kMaxEvents without a gap.
  EXPECT_EQ(event_Time(events.back()), at(16u * (kMaxEvents - 1), 96));
  EXPECT_TRUE(told("event list full"));
  // A full list is not treated as damage: the user is told, and what fits is still played.
  EXPECT_EQ(playPending, 1);
}

TEST_F(MidiFileReader, EventsPastTheLastBeatAreLeftOut) {
  // The delta time 83 FF FF 7F is 8388607 ticks. At one tick per beat that is beat 8388607, which
  // does not fit the 16 bits the list has for beats, so the note off is dropped instead of
  // wrapping round to an early time.
  const Events events = read_Track(
      midifile::cat({{0x00, 0x90, 0x3C, 0x40, 0x83, 0xFF, 0xFF, 0x7F, 0x3C, 0x00}, midifile::end_OfTrack()}), 1);
  EXPECT_EVENTS(events, (Events{event(0, 0, 60, 64)}));
  EXPECT_TRUE(told("past beat 65535"));
}

class FromMIDFileModule : public midimod::MidiWorkspaceTest {};

TEST_F(FromMIDFileModule, ReadsTheNamedFileOnTheChosenChannel) {
  const auto previous = std::filesystem::current_path();
  // The module is given a bare file name, which is looked up in the current folder.
  std::filesystem::current_path(std::filesystem::path(midifile::fixture("scale.mid")).parent_path());
  const int slot = create_Module(20, 200, 10, 1);
  ASSERT_GE(slot, 0);
  // The leading spaces must be ignored for the file to be found.
  set_WidgetText(module(slot).wids[3], "   scale.mid");
  const std::array<std::int32_t, 10> values{0, 0, 0, 4};  // Chan Output "4"
  apply_Values(slot, values);
  close_MidiOutput();  // the reader does not need the output
  const int fired = FireModule(slot);
  // Put back before the ASSERT, so that a failed fire does not leave later tests in the wrong
  // folder.
  std::filesystem::current_path(previous);
  ASSERT_EQ(fired, 0);
  const Events events = midimod::list_Events();
  ASSERT_EQ(events.size(), 10u);
  // The setting counts channels from 1 and the list from 0, so 4 becomes 3.
  EXPECT_EQ(events[0].channel, 3);
  EXPECT_EQ(playPending, 1);
}

}  // namespace
