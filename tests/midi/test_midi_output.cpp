// The MIDI output: controller table, message bytes, the closed device and
// the opening of the device chosen in the settings.
#include <optional>

#include "midi_fixture.h"
#include "support/test_support.h"

namespace {

using miditest::count_Status;
using miditest::msg3;
using miditest::sent;
using miditest::shownMessages;

// Calls the senders in tes and compares the packed words that sent() hands back with words built
// by msg3. The cases share midiState, the recorder behind plat and the list of shown messages, so
// a case that counts clears what came before. The cases about opening close the output first, then
// look at three things apart: the result of the open, the midiOpen flag and the device name. A
// failed open still leaves an output behind, which is why these can disagree.
class MidiOutput : public miditest::MidiTest {};

TEST_F(MidiOutput, ControllerTableAndItsEdges) {
  const int expected[16] = {0, 1, 5, 7, 10, 11, 16, 17, 64, 65, 66, 67, 91, 92, 93, 94};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(tes::controllerNumber(i), expected[i]) << i;
  // An index outside the table gives 0, which is also the entry for index 0, so a caller cannot
  // tell a bad index from the first slot by the result.
  EXPECT_EQ(tes::controllerNumber(16), 0);
  EXPECT_EQ(tes::controllerNumber(-1), 0);
}

TEST_F(MidiOutput, AllNotesOffSendsSeventyThreeNoteOffsAndKeepsTheChannel) {
  // A channel other than the one being silenced, so a sweep that borrowed currentChannel and left
  // it changed would show.
  tes::midiState.currentChannel = 7;
  tes::allNotesOff(2);
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 73u);
  // The sweep covers notes 24 to 96, and 96 - 24 + 1 is 73. Channel 2 shows in the status, 0x80 +
  // 2.
  for (int k = 0; k < 73; ++k) EXPECT_EQ(messages[k], msg3(0x82, 24 + k, 0)) << k;
  EXPECT_EQ(tes::midiState.currentChannel, 7);

  // Without this the 73 messages of the first sweep would be counted too, giving 17 * 73 instead
  // of 16 * 73.
  plat::midi_ClearRecord();
  tes::allNotesOffAllChannels();
  EXPECT_EQ(count_Status(0x80), 16 * 73);
  EXPECT_EQ(sent().front(), msg3(0x80, 24, 0));
  EXPECT_EQ(sent().back(), msg3(0x8F, 96, 0));
}

TEST_F(MidiOutput, MessageBytes) {
  tes::programChange(5, 3);
  tes::noteOn(1, 60, 100);
  tes::noteOff(1, 60, 64);
  tes::midiState.currentChannel = 4;
  tes::noteOnCurrent(62, 90);
  tes::noteOffCurrent(62);
  // 200 AND 127 is 72, and 255 AND 127 is 127.
  tes::sendShortMessage(0xB0, 0, 200, 255);  // data bytes keep 7 bits
  tes::sendShortMessage(0x99, 0, 40, 96);    // a status that already names its channel
  // The words must come in call order. programChange takes the program first and the channel
  // second, hence 0xC3 with 5. The two calls without a channel take 4 from currentChannel, and
  // noteOffCurrent sends velocity 0.
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{msg3(0xC3, 5, 0), msg3(0x91, 60, 100), msg3(0x81, 60, 64),
                                                msg3(0x94, 62, 90), msg3(0x84, 62, 0), msg3(0xB0, 72, 127),
                                                msg3(0x99, 40, 96)}));
  EXPECT_EQ(tes::midiState.programTable[3], 5);
}

TEST_F(MidiOutput, ResetsControllersOnEveryChannel) {
  tes::resetChannelControllers();
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 48u);
  for (int ch = 0; ch < 16; ++ch) {
    // Three messages per channel, so channel 2 starts at index 6. Controller 121 resets the others
    // and has to come first, so that volume 127 and pan 64 stand afterwards.
    EXPECT_EQ(messages[ch * 3], msg3(0xB0 + ch, 121, 0));
    EXPECT_EQ(messages[ch * 3 + 1], msg3(0xB0 + ch, 7, 127));
    EXPECT_EQ(messages[ch * 3 + 2], msg3(0xB0 + ch, 10, 64));
  }
}

TEST_F(MidiOutput, OutOfRangeChannelsAndProgramsNeverReachTheDeviceOrTable) {
  // The bad values lie just past the ends: 16 and -1 for a channel, 128 and -1 for a program.
  tes::programChange(5, 16);
  tes::programChange(5, -1);
  tes::programChange(128, 2);
  tes::programChange(-1, 2);
  tes::noteOn(16, 60, 100);
  tes::noteOn(-1, 60, 100);
  tes::allNotesOff(20);
  // The field is written directly, so the range check has to happen when the note is sent.
  tes::midiState.currentChannel = 16;
  tes::noteOnCurrent(60, 100);
  EXPECT_TRUE(sent().empty());
  // -1 means no program was set. Masking channel 16 to 4 bits instead of refusing it would have
  // put program 5 into slot 0.
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(tes::midiState.programTable[ch], -1);
}

TEST_F(MidiOutput, NothingIsSentWhileTheOutputIsClosed) {
  tes::close_MidiOutput();
  EXPECT_FALSE(tes::midiState.midiOpen);
  // Opened through plat only, so midiOpen stays false. A message that slipped past that flag would
  // now be recorded; with no device open, an empty record would prove nothing.
  ASSERT_TRUE(plat::midi_Open({plat::MidiOutputChoice::Offline, {}}));  // the recorder listens
  tes::noteOn(0, 60, 100);
  tes::programChange(4, 0);
  tes::allNotesOffAllChannels();
  tes::resetChannelControllers();
  // The list length is kept in bytes, so the one event needs it set as well as its slot.
  tes::eventListBytes = 8;
  tes::eventList[0] = miditest::event(0, 0, 60, 100);
  tes::playEventList(tes::eventList);
  EXPECT_TRUE(sent().empty());
}

TEST_F(MidiOutput, StateSettersAndProgramTableReset) {
  tes::setTempo(120);
  tes::setMaxBeats(16);
  tes::setDumpEnabled(1);
  EXPECT_EQ(tes::getTempo(), 120);
  EXPECT_EQ(tes::midiState.maxBeats, 16);
  EXPECT_EQ(tes::midiState.dumpEnabled, 1);
  tes::programChange(9, 9);
  tes::resetProgramTable();
  EXPECT_EQ(tes::midiState.programTable[9], -1);
}

TEST(MidiOutputChoice, ParsesTheSetting) {
  using K = plat::MidiOutputChoice::Kind;
  // Case and outer spaces are ignored, and an empty text means the synthesizer. A port name keeps
  // its own case: "PORT: Midi Through " gives "Midi Through". The bare word "port" has no colon
  // and is refused, not read as a port without a name.
  struct Case {
    const char* text;
    std::optional<K> kind;
    const char* port;
  } cases[] = {{"", K::Synth, ""},          {"synth", K::Synth, ""},       {" SYNTH ", K::Synth, ""},
               {"virtual", K::Virtual, ""}, {"Offline", K::Offline, ""},   {"port:FLUID", K::Port, "FLUID"},
               {"PORT: Midi Through ", K::Port, "Midi Through"},           {"mapper", std::nullopt, ""},
               {"port", std::nullopt, ""}};
  for (const Case& c : cases) {
    const auto choice = plat::parse_MidiOutputChoice(c.text);
    // Stops on a mismatch, so c.kind surely holds a value where it is dereferenced below.
    ASSERT_EQ(choice.has_value(), c.kind.has_value()) << c.text;
    if (!choice) continue;
    EXPECT_EQ(choice->kind, *c.kind) << c.text;
    EXPECT_EQ(choice->portName, c.port) << c.text;
  }
}

// Points the settings file at a temporary folder for one test.
class SettingsFolder {
 public:
  void set_Output(const char* value) {
    // A failed ASSERT here only leaves this helper; the calling test runs on.
    ASSERT_TRUE(plat::write_ProfileString(plat::settings_Path(), "MIDI", "Output", value));
  }

 private:
  // Must stay above settings_, whose initializer uses its path. Members are destroyed in reverse
  // order, so the folder outlasts the redirection.
  testsupport::TempDir dir_;
  testsupport::SettingsIn settings_{dir_.path()};
};

TEST_F(MidiOutput, OpensTheOutputNamedInTheSettings) {
  SettingsFolder settings;
  settings.set_Output("offline");
  tes::close_MidiOutput();
  EXPECT_TRUE(tes::open_MidiOutput());
  EXPECT_TRUE(tes::midiState.midiOpen);
  EXPECT_EQ(plat::midi_DeviceName(), "offline");
  EXPECT_TRUE(shownMessages.empty());
}

TEST_F(MidiOutput, AnOutputThatCannotBeOpenedIsExplainedAndGoesOnOffline) {
  SettingsFolder settings;
  struct Case {
    const char* value;
    const char* reason;
  };
  // The first value fails when the setting is parsed; the second parses as a port, but no such
  // port exists.
  for (const Case& c : {Case{"mapper", "[MIDI] Output \"mapper\" is not synth"},
                        Case{"port:no port is called like this", "no port is called like this"}}) {
    settings.set_Output(c.value);
    shownMessages.clear();
    tes::close_MidiOutput();
    // False says that the chosen output failed, not that no output is open.
    EXPECT_FALSE(tes::open_MidiOutput()) << c.value;
    // The offline output takes over, so MIDI modules and capture still work.
    EXPECT_TRUE(tes::midiState.midiOpen) << c.value;
    EXPECT_EQ(plat::midi_DeviceName(), "offline") << c.value;
    ASSERT_EQ(shownMessages.size(), 1u) << c.value;
    const std::string& box = shownMessages.front();
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(box.rfind("Can't open MIDI output\n", 0), 0u) << box;
    EXPECT_NE(box.find(c.reason), std::string::npos) << box;
    EXPECT_NE(box.find("offline output"), std::string::npos) << box;
    EXPECT_NE(box.find("[MIDI] Output in tessar.ini"), std::string::npos) << box;
    // Clears the record so that exactly one message proves the replacement output receives notes.
    plat::midi_ClearRecord();
    tes::noteOn(0, 60, 100);
    EXPECT_EQ(plat::midi_Record().size(), 1u) << c.value;
  }
}

TEST_F(MidiOutput, TheSynthesizerEitherOpensOrSaysSo) {
  // Without a sound device the synthesizer cannot make sound: the open fails
  // with the message; with one it plays.
  tes::close_MidiOutput();
  const bool opened = tes::open_MidiOutputAs("synth");
  EXPECT_TRUE(tes::midiState.midiOpen);
  EXPECT_TRUE(plat::midi_IsOpen());
  if (opened) {
    EXPECT_EQ(plat::midi_DeviceName().rfind("synth (", 0), 0u);
    tes::noteOn(0, 60, 100);
    tes::allNotesOffAllChannels();
    EXPECT_TRUE(shownMessages.empty());
  } else {
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages.front().rfind("Can't open MIDI output", 0), 0u);
    EXPECT_NE(shownMessages.front().find(plat::midi_LastError()), std::string::npos);
    // Searching for an empty text always succeeds, so the check above means something only if the
    // error has words.
    EXPECT_FALSE(plat::midi_LastError().empty());
  }
}

}  // namespace
