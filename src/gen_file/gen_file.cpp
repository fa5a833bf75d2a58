/*
 * Scans, edits and splits NUL-terminated strings in caller buffers, and reads file sizes. The
 * token functions see the text through position_View, find token ends with next_Delimiter and hand
 * tokens over through copy_Bounded; the trimming and path functions edit the caller's string in
 * place. No state is kept between calls: a caller walks a list by passing the returned position
 * back as the next start.
 */
#include "gen_file/gen_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace tes {

namespace {

constexpr std::size_t maxPosition = std::numeric_limits<std::int16_t>::max();

// Bytes compare as signed, whatever the compiler's char is.
constexpr int signed_Of(char c) { return static_cast<signed char>(c); }
constexpr bool is_Blank(char c) { return signed_Of(c) <= 32; }

std::int16_t clamp16(std::size_t n) {
  return static_cast<std::int16_t>(std::min(n, maxPosition));
}

// The text as the position-based functions see it: at most 32767 bytes,
// never read past its NUL.
std::string_view position_View(const char* text) {
  if (!text) return {};
  std::size_t n = 0;
  while (n < maxPosition && text[n] != '\0') ++n;
  return {text, n};
}

std::string_view trimmed_View(const char* text) {
  // Unlike position_View this has no 32767-byte cap, and only the view shrinks.
  std::string_view v = text ? std::string_view(text) : std::string_view();
  while (!v.empty() && is_Blank(v.back())) v.remove_suffix(1);
  return v;
}

// Copies as much of piece as fits, always terminated (unless out is empty).
void copy_Bounded(std::span<char> out, std::string_view piece) {
  if (out.empty()) return;
  std::size_t n = std::min(piece.size(), out.size() - 1);
  std::memcpy(out.data(), piece.data(), n);
  out[n] = '\0';
}

// Position of ch at or after from, or the text's end. A NUL delimiter is
// never found: it would be the terminator itself.
std::size_t next_Delimiter(std::string_view text, std::size_t from, char ch) {
  if (ch == '\0') return text.size();
  std::size_t f = text.find(ch, from);
  // A real hit is below text.size(), so callers test f against the size to tell a closed token
  // from one that runs to the end.
  return f == std::string_view::npos ? text.size() : f;
}

// unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// ---- counting and searching ---------------------------------------------

std::int16_t GFcount_chars(const char* text, char ch) {
  if (!text) return 0;
  std::size_t count = 0;
  // The NUL is below 32 and ends the loop too. A ch that is itself below 32 (signed) therefore
  // counts as 0.
  for (std::size_t i = 0; signed_Of(text[i]) >= 32; ++i)
    if (text[i] == ch) ++count;
  return clamp16(count);
}

std::int16_t GFlen(const char* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (signed_Of(text[n]) > 31) ++n;
  return clamp16(n);
}

std::int16_t GFindex(const char* text, const char* pattern) {
  if (!text || !pattern) return 0;
  const char* hit = std::strstr(text, pattern);
  if (!hit) return 0;
  std::size_t position = static_cast<std::size_t>(hit - text) + 1;
  // A hit that the 16-bit answer cannot name counts as no hit.
  return position > maxPosition ? 0 : static_cast<std::int16_t>(position);
}

std::int32_t GFget_intaftertoken(const char* text, char ch) {
  if (!text || text[0] == '\0') return 0;
  // strchr would find the terminator for a NUL ch, and hit + 1 would then point past the string.
  // The fallback text + 1 relies on the empty-text check above.
  const char* hit = ch != '\0' ? std::strchr(text, ch) : nullptr;
  const char* p = hit ? hit + 1 : text + 1;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // One more than the largest int, so that a negative number can reach -2147483648; the positive
  // return takes the one off again. Clamping at every digit keeps value * 10 well within 64 bits
  // however many digits follow.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), limit);
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min(value, limit - 1));
}

std::int16_t GFstr_match_wildcard(const char* text, const char* pattern) {
  std::string_view t = trimmed_View(text);
  std::string_view whole = trimmed_View(pattern);
  // An empty or null pattern is found in any text, so it returns 1 here.
  if (t.find(whole) != std::string_view::npos) return 1;

  // The pattern is walked from a copy of at most 128 bytes with every run of
  // "*" made one.
  std::array<char, 128> copy{};
  std::size_t plen = 0;
  for (char c : whole.substr(0, copy.size())) {
    // In a run, the second "*" would be taken below as the literal to look for in the text.
    if (c == '*' && plen > 0 && copy[plen - 1] == '*') continue;
    copy[plen++] = c;
  }
  std::string_view p(copy.data(), plen);

  // Reads past either end give NUL, so text and pattern running out together compare equal and end
  // the walk with 1.
  auto at = [](std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  std::size_t ti = 0;
  std::size_t pi = 0;
  for (;;) {
    char pc = at(p, pi);
    if (pc == '*') {
      char next = at(p, pi + 1);
      if (next == '\0') return 1;
      std::size_t f = t.find(next, ti);
      if (f == std::string_view::npos) return 0;
      // The found character is not consumed; the next round compares it as a literal. The first
      // hit is final: "a*c" matches "abc", but on "abcbc" it stops at the first c and returns 0,
      // since text is left over.
      ti = f;
      ++pi;
      continue;
    }
    if (pc != at(t, ti)) return 0;
    if (pc == '\0') return 1;
    ++pi;
    ++ti;
  }
}

// ---- trimming and case ---------------------------------------------------

std::int16_t GFstr_lead(char* text) {
  if (!text) return 0;
  std::size_t n = std::strlen(text);
  std::size_t first = 0;
  while (first < n && is_Blank(text[first])) ++first;
  if (first == n) return 0;
  // The ranges overlap, hence memmove; the extra byte is the terminator.
  std::memmove(text, text + first, n - first + 1);
  return clamp16(n - first);
}

std::int16_t GFstr_trim(char* text) {
  if (!text) return 0;
  // Bytes from 128 up count as blank, so a word ending in byte 0xE9 loses that byte as well.
  std::size_t n = std::strlen(text);
  while (n > 0 && is_Blank(text[n - 1])) --n;
  text[n] = '\0';
  return clamp16(n);
}

void GFstr_upcase(char* text) {
  if (!text) return;
  GFstr_trim(text);
  for (char* p = text; signed_Of(*p) >= 32; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

void GFstr_changechars(char oldCh, char newCh, char* text) {
  if (!text) return;
  // The length is taken once, so a NUL newCh does not stop the loop: later matches are replaced
  // too.
  std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] == oldCh) text[i] = newCh;
}

// ---- paths ---------------------------------------------------------------

std::int16_t GFstrip_dir(char* path) {
  if (!path) return 0;
  char* slash = std::strrchr(path, '/');
  if (!slash) return 0;
  // A path ending in "/" becomes empty, still with result 1.
  std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
  return 1;
}

std::int16_t GFstrip_fname(char* path) {
  if (!path) return 0;
  char* slash = std::strrchr(path, '/');
  // "/name" also ends up empty but returns 1, so the result tells it from a path without "/".
  if (!slash) {
    path[0] = '\0';
    return 0;
  }
  *slash = '\0';
  return 1;
}

// ---- tokens --------------------------------------------------------------

std::int16_t GFstr_token(std::int16_t start, char ch, const char* text, std::span<char> out) {
  std::string_view t = position_View(text);
  // A start equal to the length is refused, which ends a caller's loop: "ab,c" gives "ab," and 3,
  // then "c" and 4, then -1.
  if (start < 0 || static_cast<std::size_t>(start) >= t.size()) return -1;
  std::size_t from = static_cast<std::size_t>(start);
  std::size_t f = next_Delimiter(t, from, ch);
  std::size_t end = f < t.size() ? f + 1 : t.size();
  copy_Bounded(out, t.substr(from, end - from));
  return static_cast<std::int16_t>(end);
}

std::int16_t GFstr_nthtoken(std::int16_t start, std::int16_t n, char ch, const char* text,
                            std::span<char> out) {
  std::string_view t = position_View(text);
  if (n < 1 || start < 0 || static_cast<std::size_t>(start) > t.size()) return -1;
  std::size_t pos = static_cast<std::size_t>(start);
  // Each pass moves just behind one ch, so the text before the first ch is not reached. In "a,b,c"
  // from 0 with n = 1, pos becomes 2, "b" is copied and 3 returned. That is the comma itself, so
  // passing 3 back yields "c".
  for (int passed = 0; passed < n; ++passed) {
    std::size_t f = next_Delimiter(t, pos, ch);
    if (f == t.size()) return -1;
    pos = f + 1;
  }
  std::size_t f = next_Delimiter(t, pos, ch);
  copy_Bounded(out, t.substr(pos, f - pos));
  return static_cast<std::int16_t>(f);
}

std::int16_t GFstr_nthtokenold(std::int16_t start, std::int16_t n, char ch, const char* text,
                               std::span<char> out) {
  std::string_view t = position_View(text);
  if (n < 1 || start < 0) return -1;
  std::size_t pos = static_cast<std::size_t>(start);
  std::size_t tokenLen = 0;
  for (int step = 0; step < n; ++step) {
    if (pos >= t.size()) return -1;
    if (t[pos] == ch) {
      tokenLen = 0;
      pos += 1;
      continue;
    }
    std::size_t f = next_Delimiter(t, pos, ch);
    std::size_t end = f < t.size() ? f + 1 : t.size();
    tokenLen = end - pos;
    pos = end;
  }
  // The last token gives only the length; the bytes come from behind it. "ab,c,def" with n = 1
  // steps over "ab," (3 bytes), copies "c,d" from position 3 and returns 6. Every step starts
  // inside the text, so pos is at most t.size() and the subtraction cannot wrap.
  std::size_t copied = std::min(tokenLen, t.size() - pos);
  copy_Bounded(out, t.substr(pos, copied));
  return static_cast<std::int16_t>(pos + copied);
}

std::int16_t GFstr_sort(char ch, char* list, std::span<char> out) {
  GFstr_trim(list);
  if (!out.empty()) out[0] = '\0';
  std::string_view t = position_View(list);
  std::size_t used = 0;
  std::size_t pos = 0;
  while (pos < t.size()) {
    std::size_t f = next_Delimiter(t, pos, ch);
    std::size_t next = f < t.size() ? f + 1 : t.size();
    std::string_view token = t.substr(pos, next - pos);
    // The extra 1 is room for the terminator. Checking before anything moves leaves out holding
    // the complete sorted tokens so far, and the caller can go on from the returned position.
    if (out.empty() || used + token.size() + 1 > out.size()) return static_cast<std::int16_t>(pos);

    // Before the first ","-token of out that sorts after this one.
    std::string_view sorted(out.data(), used);
    std::size_t at = 0;
    while (at < used) {
      std::size_t comma = next_Delimiter(sorted, at, ',');
      std::size_t end = comma < used ? comma + 1 : used;
      // The strict comparison puts a token after its equals, so duplicates are kept in list order.
      if (token < sorted.substr(at, end - at)) break;
      at = end;
    }
    // Opens the gap before the token is copied in. With "a,c," in out, "b," gets at = 2: "c,"
    // moves up two bytes, giving "a,b,c,". The old terminator is not moved, so a new one is
    // written below.
    std::memmove(out.data() + at + token.size(), out.data() + at, used - at);
    std::memcpy(out.data() + at, token.data(), token.size());
    used += token.size();
    out[used] = '\0';
    pos = next;
  }
  return static_cast<std::int16_t>(pos);
}

// ---- files ---------------------------------------------------------------

std::int64_t GFget_filesize_long(const char* path) {
  if (!path) return -1;
  FilePtr file(std::fopen(path, "rb"));
  if (!file) return -1;
  // A folder or a device opens on some systems but has no size to speak of.
  struct stat info {};
  // Asking the open handle rather than the path makes type and size belong to the very file that
  // was opened.
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::int16_t GFget_filesize(const char* path) {
  std::int64_t size = GFget_filesize_long(path);
  // Failure has to be tested before the size is cut to 16 bits: 40000 bytes come out as -25536, so
  // a negative result alone does not mean failure.
  if (size < 0) return -1;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(size & 0xFFFF));
}

}  // namespace tes
