#include "gen_file/gen_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace tes;

namespace {

// A writable copy of a literal, with room to spare.
std::vector<char> buf(const std::string& s, std::size_t room = 8) {
  std::vector<char> v(s.begin(), s.end());
  v.resize(s.size() + room, '\0');
  return v;
}

// A buffer filled with a guard byte, to see that nothing is written past the
// part handed to a function.
struct Guarded {
  std::array<char, 64> bytes;
  std::size_t size;
  explicit Guarded(std::size_t n) : size(n) { bytes.fill('#'); }
  std::span<char> out() { return {bytes.data(), size}; }
  std::string text() const { return std::string(bytes.data()); }
  bool guard_Intact() const {
    for (std::size_t i = size; i < bytes.size(); ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

}  // namespace

TEST(GenFileTrim, LeadMovesTextAfterLeadingBlanks) {
  struct Case {
    std::string in, out;
    int result;
  } cases[] = {
      {"   abc", "abc", 3},
      {"   ", "   ", 0},  // only blanks: left alone
      {"", "", 0},
      {"abc ", "abc ", 4},
      {"\t\n\x90x", "x", 1},  // control bytes and 128..255 are blanks
  };
  for (const Case& c : cases) {
    auto b = buf(c.in);
    EXPECT_EQ(GFstr_lead(b.data()), c.result) << c.in;
    EXPECT_STREQ(b.data(), c.out.c_str()) << c.in;
  }
}

TEST(GenFileTrim, TrimCutsTrailingBlanks) {
  struct Case {
    std::string in, out;
    int result;
  } cases[] = {
      {"abc\t ", "abc", 3},
      {"   ", "", 0},
      {"", "", 0},
      {" a b ", " a b", 4},
      {"a\xE9", "a", 1},
  };
  for (const Case& c : cases) {
    auto b = buf(c.in);
    EXPECT_EQ(GFstr_trim(b.data()), c.result) << c.in;
    EXPECT_STREQ(b.data(), c.out.c_str()) << c.in;
  }
}

TEST(GenFileTrim, UpcaseTrimsAndStopsAtControlBytes) {
  auto a = buf("abc1z ");
  GFstr_upcase(a.data());
  EXPECT_STREQ(a.data(), "ABC1Z");
  auto b = buf("ab\ncd");
  GFstr_upcase(b.data());
  EXPECT_STREQ(b.data(), "AB\ncd");
  auto c = buf("x\xE9y");
  GFstr_upcase(c.data());
  EXPECT_STREQ(c.data(), "X\xE9y");
}

TEST(GenFileTrim, ChangecharsCoversWholeString) {
  auto b = buf("a,b\n,c");
  GFstr_changechars(',', ';', b.data());
  EXPECT_STREQ(b.data(), "a;b\n;c");
  GFstr_changechars('\0', 'x', b.data());  // nothing inside the string is a NUL
  EXPECT_STREQ(b.data(), "a;b\n;c");
}

TEST(GenFileSearch, CountLenAndIndex) {
  EXPECT_EQ(GFcount_chars("hello", 'l'), 2);
  EXPECT_EQ(GFcount_chars("hel\nlo", 'l'), 1);
  EXPECT_EQ(GFcount_chars("hel\xE9lo", 'l'), 1);
  EXPECT_EQ(GFlen("hello"), 5);
  EXPECT_EQ(GFlen("hel\rlo"), 3);
  EXPECT_EQ(GFlen("ab\x80"), 2);
  EXPECT_EQ(GFindex("abcd", "bc"), 2);
  EXPECT_EQ(GFindex("abcd", "x"), 0);
  EXPECT_EQ(GFindex("abcd", "abcde"), 0);
  EXPECT_EQ(GFindex("abcd", "d"), 4);
}

TEST(GenFileSearch, IntAfterToken) {
  constexpr auto maxInt = std::numeric_limits<std::int32_t>::max();
  constexpr auto minInt = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* text;
    char ch;
    std::int32_t value;
  } cases[] = {
      {"key=  -42x", '=', -42},
      {"k= +7", '=', 7},
      {"x123", '=', 123},  // no '=': read from the second byte
      {"x", '=', 0},
      {"", '=', 0},
      {"a=", '=', 0},
      {"a=b5", '=', 0},
      {"=99999999999", '=', maxInt},
      {"=-99999999999", '=', minInt},
      {"x7", '\0', 7},  // a NUL delimiter is never "found" past the end
  };
  for (const Case& c : cases) EXPECT_EQ(GFget_intaftertoken(c.text, c.ch), c.value) << c.text;
}

TEST(GenFileSearch, WildcardMatch) {
  struct Case {
    const char* text;
    const char* pattern;
    int result;
  } cases[] = {
      {"middump.txt", "mid*.txt", 1},
      {"song.txt", "*.mid", 0},
      {"song.mid", "*.mid", 1},
      {"abc", "b", 1},          // plain substring
      {"abc  ", "abc\t", 1},    // both trimmed
      {"abcd", "a**d", 1},      // runs of "*" are one
      {"abcd", "a*c", 0},       // pattern ends before the text
      {"abc", "a*", 1},         // trailing "*" takes the rest
      {"aXbXc", "a*Xc", 0},     // no backtracking
      {"", "", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GFstr_match_wildcard(c.text, c.pattern), c.result) << c.text << " vs " << c.pattern;

  // The caller's strings are not changed.
  auto t = buf("song.mid  ");
  auto p = buf("*.mid ");
  EXPECT_EQ(GFstr_match_wildcard(t.data(), p.data()), 1);
  EXPECT_STREQ(t.data(), "song.mid  ");
  EXPECT_STREQ(p.data(), "*.mid ");
}

TEST(GenFilePaths, StripDirAndFname) {
  struct Case {
    std::string in;
    std::string dirOut;
    int dirResult;
    std::string fnameOut;
    int fnameResult;
  } cases[] = {
      {"a/b/c.txt", "c.txt", 1, "a/b", 1},
      {"c.txt", "c.txt", 0, "", 0},
      {"/x", "x", 1, "", 1},
      {"a\\b", "a\\b", 0, "", 0},  // backslash is no separator
      {"dir/", "", 1, "dir", 1},
  };
  for (const Case& c : cases) {
    auto d = buf(c.in);
    EXPECT_EQ(GFstrip_dir(d.data()), c.dirResult) << c.in;
    EXPECT_STREQ(d.data(), c.dirOut.c_str()) << c.in;
    auto f = buf(c.in);
    EXPECT_EQ(GFstrip_fname(f.data()), c.fnameResult) << c.in;
    EXPECT_STREQ(f.data(), c.fnameOut.c_str()) << c.in;
  }
}

TEST(GenFileTokens, TokenKeepsDelimiter) {
  std::array<char, 256> out{};
  EXPECT_EQ(GFstr_token(0, ',', "a,b", out), 2);
  EXPECT_STREQ(out.data(), "a,");
  // The last token has no delimiter: the rest of the text, and the end.
  EXPECT_EQ(GFstr_token(2, ',', "a,b", out), 3);
  EXPECT_STREQ(out.data(), "b");

  std::strcpy(out.data(), "kept");
  EXPECT_EQ(GFstr_token(3, ',', "a,b", out), -1);
  EXPECT_EQ(GFstr_token(-1, ',', "a,b", out), -1);
  EXPECT_EQ(GFstr_token(0, ',', "", out), -1);
  EXPECT_STREQ(out.data(), "kept");
}

TEST(GenFileTokens, NthToken) {
  std::array<char, 256> out{};
  const char* text = "a,bb,ccc";
  EXPECT_EQ(GFstr_nthtoken(0, 1, ',', text, out), 4);
  EXPECT_STREQ(out.data(), "bb");
  EXPECT_EQ(GFstr_nthtoken(0, 2, ',', text, out), 8);  // no closing ',': to the end
  EXPECT_STREQ(out.data(), "ccc");
  EXPECT_EQ(GFstr_nthtoken(2, 1, ',', text, out), 8);
  EXPECT_STREQ(out.data(), "ccc");
  EXPECT_EQ(GFstr_nthtoken(0, 1, ',', ",,x", out), 1);
  EXPECT_STREQ(out.data(), "");

  std::strcpy(out.data(), "kept");
  EXPECT_EQ(GFstr_nthtoken(0, 3, ',', text, out), -1);  // only two ','
  EXPECT_EQ(GFstr_nthtoken(0, 0, ',', text, out), -1);
  EXPECT_EQ(GFstr_nthtoken(0, -2, ',', text, out), -1);
  EXPECT_EQ(GFstr_nthtoken(9, 1, ',', text, out), -1);
  EXPECT_STREQ(out.data(), "kept");
}

TEST(GenFileTokens, NthTokenOld) {
  std::array<char, 256> out{};
  const char* text = "ab,cd,ef";
  // One step over "ab," (3 bytes), then 3 bytes from the next token.
  EXPECT_EQ(GFstr_nthtokenold(0, 1, ',', text, out), 6);
  EXPECT_STREQ(out.data(), "cd,");
  // The copy meets the end of the text: it stops there.
  EXPECT_EQ(GFstr_nthtokenold(0, 2, ',', text, out), 8);
  EXPECT_STREQ(out.data(), "ef");
  // The third token has no ',' and runs to the end; nothing is left to copy.
  EXPECT_EQ(GFstr_nthtokenold(0, 3, ',', text, out), 8);
  EXPECT_STREQ(out.data(), "");
  // A ',' alone is an empty token.
  EXPECT_EQ(GFstr_nthtokenold(0, 1, ',', ",,x", out), 1);
  EXPECT_STREQ(out.data(), "");

  std::strcpy(out.data(), "kept");
  EXPECT_EQ(GFstr_nthtokenold(0, 4, ',', text, out), -1);
  EXPECT_EQ(GFstr_nthtokenold(0, 0, ',', text, out), -1);
  EXPECT_EQ(GFstr_nthtokenold(-3, 1, ',', text, out), -1);
  EXPECT_STREQ(out.data(), "kept");
}

TEST(GenFileTokens, SortOrdersCommaTokens) {
  std::array<char, 256> out{};
  auto list = buf("pear,apple,fig,  ");
  EXPECT_EQ(GFstr_sort(',', list.data(), out), 15);
  EXPECT_STREQ(out.data(), "apple,fig,pear,");
  EXPECT_STREQ(list.data(), "pear,apple,fig,");  // trimmed in place

  auto empty = buf("   ");
  std::strcpy(out.data(), "old");
  EXPECT_EQ(GFstr_sort(',', empty.data(), out), 0);
  EXPECT_STREQ(out.data(), "");
}

TEST(GenFileTokens, SmallOutputBuffersAreNeverOverrun) {
  Guarded token(4);
  EXPECT_EQ(GFstr_token(0, ',', "abcdef,g", token.out()), 7);  // position as for the whole token
  EXPECT_EQ(token.text(), "abc");
  EXPECT_TRUE(token.guard_Intact());

  Guarded nth(3);
  EXPECT_EQ(GFstr_nthtoken(0, 1, ',', "x,longer,y", nth.out()), 8);
  EXPECT_EQ(nth.text(), "lo");
  EXPECT_TRUE(nth.guard_Intact());

  Guarded old(2);
  EXPECT_EQ(GFstr_nthtokenold(0, 1, ',', "abcdef,ghijkl,", old.out()), 14);
  EXPECT_EQ(old.text(), "g");
  EXPECT_TRUE(old.guard_Intact());

  // A token that does not fit stops the sort: its start is returned.
  Guarded sorted(8);
  auto list = buf("pear,apple,fig,");
  EXPECT_EQ(GFstr_sort(',', list.data(), sorted.out()), 5);
  EXPECT_EQ(sorted.text(), "pear,");
  EXPECT_TRUE(sorted.guard_Intact());

  Guarded none(0);
  EXPECT_EQ(GFstr_token(0, ',', "a,b", none.out()), 2);
  EXPECT_TRUE(none.guard_Intact());
}

TEST(GenFileTokens, LongTextsKeepPositionsIn16Bits) {
  std::string huge(40000, 'a');
  huge[35000] = ',';
  std::array<char, 256> out{};
  EXPECT_EQ(GFlen(huge.c_str()), 32767);
  EXPECT_EQ(GFcount_chars(huge.c_str(), 'a'), 32767);
  // The ',' lies beyond what a 16-bit position can name.
  EXPECT_EQ(GFindex(huge.c_str(), ","), 0);
  EXPECT_EQ(GFstr_token(0, ',', huge.c_str(), out), 32767);
  EXPECT_EQ(std::strlen(out.data()), 255u);
  EXPECT_EQ(GFstr_nthtoken(0, 1, ',', huge.c_str(), out), -1);

  auto b = buf(huge + "   ");
  EXPECT_EQ(GFstr_trim(b.data()), 32767);
  EXPECT_EQ(std::strlen(b.data()), 40000u);  // trimming never cuts real text
}

TEST(GenFileFiles, FileSize) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::write_File(dir.file("small.txt"), std::string(100, 'x')));
  ASSERT_TRUE(testsupport::write_File(dir.file("big.txt"), std::string(40000, 'x')));
  ASSERT_TRUE(testsupport::write_File(dir.file("empty.txt"), ""));
  EXPECT_EQ(GFget_filesize(dir.file("small.txt").c_str()), 100);
  EXPECT_EQ(GFget_filesize(dir.file("empty.txt").c_str()), 0);
  EXPECT_EQ(GFget_filesize(dir.file("big.txt").c_str()), static_cast<std::int16_t>(40000 - 65536));
  EXPECT_EQ(GFget_filesize_long(dir.file("big.txt").c_str()), 40000);
  EXPECT_EQ(GFget_filesize(dir.file("missing.txt").c_str()), -1);
  EXPECT_EQ(GFget_filesize(dir.path().c_str()), -1);  // a folder has no file size
  EXPECT_EQ(GFget_filesize(nullptr), -1);
}

TEST(GenFilePlaceholders, ConstantResults) {
  EXPECT_EQ(GFget_dir_listing("x", 3), 0);
  EXPECT_EQ(GFget_nth_filetoken(), 0);
  EXPECT_EQ(GFget_nth_filetoken2(1, 2), 0);
  EXPECT_EQ(GFhowmany("a"), 0);
  EXPECT_EQ(GFis_dir("/"), 0);
  EXPECT_EQ(GFis_file("nothing here"), 1);
  EXPECT_EQ(GF_izzitAlive(), 0);
  EXPECT_EQ(GF_izzitAlive2(7), 0);
  EXPECT_EQ(GFscan_dirs("a", "b"), 2);
  EXPECT_EQ(GF_spawnit("prog"), 0);
  EXPECT_EQ(GF_Symbiont(), 0);
}
