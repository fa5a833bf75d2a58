// String and file helpers shared by tessar and teshelp.
//
// They work on NUL-terminated byte strings in caller buffers, with 16-bit
// signed lengths and positions. Bytes are signed: 128..255 read as negative,
// so a "blank" is any byte whose signed value is 32 or less (space, control
// characters and every byte 128..255), and a test for "32 or more" is false
// for those bytes.
//
// Lengths above 32767 are reported as 32767. The searching and token
// functions see a longer text as its first 32767 bytes, so every position
// fits the 16-bit result. Functions that build text into a buffer take it as
// a span and never write past it: a token that does not fit is cut (and
// still terminated) while the returned position is the one the whole token
// would give. When a token function returns -1, out is left as it was.
#pragma once

#include <cstdint>
#include <span>

namespace tes {

// ---- counting and searching ---------------------------------------------

// Bytes equal to ch before the first byte below 32 (signed).
std::int16_t GFcount_chars(const char* text, char ch);
// Bytes before the first byte of 31 or less (signed).
std::int16_t GFlen(const char* text);
// 1-based position of the first occurrence of pattern in text; 0 when there
// is none. An empty pattern is found at position 1.
std::int16_t GFindex(const char* text, const char* pattern);
// The decimal number right after the first ch in text (white space skipped,
// optional sign, digits); read from the second byte when ch does not occur;
// 0 without digits. Saturates at the 32-bit limits.
std::int32_t GFget_intaftertoken(const char* text, char ch);
// 1 when text matches pattern: either pattern is a substring of text, or the
// walk with "*" (skip to the next literal, no backtracking) succeeds. Both
// are compared as trimmed; the caller's strings are left as they are.
std::int16_t GFstr_match_wildcard(const char* text, const char* pattern);

// ---- trimming and case ---------------------------------------------------

// Moves the text after the leading blanks to the front; returns the new
// length. All blanks (or empty): unchanged, returns 0.
std::int16_t GFstr_lead(char* text);
// Cuts the trailing blanks; returns the new length.
std::int16_t GFstr_trim(char* text);
// Trims, then turns a..z into A..Z up to the first byte below 32.
void GFstr_upcase(char* text);
// Replaces every oldCh by newCh over the string's length.
void GFstr_changechars(char oldCh, char newCh, char* text);

// ---- paths ("/" only) ----------------------------------------------------

// Keeps the part after the last "/" and returns 1; 0 when there is no "/".
std::int16_t GFstrip_dir(char* path);
// Keeps the part before the last "/" and returns 1; without "/" the path
// becomes empty and 0 is returned.
std::int16_t GFstrip_fname(char* path);

// ---- tokens --------------------------------------------------------------

// Copies text from start up to and including the next ch into out; returns
// the position after that ch, or -1 when start is not inside the text. When
// no ch follows, the rest of the text is the token and the text's length is
// returned.
std::int16_t GFstr_token(std::int16_t start, char ch, const char* text, std::span<char> out);
// Skips n bytes equal to ch from start, copies up to (not including) the next
// ch and returns that ch's position; -1 when n < 1, start is outside the
// text or fewer than n ch follow. Without a closing ch
// the token runs to the end and the text's length is returned.
std::int16_t GFstr_nthtoken(std::int16_t start, std::int16_t n, char ch, const char* text,
                            std::span<char> out);
// The older token walk: steps over n tokens from start (a ch alone is an
// empty token), then copies as many bytes as the last token had, taken from
// the position reached, and returns that position plus the length. -1 when
// n < 1 or a step starts at or past the end. A token without a closing ch
// runs to the end; a copy that meets the end of the text stops there and the
// end's position is returned.
std::int16_t GFstr_nthtokenold(std::int16_t start, std::int16_t n, char ch, const char* text,
                               std::span<char> out);
// Trims list, then fills out with list's ch-tokens (each with its
// delimiter) in ascending strcmp order against the ","-tokens already in
// out. Returns the position reached in list: its length when every token was
// sorted, else the start of the first token that did not fit into out.
std::int16_t GFstr_sort(char ch, char* list, std::span<char> out);

// ---- files ---------------------------------------------------------------

// The file's size in bytes as a 16-bit value (sizes above 32767 wrap, as the
// old interface did); -1 when it cannot be opened.
std::int16_t GFget_filesize(const char* path);
// The whole size, for callers that must not be fooled by the wrap; -1 when
// the file cannot be opened.
std::int64_t GFget_filesize_long(const char* path);

// ---- kept for the interface: no effect, constant result ------------------

template <typename... Args> constexpr std::int16_t GFget_dir_listing(const Args&...) { return 0; }
template <typename... Args> constexpr std::int16_t GFget_nth_filetoken(const Args&...) { return 0; }
template <typename... Args> constexpr std::int16_t GFget_nth_filetoken2(const Args&...) { return 0; }
template <typename... Args> constexpr std::int16_t GFhowmany(const Args&...) { return 0; }
template <typename... Args> constexpr std::int16_t GFis_dir(const Args&...) { return 0; }
template <typename... Args> constexpr std::int16_t GFis_file(const Args&...) { return 1; }
template <typename... Args> constexpr std::int16_t GF_izzitAlive(const Args&...) { return 0; }
template <typename... Args> constexpr std::int16_t GF_izzitAlive2(const Args&...) { return 0; }
template <typename... Args> constexpr std::int16_t GFscan_dirs(const Args&...) { return 2; }
template <typename... Args> constexpr std::int16_t GF_spawnit(const Args&...) { return 0; }
// The viewer ignores the result.
template <typename... Args> constexpr std::int16_t GF_Symbiont(const Args&...) { return 0; }

}  // namespace tes
