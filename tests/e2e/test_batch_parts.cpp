// The runner's parts on their own: the command line, the synthesizer state
// a WAV render starts from, and the dump's strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_dump.h"
#include "batch/batch_options.h"
#include "batch/batch_render.h"

namespace {

using tes::batch::BatchOptions;

// The list holds what follows the program name, so an empty one stands for a call without
// arguments.
bool parse(std::vector<const char*> args, BatchOptions& o, std::string& error) {
  return tes::batch::parse_Options(args, o, error);
}

TEST(BatchOptions, ReadsEveryOptionInBothForms) {
  BatchOptions o;
  std::string error;
  ASSERT_TRUE(parse({"net.net", "--fires", "3", "--seed=65535", "--home", "h", "--dump=d.json", "--events", "-",
                     "--midi", "m.mid", "--wav", "w.wav", "--save", "s.net"},
                    o, error))
      << error;
  EXPECT_EQ(o.network, "net.net");
  EXPECT_EQ(o.fires, 3);
  EXPECT_EQ(o.seed, 65535);
  EXPECT_EQ(o.home, "h");
  EXPECT_EQ(o.dump, "d.json");
  EXPECT_EQ(o.events, "-");
  EXPECT_EQ(o.midi, "m.mid");
  EXPECT_EQ(o.wav, "w.wav");
  EXPECT_EQ(o.save, "s.net");

  BatchOptions render;
  ASSERT_TRUE(parse({"net.net", "--wav", "w.wav", "--soundfont", E2E_NETWORKS_DIR "/ramp_tomidi.net", "-g", "0.25",
                     "-r48000"},
                    render, error))
      << error;
  EXPECT_EQ(render.soundFont, E2E_NETWORKS_DIR "/ramp_tomidi.net");
  EXPECT_EQ(render.gain, 0.25);
  EXPECT_EQ(render.sampleRate, 48000);
  // render is used a second time: options given again in a new call replace the earlier values,
  // whereas a repeat within one command line is refused.
  ASSERT_TRUE(parse({"net.net", "--wav=w.wav", "--gain=10", "--rate", "192000"}, render, error)) << error;
  EXPECT_EQ(render.gain, 10.0);
  EXPECT_EQ(render.sampleRate, 192000);

  BatchOptions plain;
  ASSERT_TRUE(parse({"only.net"}, plain, error));
  EXPECT_EQ(plain.fires, 1);
  EXPECT_FALSE(plain.seed.has_value());
  BatchOptions none;
  ASSERT_TRUE(parse({"--fires", "0", "x.net"}, none, error));
  EXPECT_EQ(none.fires, 0);
}

TEST(BatchOptions, RefusesBadCommandLines) {
  // Some rows sit one step outside a range: seed 65535 is accepted above and 65536 refused here,
  // and likewise rate 192000 and 192001. Others combine options badly: two outputs with the same
  // target, an option given twice, or --gain without --wav.
  const std::vector<std::vector<const char*>> bad = {
      {},
      {"a.net", "b.net"},
      {"a.net", "--fires", "-1"},
      {"a.net", "--fires", "1000001"},
      {"a.net", "--fires", "3x"},
      {"a.net", "--seed", "65536"},
      {"a.net", "--seed", ""},
      {"a.net", "--dump"},
      {"a.net", "--dump="},
      {"a.net", "--wav", "-", "--midi", "-"},
      {"a.net", "--home", "-"},
      {"a.net", "--save", "g.GRP"},
      {"a.net", "-x"},
      {"a.net", "--fires", "1", "--fires", "2"},
      {"a.net", "--wav", "same", "--dump", "same"},
      {"a.net", "--wav", "w.wav", "--gain", "-0.1"},
      {"a.net", "--wav", "w.wav", "--gain", "nan"},
      {"a.net", "--wav", "w.wav", "--gain", "inf"},
      {"a.net", "--wav", "w.wav", "--gain", ""},
      {"a.net", "--wav", "w.wav", "--rate", "7999"},
      {"a.net", "--wav", "w.wav", "--rate", "192001"},
      {"a.net", "--wav", "w.wav", "--rate", "44100.5"},
      {"a.net", "--gain", "1"},
      {"a.net", "--soundfont", "x.sf2"},
      {"a.net", "--help=1"},
  };
  for (const auto& args : bad) {
    BatchOptions o;
    std::string error;
    EXPECT_FALSE(parse(args, o, error)) << (args.empty() ? "(nothing)" : args.back());
    EXPECT_FALSE(error.empty());
  }
}

// Packs a short MIDI message with the status in the lowest byte and the data bytes above it:
// msg(0xB3, 7, 100) is 0x6407B3. The second data byte stays 0 for messages that have only one,
// such as a program change.
constexpr std::uint32_t msg(int status, int d1, int d2 = 0) {
  return static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(d1) << 8 |
         static_cast<std::uint32_t>(d2) << 16;
}

// Each message must carry time 0, because the state is set up before the render's first note.
std::vector<std::uint32_t> messages_Of(const tes::batch::SynthState& s) {
  std::vector<std::uint32_t> out;
  for (const plat::TimedMidi& m : s.messages()) {
    EXPECT_EQ(m.timeMs, 0.0);
    out.push_back(m.message);
  }
  return out;
}

// The low four bits of the status are the channel. Controller 7 on channel 3 is set to 90 and
// later to 100, so it keeps its place ahead of controller 10 but carries 100. The notes and
// controller 123, which only silences notes, leave nothing behind, and of the programs 40 and 41
// on channel 0 the later one remains.
TEST(SynthState, KeepsProgramsControllersAndBendsButNoNotes) {
  tes::batch::SynthState s;
  for (std::uint32_t m : {msg(0xC3, 5), msg(0x93, 60, 100), msg(0xB3, 7, 90), msg(0xB3, 10, 20),
                          msg(0xB3, 7, 100), msg(0xE3, 0, 64), msg(0x83, 60), msg(0xB3, 123, 0), msg(0xC0, 40),
                          msg(0xC0, 41)})
    s.take(m);
  // Per channel: controllers in the order first set with their last values,
  // then the program, then the bend; channel 0 before channel 3.
  EXPECT_EQ(messages_Of(s), (std::vector<std::uint32_t>{msg(0xC0, 41), msg(0xB3, 7, 100), msg(0xB3, 10, 20),
                                                        msg(0xC3, 5), msg(0xE3, 0, 64)}));
}

// Controller 121 is the reset. It drops controller 1 and the bend that came before it, but not
// program 3, since a reset does not change programs. The reset itself is kept and comes first, so
// that controller 7, set after it, is not undone.
TEST(SynthState, ResetOfAllControllersForgetsTheEarlierOnes) {
  tes::batch::SynthState s;
  std::vector<plat::MidiRecord> record{{0, msg(0xB1, 1, 50)}, {1, msg(0xE1, 0, 100)}, {2, msg(0xC1, 3)},
                                       {3, msg(0xB1, 121, 0)}, {4, msg(0xB1, 7, 127)}};
  s.take(record);
  EXPECT_EQ(messages_Of(s),
            (std::vector<std::uint32_t>{msg(0xB1, 121, 0), msg(0xB1, 7, 127), msg(0xC1, 3)}));
  EXPECT_TRUE(messages_Of(tes::batch::SynthState{}).empty());
}

TEST(DumpStrings, EscapeWhatJsonNeedsAndKeepUtf8) {
  using tes::batch::json_String;
  EXPECT_EQ(json_String("plain"), "\"plain\"");
  EXPECT_EQ(json_String("bad network read\n \"x\\y\""), "\"bad network read\\n \\\"x\\\\y\\\"\"");
  EXPECT_EQ(json_String(std::string("\x01\t\x7f", 3)), "\"\\u0001\\t\\u007f\"");
  EXPECT_EQ(json_String("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  // Bytes that are not UTF-8 are read as Latin-1.
  EXPECT_EQ(json_String("caf\xE9"), "\"caf\\u00e9\"");
  EXPECT_EQ(json_String("\xC3"), "\"\\u00c3\"");
  // These three bytes follow the UTF-8 pattern for U+D800, which UTF-8 does not allow, so each
  // byte is escaped on its own as Latin-1. The lone C3 above is treated the same way because its
  // second byte is missing.
  EXPECT_EQ(json_String("\xED\xA0\x80"), "\"\\u00ed\\u00a0\\u0080\"");  // a surrogate
}

}  // namespace
