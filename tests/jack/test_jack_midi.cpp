// MIDI through a real JACK server (the dummy back end): what the output
// sends arrives at a JACK client of the test, complete and in order. Timing
// is measured by the benchmark, never asserted here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "jack/jack_server.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "platform/midi_device.h"
#include "platform/midi_jack_monitor.h"
#include "platform/system.h"
#include "support/midi_event.h"
#include "support/test_support.h"

namespace {

// Sends MIDI through the program's output into a JACK server started for each fixture test and
// compares what a monitor client recorded with what was sent. The server and the monitor come
// first, since an output can connect only to an input that exists. A test then writes tessar.ini,
// opens an output and, where arrivals matter, sends probes until one gets through; messages sent
// earlier could be lost. Time limits are there to end a wait, not to judge speed. The last test
// stands outside the fixture because it needs JACK without a server.
constexpr int kArrivalTimeoutMs = 10000;

// Packs a message with the status in the lowest byte: msg(0x90, 60, 100) is 0x643C90. Shorter
// messages leave the unused bytes 0, and the monitor's values are compared in the same form.
std::uint32_t msg(int status, int d1 = 0, int d2 = 0) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
         (static_cast<std::uint32_t>(d2) << 16);
}

constexpr std::uint32_t kProbe = 0xFE;  // active sensing: no test sends it

// What arrived after the probes that showed the connection working.
std::vector<std::uint32_t> arrived() {
  // Skips the whole run of leading probes, as several may be under way before the first one is
  // seen. Once another message is stored, a further 0xFE would be kept and spoil the comparison.
  std::vector<std::uint32_t> out;
  for (const plat::MidiArrival& a : plat::jackMonitor_Arrivals())
    if (!(out.empty() && a.message == kProbe)) out.push_back(a.message);
  return out;
}

// A new connection carries messages only from a later cycle on: probes go
// out until one arrives.
bool wait_UntilConnected() {
  // 10000 / 50 gives 200 rounds of at most 50 ms each, about ten seconds in all.
  for (int tries = 0; tries < kArrivalTimeoutMs / 50; ++tries) {
    plat::midi_SendShort(kProbe);
    if (plat::jackMonitor_WaitFor(1, 50)) return true;
  }
  return false;
}

bool wait_ForArrivals(std::size_t count) {
  // Probes do not count, as arrived() leaves them out. It returns as soon as there are enough
  // messages, so extra ones show up only when the caller compares the whole list.
  for (int waited = 0; arrived().size() < count; waited += 5) {
    if (waited > kArrivalTimeoutMs) return false;
    plat::sleep_Ms(5);
  }
  return true;
}

// Global because the observer is a plain function; it is cleared before use, so old messages do
// not count.
std::vector<std::string> shown;
void observe(std::string_view, std::string_view text) { shown.emplace_back(text); }

class JackMidi : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves server_ empty, and TearDown still runs, which the reset of an empty
    // pointer allows.
    if (!jacktest::jackd_Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
    server_ = std::make_unique<jacktest::JackServer>();
    // Holds the server's name, which differs from run to run, so a search for part of it finds
    // this monitor.
    monitorName_ = "listener-" + server_->name();
    ASSERT_TRUE(server_->start_Monitor(monitorName_)) << "the JACK server " << server_->name() << " did not start";
    shown.clear();
    tes::set_MessageObserver(observe);
  }
  void TearDown() override {
    // The output closes while its server still runs; resetting server_ then closes the monitor and
    // stops jackd.
    tes::close_MidiOutput();
    tes::set_MessageObserver(nullptr);
    server_.reset();
  }
  void settings(const std::string& midiSection) {
    // Call it before opening an output, which goes by the settings it finds then. A failed ASSERT
    // ends this helper, not the test.
    ASSERT_TRUE(testsupport::write_File(dir_.file("tessar.ini"), "[MIDI]\n" + midiSection));
  }
  // Opens the virtual port and connects it to the monitor.
  void open_Virtual() {
    settings("PortApi=jack\n");
    ASSERT_TRUE(tes::open_MidiOutputAs("virtual")) << plat::midi_LastError();
    ASSERT_EQ(plat::midi_DeviceName(), "virtual JACK port Tessarand:Tessarand");
    // A virtual port is not connected to anything by itself; the monitor makes the link.
    ASSERT_TRUE(plat::jackMonitor_Connect("Tessarand:Tessarand"));
    ASSERT_TRUE(wait_UntilConnected());
  }
  // A message that arrives last marks that everything before it was written.
  void send_MarkerAndWait(std::int64_t deadlineNs) {
    // The deadline must not lie before those of the messages it is to follow.
    plat::midi_SendAt(kMarker, deadlineNs);
    const auto has_Marker = [] {
      const auto got = arrived();
      return std::find(got.begin(), got.end(), kMarker) != got.end();
    };
    for (int waited = 0; !has_Marker() && waited < kArrivalTimeoutMs; waited += 10) plat::sleep_Ms(10);
    // Looks once more, so a marker that came during the last sleep still counts.
    ASSERT_TRUE(has_Marker()) << "the marker never arrived";
  }

  static constexpr std::uint32_t kMarker = 0x007F7F9F;  // note on, channel 16, note 127
  // Declared before settingsIn_, whose initializer uses its path.
  testsupport::TempDir dir_;
  testsupport::SettingsIn settingsIn_{dir_.path()};
  std::unique_ptr<jacktest::JackServer> server_;
  std::string monitorName_;
};

TEST_F(JackMidi, TimedAndLiveMessagesArriveInOrderOnTheirChannels) {
  open_Virtual();
  const std::vector<std::uint32_t> timed = {
      msg(0xC2, 5),     msg(0x90, 60, 100), msg(0x93, 64, 90), msg(0xB5, 7, 100), msg(0xE1, 0, 64),
      msg(0x90, 60, 0), msg(0x93, 64, 0),   msg(0xAF, 70, 3),  msg(0xDE, 9),      msg(0x8F, 127, 64)};
  // Deadlines start one lead ahead of now, so the output gets the notice it asks for.
  const std::int64_t start = plat::clock_Ns() + plat::midi_LeadNs();
  std::int64_t deadline = start;
  // The deadlines fall 1, 2, 2, 3, 4, 4, 5, 6, 6 and 7 ms after the start, so three pairs share
  // one.
  for (std::size_t k = 0; k < timed.size(); ++k) {
    // Some share a deadline: they keep the order they were handed over in.
    if (k % 3 != 2) deadline += 1'000'000;
    plat::midi_SendAt(timed[k], deadline);
  }
  // Without this wait the live note could overtake timed messages that are not yet due.
  ASSERT_TRUE(wait_ForArrivals(timed.size()));
  // A live message comes after what was due before it.
  tes::noteOn(9, 36, 120);
  ASSERT_TRUE(wait_ForArrivals(timed.size() + 1));
  std::vector<std::uint32_t> expected = timed;
  expected.push_back(msg(0x99, 36, 120));
  EXPECT_EQ(arrived(), expected);
  // Frames never go backwards.
  const auto arrivals = plat::jackMonitor_Arrivals();
  // Runs over the raw list, probes included. Equal frames are allowed, since several messages can
  // fall on one.
  for (std::size_t k = 1; k < arrivals.size(); ++k) EXPECT_LE(arrivals[k - 1].frame, arrivals[k].frame) << k;
}

TEST_F(JackMidi, SystemRealtimeBytesArriveInOrderBetweenNotes) {
  open_Virtual();
  std::vector<std::uint32_t> sequence = {msg(0xFA)};
  for (int beat = 0; beat < 2; ++beat) {
    // MIDI clock runs at 24 ticks a beat. The note starts just before tick 0 and ends, with
    // velocity 0, just after tick 12. With start and stop that makes 1 + 2 * 26 + 1 = 54 messages.
    for (int tick = 0; tick < 24; ++tick) {
      if (tick == 0) sequence.push_back(msg(0x90, 60 + beat, 100));
      sequence.push_back(msg(0xF8));
      if (tick == 12) sequence.push_back(msg(0x90, 60 + beat, 0));
    }
  }
  sequence.push_back(msg(0xFC));
  const std::int64_t start = plat::clock_Ns() + plat::midi_LeadNs();
  for (std::size_t k = 0; k < sequence.size(); ++k)
    plat::midi_SendAt(sequence[k], start + static_cast<std::int64_t>(k) * 500'000);
  ASSERT_TRUE(wait_ForArrivals(sequence.size()));
  EXPECT_EQ(arrived(), sequence);
}

TEST_F(JackMidi, DroppedMessagesNeverArriveAndAllNotesOffDoes) {
  open_Virtual();
  // 150 ms beyond the lead, so the notes are still pending when they are dropped.
  const std::int64_t later = plat::clock_Ns() + plat::midi_LeadNs() + 150'000'000;
  // Notes 60 to 71 fall due 60 to 71 ms after later, well before the marker at 200 ms.
  for (int note = 60; note < 72; ++note) plat::midi_SendAt(msg(0x90, note, 100), later + note * 1'000'000);
  // A stop: what was handed over goes, then all notes off at once.
  plat::midi_DropPending();
  tes::allNotesOffAllChannels();
  // The marker is due after every dropped note: once it is there, they would
  // have been there too.
  send_MarkerAndWait(later + 200'000'000);
  std::vector<std::uint32_t> expected;
  // A note off for each of the 73 notes from 24 to 96 on 16 channels, channel by channel: 1168
  // messages, and the marker makes 1169. Note 127 lies outside that range, so the marker cannot be
  // mistaken for one of them.
  for (int channel = 0; channel < 16; ++channel)
    for (int note = 24; note <= 96; ++note) expected.push_back(msg(0x80 | channel, note, 0));
  expected.push_back(kMarker);
  const auto got = arrived();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
}

TEST_F(JackMidi, AnEventListPlaysThroughThePortWithControllersResetAtTheEnd) {
  open_Virtual();
  // A full-size block; the events beyond the list stay zero, and eventListBytes tells how much is
  // in use.
  std::vector<tes::MidiEvent> block(tes::kMaxEvents);
  using testsupport::event;
  const std::vector<tes::MidiEvent> list = {event(0, 0, 60, 100),        event(0, 5, 67, 80),
                                            event(4096, 2, 0, 7, 200),   event(8192, 0, 60, 0),
                                            event(8192, 5, 67, 0),       event(12288, 3, 0, 0, 255)};
  std::copy(list.begin(), list.end(), block.begin());
  tes::eventList = block.data();
  tes::eventListBytes = static_cast<std::uint32_t>(list.size() * sizeof(tes::MidiEvent));
  tes::setTempo(240);
  tes::playEventList(tes::eventList);
  // Controller and bend values arrive scaled to MIDI's 7-bit bytes: 200 becomes 100, and 255
  // becomes 127 with 64 in the low byte, since 127 * 128 + 64 = 255 * 64.
  const std::vector<std::uint32_t> notes = {msg(0x90, 60, 100), msg(0x95, 67, 80), msg(0xB2, 7, 100),
                                            msg(0x90, 60, 0),   msg(0x95, 67, 0),  msg(0xE3, 64, 127)};
  // The 48 extra messages are the reset after the last event, from controller 121 on the first
  // channel to controller 10, pan, at its centre 64 on the sixteenth.
  ASSERT_TRUE(wait_ForArrivals(notes.size() + 48));
  const auto got = arrived();
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(got.size(), notes.size() + 48);
  EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.begin() + 6), notes);
  EXPECT_EQ(got[6], msg(0xB0, 121, 0));
  EXPECT_EQ(got.back(), msg(0xBF, 10, 64));
  // block ends with this test, so the global pointer must not outlive it.
  tes::eventList = nullptr;
  tes::eventListBytes = 0;
}

TEST_F(JackMidi, PortNameConnectsToTheFirstInputThatContainsIt) {
  settings("PortApi=jack\n");
  // Part of the monitor's name only.
  ASSERT_TRUE(tes::open_MidiOutputAs("port:" + server_->name())) << plat::midi_LastError();
  EXPECT_EQ(plat::midi_DeviceName(), "JACK port " + plat::jackMonitor_PortName());
  // Opening by name makes the connection itself, but the first messages may still be lost, so
  // probes are needed here too.
  ASSERT_TRUE(wait_UntilConnected());
  // The argument orders differ: programChange takes the program first, then the channel; noteOn
  // takes the channel first.
  tes::programChange(12, 4);
  tes::noteOn(4, 72, 64);
  ASSERT_TRUE(wait_ForArrivals(2));
  EXPECT_EQ(arrived(), (std::vector<std::uint32_t>{msg(0xC4, 12), msg(0x94, 72, 64)}));
}

TEST_F(JackMidi, ByDefaultJackInputsAreListedAndFoundByName) {
  // An empty section leaves PortApi at its default.
  settings("");
  const std::vector<std::string> outputs = plat::midi_ListOutputs();
  // The monitor's input is listed as an output, in the form Output= takes.
  EXPECT_NE(std::find(outputs.begin(), outputs.end(), "port:" + plat::jackMonitor_PortName()), outputs.end());
  EXPECT_NE(std::find(outputs.begin(), outputs.end(), "virtual"), outputs.end());
  EXPECT_EQ(outputs.back(), "offline");
  // Found by name whether the sequencer is there or not.
  ASSERT_TRUE(tes::open_MidiOutputAs("port:" + monitorName_ + ":in")) << plat::midi_LastError();
  ASSERT_TRUE(wait_UntilConnected());
  tes::noteOn(0, 48, 1);
  ASSERT_TRUE(wait_ForArrivals(1));
  EXPECT_EQ(arrived().front(), msg(0x90, 48, 1));
}

TEST_F(JackMidi, AMissingInputIsExplainedAndTheProgramGoesOnOffline) {
  settings("PortApi=jack\n");
  EXPECT_FALSE(tes::open_MidiOutputAs("port:nothing-is-called-this"));
  // Opening reports failure, yet the output counts as open: the offline device takes the place of
  // the missing port.
  EXPECT_TRUE(tes::midiState.midiOpen);
  EXPECT_EQ(plat::midi_DeviceName(), "offline");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Can't open MIDI output\n", 0), 0u);
  EXPECT_NE(shown[0].find("no JACK MIDI input whose name contains \"nothing-is-called-this\""), std::string::npos)
      << shown[0];
}

TEST_F(JackMidi, TheSynthesizerPlaysThroughTheRunningServer) {
  for (const char* driver : {"jack", "auto"}) {
    settings(std::string("AudioDriver=") + driver + "\n");
    // Skips the rest of the test, since the synthesizer has nothing to play without a sound font.
    if (plat::midi_SoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    ASSERT_TRUE(tes::open_MidiOutputAs("synth")) << driver << ": " << plat::midi_LastError();
    const std::string name = plat::midi_DeviceName();
    // auto prefers a desktop sound server, which this machine may have.
    if (std::string(driver) == "jack") {
      EXPECT_EQ(name.rfind("synth (jack, ", 0), 0u) << name;
    }
    EXPECT_GT(plat::midi_LeadNs(), 0);
    plat::midi_SendAt(msg(0x90, 60, 100), plat::clock_Ns() + plat::midi_LeadNs());
    // Checks that a drop and all notes off go through on a running synthesizer; the sound itself
    // is not looked at.
    plat::midi_DropPending();
    tes::allNotesOffAllChannels();
    // Closed inside the loop, so the next driver is opened afresh.
    tes::close_MidiOutput();
  }
}

}  // namespace

TEST(JackMidiWithoutServer, JackAudioIsRefusedWithTheReasonAndNoServerIsStarted) {
  testsupport::TempDir dir;
  testsupport::SettingsIn in(dir.path());
  ASSERT_TRUE(testsupport::write_File(dir.file("tessar.ini"), "[MIDI]\nAudioDriver=jack\nPortApi=jack\n"));
  ::setenv("JACK_DEFAULT_SERVER", ("tes-none-" + std::to_string(::getpid())).c_str(), 1);
  shown.clear();
  tes::set_MessageObserver(observe);
  for (const char* output : {"synth", "virtual"}) {
    // Cleared for each output, so that each must give exactly one message with the reason.
    shown.clear();
    EXPECT_FALSE(tes::open_MidiOutputAs(output)) << output;
    ASSERT_EQ(shown.size(), 1u) << output;
    EXPECT_NE(shown[0].find("no JACK server is running"), std::string::npos) << shown[0];
    EXPECT_EQ(plat::midi_DeviceName(), "offline");
  }
  const std::vector<std::string> outputs = plat::midi_ListOutputs();
  // With no server to hold it, the virtual port is not offered, while offline still ends the list.
  EXPECT_EQ(std::find(outputs.begin(), outputs.end(), "virtual"), outputs.end());
  EXPECT_EQ(outputs.back(), "offline");
  // No fixture cleans up here, so the test closes the output, removes the observer and unsets the
  // variable itself.
  tes::close_MidiOutput();
  tes::set_MessageObserver(nullptr);
  ::unsetenv("JACK_DEFAULT_SERVER");
}
