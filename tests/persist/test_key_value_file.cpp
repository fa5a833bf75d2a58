// The key/value text codec: line formats written, and what the reader makes
// of comments, lookahead, push-back, positions and short or odd lines.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "persist/key_value_file.h"
#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;
using testsupport::write_File;

// The file without its two header lines (the second holds the time).
std::string body_Of(const std::string& text) {
  // The first search ends at the header line and the second at the time line; the body starts one
  // past that.
  std::size_t p = text.find('\n');
  p = text.find('\n', p + 1);
  return text.substr(p + 1);
}

// The codec keeps a single open file in shared state, so it is closed after each test, even one
// that stopped at an assertion, and before dir is destroyed.
class KeyValueFileTest : public ::testing::Test {
 protected:
  void TearDown() override { tes::kv_Close(); }
  TempDir dir;
};

TEST_F(KeyValueFileTest, WritesEveryLineForm) {
  const std::string path = dir.file("a.net");
  ASSERT_EQ(tes::kv_OpenWrite(path.c_str(), "HEAD"), 0);
  tes::kv_PutInt("Window Xdim", 648);
  // This key has more than 19 characters and shows the cut: it is written as "A key of
  // twenty-fiv".
  tes::kv_PutInt("A key of twenty-five chars", 1);
  // Numbers in lists are zero-padded to five characters with the sign counted in, so -1 becomes
  // -0001. Longer ones such as -12345 are written in full.
  const std::array<std::int16_t, 5> ints{-1, 0, 123, 7, -12345};
  tes::kv_PutInts("  inputs", ints);
  const std::array<std::int32_t, 3> longs{100, 0, 123456};
  tes::kv_PutLongs("  values", longs);
  tes::kv_PutText("Edit Field", "hello: world");
  tes::kv_PutComment("---");
  tes::kv_PutLine(" data: 001,");
  // The target appears only when the file is closed, so the text is read back after this.
  ASSERT_EQ(tes::kv_Close(), 0);

  const std::string text = read_File(path);
  EXPECT_EQ(text.substr(0, 6), "$HEAD\n");
  // "$Time: " and the 24-character date.
  const std::size_t second = text.find('\n', 6);
  EXPECT_EQ(text.substr(6, 7), "$Time: ");
  // The date starts at index 13, after the 6 characters of the header line and the 7 of "$Time: ",
  // and runs to the line feed.
  EXPECT_EQ(second - 13, 24u);
  EXPECT_EQ(body_Of(text),
            "Window Xdim        :648\n"
            "A key of twenty-fiv:1\n"
            "  inputs           :-0001 00000 00123 00007 -12345 \n"
            "  values           :00100 00000 123456 \n"
            "Edit Field         :hello: world\n"
            "$---\n"
            " data: 001,\n");
}

// The open reports 0 for a match, 1 when the file cannot be opened and 2 when it opens but the
// first line lacks the key. An empty file has no first line and counts as the latter.
TEST_F(KeyValueFileTest, HeaderKeyIsFoundInAnyLetterCase) {
  const std::string good = dir.file("good.net"), bad = dir.file("bad.net");
  write_File(good, "$tessar database file\nX:1\n");
  write_File(bad, "$some other file\nX:1\n");
  EXPECT_EQ(tes::kv_OpenRead(good.c_str(), "TESSAR"), 0);
  EXPECT_EQ(tes::kv_OpenRead(bad.c_str(), "TESSAR"), 2);
  EXPECT_EQ(tes::kv_OpenRead(dir.file("missing.net").c_str(), "TESSAR"), 1);
  const std::string empty = dir.file("empty.net");
  write_File(empty, "");
  EXPECT_EQ(tes::kv_OpenRead(empty.c_str(), "TESSAR"), 2);
}

TEST_F(KeyValueFileTest, ReadsValuesPastCommentsAndBlanks) {
  const std::string path = dir.file("v.net");
  write_File(path,
             "$TESSAR\n"
             "$Time: whenever\n"
             "Count              :  7\n"
             "$ a comment between data lines\n"
             "$ and another\n"
             "  inputs           :-0001 00256 00000 00003 \n"
             "Name               :  Ramp  \t\n"
             "No value here\n"
             "Number             :x 12.5-3 \n"
             "Last               :5\n");
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  int v = 0;
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 7);
  // Filling the array with 9 first makes it visible that the fifth element, for which the line has
  // no number, is really set to 0.
  std::array<std::int16_t, 5> ints{9, 9, 9, 9, 9};
  EXPECT_EQ(tes::kv_GetInts(ints), 0);
  EXPECT_EQ(ints, (std::array<std::int16_t, 5>{-1, 256, 0, 3, 0}));  // a missing number reads 0
  std::array<char, 32> name{};
  EXPECT_EQ(tes::kv_GetText(name.data(), name.size()), 0);
  EXPECT_STREQ(name.data(), "Ramp");
  // A known value shows that a failed read leaves the variable alone. The failing line is
  // consumed, so the next read gets the one after it.
  v = 42;
  EXPECT_EQ(tes::kv_GetInt(v), 1);  // no separator: no value, value unchanged
  EXPECT_EQ(v, 42);
  std::array<std::int16_t, 3> odd{};
  EXPECT_EQ(tes::kv_GetInts(odd), 0);
  // "x" gives 0, then "12.5-3" is passed over as one number.
  EXPECT_EQ(odd, (std::array<std::int16_t, 3>{0, 12, 0}));
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 5);
  // The reader knows it has reached the end without another read; a further read reports 1.
  EXPECT_TRUE(tes::kv_AtEnd());
  EXPECT_EQ(tes::kv_GetInt(v), 1);
}

// The value starts after the first colon and its leading blanks, so later colons belong to the
// value. A tab in the key is accepted, while any other control character tested here, \x01, makes
// the line count as having no value.
TEST_F(KeyValueFileTest, ControlCharacterBeforeTheSeparatorMeansNoValue) {
  EXPECT_EQ(tes::kv_ValueOf("key\x01:5"), nullptr);
  ASSERT_NE(tes::kv_ValueOf("k\tey: 5"), nullptr);
  EXPECT_STREQ(tes::kv_ValueOf("k\tey: 5"), "5");
  EXPECT_STREQ(tes::kv_ValueOf("a:b:c"), "b:c");
}

TEST_F(KeyValueFileTest, LastLineWithoutLineFeedIsRead) {
  const std::string path = dir.file("t.net");
  write_File(path, "$TESSAR\nA:1\nB:2");
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  int v = 0;
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 1);
  // B:2 has no line feed but is already held as the lookahead, so the end is not reported until it
  // has been read.
  EXPECT_FALSE(tes::kv_AtEnd());
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(tes::kv_AtEnd());
  EXPECT_EQ(tes::kv_GetInt(v), 1);
  // The read past the end returned 1 and left the 2 of the line before.
  EXPECT_EQ(v, 2);

  // Also when it is the only data line.
  write_File(path, "$TESSAR\nA:1");
  // Opening again without closing starts over with the new contents.
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(tes::kv_GetInt(v), 1);
}

// Files from other systems end their lines with CR LF or CR alone; every
// kind reads the same, and in memory as from a file.
TEST_F(KeyValueFileTest, EveryLineEndReadsTheSame) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    // That makes five lines: the header, two numbers, a comment between them and a text with a
    // trailing blank.
    const std::string text = "$TESSAR" + end + "A:1" + end + "$note" + end + "B:  -2" + end + "T:two words " + end;
    for (const bool memory : {false, true}) {
      const std::string path = dir.file("ends.net");
      write_File(path, text);
      // The file says TESSAR and the key is given in lower case, so both ways of opening must
      // ignore letter case.
      ASSERT_EQ(memory ? tes::kv_OpenReadBytes(text, "tessar") : tes::kv_OpenRead(path.c_str(), "tessar"), 0);
      int a = 0, b = 0;
      EXPECT_EQ(tes::kv_GetInt(a), 0);
      tes::KvPosition at;
      // The position is taken after A has been read; what follows is the comment and then B.
      tes::kv_SavePos(at);
      EXPECT_EQ(tes::kv_GetInt(b), 0);
      std::array<char, 64> t{};
      EXPECT_EQ(tes::kv_GetText(t.data(), t.size()), 0);
      // Nothing is left to read, so b keeps its -2 for the check below.
      EXPECT_EQ(tes::kv_GetInt(b), 1);
      EXPECT_EQ(a, 1);
      EXPECT_EQ(b, -2);
      EXPECT_STREQ(t.data(), "two words");
      // The comment counts too, so the number is that of physical lines, and CR LF counts as a
      // single line end.
      EXPECT_EQ(tes::kv_LineNumber(), 5);
      // Going back reads the same lines again.
      tes::kv_RestorePos(at);
      EXPECT_EQ(tes::kv_GetInt(b), 0);
      EXPECT_EQ(b, -2);
      tes::kv_Close();
    }
  }
}

TEST_F(KeyValueFileTest, LongTextComesBackWhole) {
  const std::string path = dir.file("long.net");
  // 600 characters are more than the reader takes in as one line, so the text arrives in pieces
  // that have to be joined again.
  const std::string text(600, 'x');
  ASSERT_EQ(tes::kv_OpenWrite(path.c_str(), "TESSAR"), 0);
  tes::kv_PutText("Edit Field", text);
  tes::kv_PutInt("After", 7);
  ASSERT_EQ(tes::kv_Close(), 0);
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  std::string got;
  EXPECT_EQ(tes::kv_GetWholeText(got), 0);
  EXPECT_EQ(got, text);
  int v = 0;
  // Reading the next key shows that every piece of the long text was consumed and nothing beyond
  // it.
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 7);
}

TEST_F(KeyValueFileTest, APipeOrFolderIsRefusedWithTheReason) {
  const std::string pipe = dir.file("pipe.net");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Without a writer a plain open of the pipe would wait for ever.
  ::alarm(20);
  // If the open did block, the alarm would end the test process after 20 seconds instead of
  // hanging the run. It is cancelled right afterwards.
  EXPECT_EQ(tes::kv_OpenRead(pipe.c_str(), "TESSAR"), 1);
  ::alarm(0);
  EXPECT_EQ(tes::kv_Error(), "not a plain file");
  EXPECT_EQ(tes::kv_OpenRead(dir.path().c_str(), "TESSAR"), 1);
  // This and the next reason are the system's own error texts, while the one for the pipe comes
  // from the codec.
  EXPECT_EQ(tes::kv_Error(), "Is a directory");
  EXPECT_EQ(tes::kv_OpenRead(dir.file("none.net").c_str(), "TESSAR"), 1);
  EXPECT_EQ(tes::kv_Error(), "No such file or directory");
}

TEST_F(KeyValueFileTest, FindAndExpectMatchKeysAfterLeadingBlanks) {
  const std::string path = dir.file("f.net");
  write_File(path,
             "$TESSAR\n"
             "Junk:1\n"
             "module number:2\n"
             "Module Number      :3\n"
             "  outputs          :00001 00256 00000 00000 00000 00000 00000 \n"
             "  values           :00100 70000 -00005 \n"
             "  outputs          :00000\n"
             "Tail:9\n");
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  int v = 0;
  // Find passes over lines with other keys until one matches, here the third after the header.
  EXPECT_EQ(tes::kv_FindInt("Module Number", v), 0);  // case-sensitive: skips "module number"
  EXPECT_EQ(v, 3);
  std::array<std::int16_t, 7> list{};
  // Expect looks only at the next data line and does not search. The blanks in front of the key
  // are ignored.
  EXPECT_EQ(tes::kv_ExpectInts("outputs", list), 0);
  EXPECT_EQ(list[1], 256);
  std::array<std::int32_t, 3> longs{};
  EXPECT_EQ(tes::kv_ExpectLongs("values", longs), 0);
  EXPECT_EQ(longs, (std::array<std::int32_t, 3>{100, 70000, -5}));
  // A line with another key fails and is consumed.
  EXPECT_EQ(tes::kv_ExpectLongs("values", longs), 1);
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 9);
  // The search runs to the end of the file without a match and reports 1.
  EXPECT_EQ(tes::kv_FindInt("Module Number", v), 1);
}

TEST_F(KeyValueFileTest, OutOfRangeNumbers) {
  const std::string path = dir.file("s.net");
  write_File(path,
             "$TESSAR\n"
             "A:99999\n"
             "B:-99999\n"
             "C:51201 -14335 65535 123456789012345678901234567890\n"
             "D:3000000000 -3000000000\n");
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  int v = 0;
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  // A single integer is held to the 16-bit range, so 99999 becomes 32767 and -99999 becomes
  // -32768.
  EXPECT_EQ(v, 32767);
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, -32768);
  // Words keep their low 16 bits: 51201 is the word of slot 200, port 1.
  std::array<std::int16_t, 4> words{};
  EXPECT_EQ(tes::kv_GetInts(words), 0);
  // Lists of words wrap instead of stopping at the limit: 51201 - 65536 = -14335, so the signed
  // and the unsigned spelling of a word read the same, and 65535 reads -1.
  EXPECT_EQ(words[0], -14335);
  EXPECT_EQ(words[1], -14335);
  EXPECT_EQ(words[2], -1);
  std::array<std::int32_t, 2> longs{};
  EXPECT_EQ(tes::kv_ExpectLongs("D", longs), 0);
  // Long values are limited at the ends of the 32-bit range. The lower end is written as a
  // subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(longs, (std::array<std::int32_t, 2>{2147483647, -2147483647 - 1}));
}

TEST_F(KeyValueFileTest, LookaheadAndSavedPositions) {
  const std::string path = dir.file("p.net");
  write_File(path,
             "$TESSAR\n"
             "Count:2\n"
             "$-----\n"
             "---StorageBulk[0]  :3\n"
             " data: 001, 002, 003,\n"
             "After:4\n");
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  int v = 0;
  ASSERT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(tes::kv_LineNumber(), 3);  // header, count and the lookahead
  // The peek sees the comment line itself, which the next read will skip.
  EXPECT_TRUE(tes::kv_PeekHas("$---"));
  tes::KvPosition pos;
  tes::kv_SavePos(pos);
  // The comment is passed over and the value 3 comes from the StorageBulk line.
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 3);
  // The peek ignores letter case, and it covers only the line that comes next: StorageBulk has
  // just been read and is no longer found.
  EXPECT_TRUE(tes::kv_PeekHas("DATA:"));
  EXPECT_FALSE(tes::kv_PeekHas("StorageBulk"));
  std::array<std::int16_t, 8> bytes{};
  EXPECT_EQ(tes::kv_GetInts(bytes), 0);
  // The commas merely separate the numbers, so 001, 002, 003 gives 1, 2, 3.
  EXPECT_EQ(bytes[2], 3);
  // Back to the line after the lookahead at the time of saving.
  tes::kv_RestorePos(pos);
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 3);
  // The search starts behind the StorageBulk line and passes over the data line on its way.
  EXPECT_EQ(tes::kv_FindInt("After", v), 0);
  EXPECT_EQ(v, 4);
}

TEST_F(KeyValueFileTest, LongLinesAreReadAsSeveralLines) {
  const std::string path = dir.file("l.net");
  // The line has 305 characters. The first 255 form one line with the key and 250 digits, which
  // leaves 50 digits for the next.
  std::string longLine = "Long:" + std::string(300, '1') + "\n";
  write_File(path, "$TESSAR\n" + longLine + "Next:5\n");
  ASSERT_EQ(tes::kv_OpenRead(path.c_str(), "TESSAR"), 0);
  int v = 0;
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  // The 250 digits are far beyond the range and are held to the upper 16-bit limit.
  EXPECT_EQ(v, 32767);
  EXPECT_EQ(tes::kv_GetInt(v), 1);  // the remaining 50 digits have no separator
  EXPECT_EQ(tes::kv_GetInt(v), 0);
  EXPECT_EQ(v, 5);
}

TEST_F(KeyValueFileTest, FailedWriteKeepsTheOldFile) {
  const std::string path = dir.file("keep.net");
  write_File(path, "old contents\n");
  // A write-protected target is refused, not replaced.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // The superuser may write to protected files, so the refusal can only be checked for other
  // users.
  if (geteuid() != 0) {
    EXPECT_EQ(tes::kv_OpenWrite(path.c_str(), "HEAD"), 1);
    EXPECT_EQ(read_File(path), "old contents\n");
  }
  // Write permission is given back, since the same file is replaced further down.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // A folder that does not exist.
  EXPECT_EQ(tes::kv_OpenWrite(dir.file("no/such/x.net").c_str(), "HEAD"), 1);
  // A complete write replaces the file and leaves no temporary beside it.
  ASSERT_EQ(tes::kv_OpenWrite(path.c_str(), "HEAD"), 0);
  tes::kv_PutInt("A", 1);
  // New lines are gathered elsewhere until the close succeeds, so a reader sees the old contents
  // or the complete new ones.
  EXPECT_EQ(read_File(path), "old contents\n");  // untouched until closed
  ASSERT_EQ(tes::kv_Close(), 0);
  EXPECT_EQ(body_Of(read_File(path)), "A                  :1\n");
  // A write that is never closed does not replace the file.
  ASSERT_EQ(tes::kv_OpenWrite(path.c_str(), "OTHER"), 0);
  tes::kv_PutInt("B", 2);
  // Opening for reading drops the unfinished write. The header is still HEAD and not OTHER, so the
  // earlier file is intact.
  EXPECT_EQ(tes::kv_OpenRead(path.c_str(), "HEAD"), 0);
  tes::kv_Close();
  EXPECT_EQ(body_Of(read_File(path)), "A                  :1\n");
  // Only keep.net may remain in the folder; a temporary left by the completed or the abandoned
  // write would raise the count.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
