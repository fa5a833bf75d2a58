// Message boxes and their log, memory blocks and profile strings.
#include <cstring>

#include "recorder.h"
#include "support/test_support.h"

namespace {

using namespace plat;

// Exercises the platform services that need no window: boxes and dialogs answered from scripts,
// zero-filled memory blocks, ini-style profile strings, sounds, program starts and the clock.
// Answers are queued before the call that uses them, and what was shown can be read afterwards
// from a log or through an observer. Observers, the fake clock and a forced allocation failure are
// settings that outlive the call which makes them, so the tests put observers and clock back
// before going on.
class ServicesTest : public plattest::PlatformTest {};

TEST_F(ServicesTest, ScriptedYesNoBoxAnswersAndIsLogged) {
  std::vector<ShownDialog> observed;
  set_DialogObserver([&](const ShownDialog& d) { observed.push_back(d); });
  // A script serves one box: this No answers the next call, and the later YesNo box falls back to
  // its first button, Yes.
  script_BoxAnswer(id::No);
  EXPECT_EQ(message_Box(0, "About to clear network...", "Are you sure???", BoxIcon::Question, BoxButtons::YesNo),
            id::No);
  // Without a script: the first button.
  EXPECT_EQ(message_Box(0, "Out of memory!", "Tessarand Error", BoxIcon::Stop, BoxButtons::Ok), id::Ok);
  EXPECT_EQ(message_Box(0, "again?", "Are you sure???", BoxIcon::Question, BoxButtons::YesNo), id::Yes);
  const auto& log = shown_Dialogs();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, "box");
  EXPECT_EQ(log[0].caption, "Are you sure???");
  EXPECT_EQ(log[0].text, "About to clear network...");
  EXPECT_EQ(log[0].answer, id::No);
  EXPECT_EQ(log[1].text, "Out of memory!");
  EXPECT_EQ(observed.size(), 3u);
  // The observer holds a reference to the local vector, so it has to be gone before the test
  // returns.
  set_DialogObserver(nullptr);

  // File dialogs and modal dialogs take their scripts too; no script cancels.
  FileDialogSpec form;
  form.title = "Load Network...";
  std::string path = "tessar.net";
  script_FileAnswer(std::string("/tmp/x.net"));
  EXPECT_EQ(file_Dialog(0, form, path), 1);
  EXPECT_EQ(path, "/tmp/x.net");
  // The scripted path was used up by the call before, so this one cancels; the error code of 0
  // tells a cancel from a failure.
  EXPECT_EQ(file_Dialog(0, form, path), 0);
  EXPECT_EQ(file_DialogError(), 0);
  DialogSpec group{"Create Group", 200, 150, {{"edit", "group000", 0, 4, 16, 100, 12, 116}}};
  const DialogResult cancelled = run_Dialog(0, group);
  EXPECT_EQ(cancelled.button, id::Cancel);
  // A cancelled dialog still reports its fields, keyed by control id: 116 holds the initial text
  // from the spec.
  EXPECT_EQ(cancelled.texts.at(116), "group000");
  script_DialogAnswer(DialogResult{id::Ok, {{116, "mine"}}});
  const DialogResult made = run_Dialog(0, group);
  EXPECT_EQ(made.button, id::Ok);
  EXPECT_EQ(made.texts.at(116), "mine");
  EXPECT_EQ(shown_Dialogs().back().kind, "dialog");
}

TEST_F(ServicesTest, MemoryBlocksAreZeroFilledAndKnownByAddress) {
  // Blocks may already exist, so the end of the test compares with this count rather than with
  // zero.
  const std::size_t before = mem_BlockCount();
  const Handle h = mem_Alloc(100);
  ASSERT_TRUE(h);
  auto* p = static_cast<std::uint8_t*>(mem_Lock(h));
  ASSERT_TRUE(p);
  EXPECT_EQ(mem_LockCount(h), 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  std::memset(p, 0x5A, 100);
  EXPECT_EQ(mem_HandleOf(p), h);
  EXPECT_EQ(mem_HandleOf(p + 1), 0) << "only a block's start is known";
  int stack = 0;
  EXPECT_EQ(mem_HandleOf(&stack), 0);
  // Unlock returns whether the block is still locked, so false here means the count went from 1 to
  // 0, not that the call failed.
  EXPECT_FALSE(mem_Unlock(h));

  ASSERT_EQ(mem_ReAlloc(h, 5000), h);
  EXPECT_EQ(mem_Size(h), 5000u);
  // The handle survives a resize but the address may not, so the pointer is fetched again. Bytes 0
  // to 99 keep 0x5A, and the added bytes 100 to 4999 are zero.
  p = static_cast<std::uint8_t*>(mem_Lock(h));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0x5A) << i;
  for (int i = 100; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(mem_HandleOf(p), h);
  mem_Lock(h);
  EXPECT_TRUE(mem_Unlock(h)) << "still locked once";
  EXPECT_FALSE(mem_Unlock(h));

  mem_FailNext(1);
  EXPECT_EQ(mem_ReAlloc(h, 10), 0);
  EXPECT_EQ(mem_Size(h), 5000u) << "a failed resize keeps the block";
  // The braces make the shift a size_t one: 3 << 30 is 3221225472, too large for a 32-bit int.
  EXPECT_EQ(mem_Alloc(std::size_t{3} << 30), 0);

  EXPECT_TRUE(mem_Free(h));
  EXPECT_FALSE(mem_Free(h)) << "double free is refused";
  // The old pointer serves as a lookup key here and is not dereferenced, since its block is gone.
  EXPECT_EQ(mem_HandleOf(p), 0);
  EXPECT_EQ(mem_Lock(h), nullptr);
  EXPECT_EQ(mem_BlockCount(), before);
}

TEST_F(ServicesTest, ProfileStringsIgnoreCaseAndWriteBack) {
  testsupport::TempDir dir;
  const std::string ini = dir.file("tessar.ini");
  // The file has not been written yet, so the default comes back.
  EXPECT_EQ(profile_String(ini, "Directories", "Home", "c:\\tessar"), "c:\\tessar");
  ASSERT_TRUE(testsupport::write_File(ini,
      "; settings\n[Directories]\nHome = /opt/tessa \n\n[embedding]\nNetscapeMarkup=a,b,/usr/bin/x,\\y\n"));
  // Blanks around the equals sign and at the end of the value are not part of the result.
  EXPECT_EQ(profile_String(ini, "directories", "HOME", ""), "/opt/tessa");
  EXPECT_EQ(profile_String(ini, "EMBEDDING", "netscapemarkup", ""), "a,b,/usr/bin/x,\\y");
  EXPECT_EQ(profile_String(ini, "Directories", "NetscapeMarkup", "none"), "none");

  // A key that differs only in case is replaced in place of being added twice; the next call
  // creates a section the file lacked.
  ASSERT_TRUE(write_ProfileString(ini, "DIRECTORIES", "home", "/new/home"));
  ASSERT_TRUE(write_ProfileString(ini, "MIDI", "Output", "synth"));
  EXPECT_EQ(profile_String(ini, "Directories", "Home", ""), "/new/home");
  EXPECT_EQ(profile_String(ini, "midi", "output", ""), "synth");
  EXPECT_EQ(profile_String(ini, "embedding", "NetscapeMarkup", ""), "a,b,/usr/bin/x,\\y");
  const std::string text = testsupport::read_File(ini);
  EXPECT_NE(text.find("; settings"), std::string::npos);
  EXPECT_EQ(text.find("Home = /opt/tessa"), std::string::npos);
  // A line break in the value would split the entry into two lines of the file, so the write is
  // refused.
  EXPECT_FALSE(write_ProfileString(ini, "Directories", "Home", "two\nlines"));
}

TEST_F(ServicesTest, SoundsAndProgramStartsGoToTheirObserversHeadless) {
  EXPECT_TRUE(play_Sound("/nowhere/tesuhuh.wav")) << "headless: silent";
  std::vector<std::string> sounds;
  set_SoundObserver([&](const std::string& p) { sounds.push_back(p); });
  play_Sound("tesuhuh.wav");
  play_Sound("tesuhuh.wav");
  set_SoundObserver(nullptr);
  EXPECT_EQ(sounds, (std::vector<std::string>{"tesuhuh.wav", "tesuhuh.wav"}));

  std::vector<std::vector<std::string>> starts;
  set_StartObserver([&](const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> line{program};
    line.insert(line.end(), args.begin(), args.end());
    starts.push_back(line);
  });
  EXPECT_TRUE(start_Program("teshelp", {"mididump.txt"}));
  set_StartObserver(nullptr);
  EXPECT_EQ(starts, (std::vector<std::vector<std::string>>{{"teshelp", "mididump.txt"}}));
  // The observer was cleared above, so this start is a real attempt and can report failure.
  EXPECT_FALSE(start_Program("/nonexistent/program", {}));
  EXPECT_FALSE(find_OnPath("sh").empty());
  EXPECT_TRUE(find_OnPath("no-such-program-here").empty());
}

TEST_F(ServicesTest, FakeClockAdvancesWithWaitsAndSleeps) {
  use_FakeClock(true, 1000);
  EXPECT_TRUE(fake_Clock());
  EXPECT_EQ(clock_Ms(), 1000u);
  sleep_Ms(250);
  wait_ForMessage(50);
  EXPECT_EQ(clock_Ms(), 1300u);
  // From 1300 this adds up to 0xFFFFFFFF + 5, which is 4 modulo 2^32.
  advance_FakeClock(0xFFFFFFFFu - 1300u + 5u);  // the count wraps like a 32-bit clock
  EXPECT_EQ(clock_Ms(), 4u);
  use_FakeClock(false);
  EXPECT_FALSE(fake_Clock());
  const std::string dir = private_Dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(private_Dir(), dir);
  EXPECT_TRUE(testsupport::write_File(dir + "/undo00.und", "x"));
  // The folder goes together with the file still in it.
  remove_PrivateDir();
  EXPECT_FALSE(file_Exists(dir + "/undo00.und"));
}

}  // namespace
