// Bouncing from the desktop: the last fire written as NAME.wav and NAME.mid
// beside the network, rendered on a thread of its own, refused while one
// runs, and never leaving a part-written file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "midi/offline_render.h"
#include "platform/dialogs.h"
#include "platform/midi_device.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/bounce.h"
#include "support/test_support.h"
#include "support/workspace_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBeat = 65536;

std::vector<std::string> said;  // "kind: text" of every box and status line
std::vector<std::string> cues;

tes::MidiEvent event(std::uint32_t time, int channel, int note, int velocity) {
  tes::MidiEvent e{};
  tes::set_EventTime(e, time);
  e.channel = static_cast<std::uint8_t>(channel);
  e.note = static_cast<std::uint8_t>(note);
  e.velocity = static_cast<std::uint8_t>(velocity);
  return e;
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8) |
         (static_cast<std::uint8_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24);
}

plat::Result frame_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  return plat::def_WindowProc(h, m, w, l);
}

class Bounce : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plat::is_ClassRegistered("BounceFrame")) plat::register_Class({"BounceFrame", frame_Proc, 0, 0, 0});
    tes::hWndMain = plat::create_Window("BounceFrame", "main", plat::ws::OverlappedWindow, 0, 0, 600, 400, 0, 0);
    testsupport::reset_FireAndPlay();
    tes::eventList = list.data();
    said.clear();
    cues.clear();
    tes::set_MessageObserver([](std::string_view kind, std::string_view text) {
      said.push_back(std::string(kind) + ": " + std::string(text));
    });
    plat::set_SoundObserver([](const std::string& path) { cues.push_back(fs::path(path).filename().string()); });
    plat::clear_ShownDialogs();
    network = dir.file("song.net");
    testsupport::write_File(network, "$TESSAR database file (DO NOT MODIFY THIS LINE)\n");
    set_NetName(network);
  }

  void TearDown() override {
    tes::bounce_Join();
    tes::set_MessageObserver(nullptr);
    plat::set_SoundObserver(nullptr);
    plat::destroy_Window(tes::hWndMain);
    tes::hWndMain = 0;
    set_NetName("");
    tes::eventList = nullptr;
    tes::eventListBytes = 0;
  }

  static void set_NetName(const std::string& name) {
    tes::netName.fill('\0');
    name.copy(tes::netName.data(), tes::netName.size() - 1);
  }

  void set_List(const std::vector<tes::MidiEvent>& events) {
    std::copy(events.begin(), events.end(), list.begin());
    tes::eventListBytes = static_cast<std::uint32_t>(events.size() * sizeof(tes::MidiEvent));
  }

  // A short phrase at 120 BPM: two seconds and the tail.
  void set_Phrase() {
    tes::setTempo(120);
    set_List({event(0, 0, 60, 110), event(kBeat, 0, 60, 0), event(kBeat, 0, 64, 110), event(4 * kBeat, 0, 64, 0)});
  }

  // What the main timer does, until the render has ended.
  static void poll_UntilDone() {
    while (tes::bounce_Running()) {
      tes::bounce_Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  bool said_Starting(const std::string& start) const {
    return std::any_of(said.begin(), said.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; });
  }

  testsupport::TempDir dir;
  std::string network;
  std::vector<tes::MidiEvent> list = std::vector<tes::MidiEvent>(tes::kMaxEvents);
};

TEST_F(Bounce, NothingFiredYetIsSaid) {
  EXPECT_EQ(tes::bounce_Start(), 1);
  EXPECT_FALSE(tes::bounce_Running());
  EXPECT_EQ(said, std::vector<std::string>{"message: Nothing to bounce yet: fire the network first."});
  EXPECT_EQ(testsupport::folder_Names(dir.path()), std::vector<std::string>{"song.net"});
}

TEST_F(Bounce, FilesAppearBesideTheNetworkWhenTheRenderEnds) {
  if (plat::midi_SoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  set_Phrase();
  tes::programChange(11, 0);  // the fire's patch reaches the render
  ASSERT_EQ(tes::bounce_Start(), 0);
  EXPECT_TRUE(tes::bounce_Running());
  // A second bounce is refused while the first renders; nothing is placed yet.
  EXPECT_EQ(tes::bounce_Start(), 1);
  EXPECT_EQ(cues, std::vector<std::string>{"tesuhuh.wav"});
  EXPECT_FALSE(fs::exists(dir.file("song.wav")));
  EXPECT_FALSE(fs::exists(dir.file("song.mid")));
  EXPECT_TRUE(said_Starting("status: bouncing song.wav:"));

  poll_UntilDone();
  const std::string wav = testsupport::read_File(dir.file("song.wav"));
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  // 2 s of music and the 1 s tail, 16-bit stereo at 44.1 kHz.
  EXPECT_EQ(le32(wav, 40), 3u * 44100 * 4);
  EXPECT_EQ(testsupport::read_File(dir.file("song.mid")).substr(0, 4), "MThd");
  EXPECT_EQ(testsupport::folder_Names(dir.path()), (std::vector<std::string>{"song.mid", "song.net", "song.wav"}));
  EXPECT_EQ(said.back(), "status:  song.wav and song.mid");
  EXPECT_TRUE(said_Starting("status: bounced to " + fs::canonical(dir.path()).string()) ||
              said_Starting("status: bounced to " + dir.path()));
  // Done: the next one may start.
  EXPECT_EQ(tes::bounce_Start(), 0);
  tes::bounce_Join();
  EXPECT_EQ(cues.size(), 1u);
}

TEST_F(Bounce, AnUnsavedNetworkBouncesToUntitledInTheCurrentFolder) {
  if (plat::midi_SoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  for (const std::string& name : {std::string(), dir.file("never-saved.net")}) {
    SCOPED_TRACE(name);
    set_NetName(name);
    EXPECT_EQ(tes::bounce_Base(), "untitled");
  }
  set_Phrase();
  ASSERT_EQ(tes::bounce_Start(), 0);
  tes::bounce_Join();
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(dir.file("untitled.wav")));
  EXPECT_TRUE(fs::exists(dir.file("untitled.mid")));
}

// The render starts from what the program sent (patches, controllers),
// without the controller reset that ends each playback, even with no
// output open.
TEST_F(Bounce, TheRenderStartsFromWhatTheFiresSent) {
  auto starts = [] {
    std::vector<std::uint32_t> out;
    for (const plat::TimedMidi& m : tes::render_Messages(tes::sentState()))
      if (m.timeMs == 0.0 && (m.message & 0xE0) != 0x80) out.push_back(m.message);
    return out;
  };
  tes::midiState.midiOpen = false;
  tes::programChange(33, 2);
  tes::sendShortMessage(0xB0, 2, 7, 80);
  tes::resetChannelControllers();
  const std::vector<std::uint32_t> got = starts();
  EXPECT_NE(std::find(got.begin(), got.end(), tes::pack_ShortMessage(0xC2, 33, 0)), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), tes::pack_ShortMessage(0xB2, 7, 80)), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), tes::pack_ShortMessage(0xB2, 7, 127)), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), tes::pack_ShortMessage(0xB5, 121, 0)), got.end());
}

// A target that cannot be replaced is refused before the render starts: the
// box says why and neither file appears, nor anything half-written.
TEST_F(Bounce, FilesThatCannotBePlacedAreReportedAndLeaveNothing) {
  if (plat::midi_SoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  set_Phrase();
  fs::create_directory(dir.file("song.wav"));
  ASSERT_EQ(tes::bounce_Start(), 1);
  EXPECT_FALSE(tes::bounce_Running());
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back().rfind("error: can't bounce\n " + dir.file("song.wav"), 0), 0u) << said.back();
  EXPECT_EQ(testsupport::folder_Names(dir.path()), (std::vector<std::string>{"song.net", "song.wav"}));
  EXPECT_TRUE(fs::is_directory(dir.file("song.wav")));
}

}  // namespace
