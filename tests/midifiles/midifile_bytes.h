// Pieces of Standard MIDI Files for the file tests: building chunks by hand
// and taking written files apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace midifile {

using Bytes = std::vector<std::uint8_t>;

// Builds MIDI files from the inside out: be makes big-endian fields, cat joins pieces, and header
// and track wrap them as chunks. In the other direction, chunks splits a written file again. track
// takes its length from the body, so a chunk with a false length has to be spelled out byte by
// byte. As an example, be(6, 4) gives 00 00 00 06.
inline Bytes be(std::uint32_t v, int n) {
  Bytes out;
  for (int k = n - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes header(int format, int tracks, int division) {
  // The length 6 covers the three two-byte fields after it.
  return cat({Bytes{'M', 'T', 'h', 'd'}, be(6, 4), be(format, 2), be(tracks, 2), be(division, 2)});
}

inline Bytes track(const Bytes& body) { return cat({Bytes{'M', 'T', 'r', 'k'}, be(body.size(), 4), body}); }

inline Bytes end_OfTrack() { return {0x00, 0xFF, 0x2F, 0x00}; }

inline std::string fixture(const std::string& name) {
  // Looks beside this header and not in the current folder, which some tests change.
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

inline Bytes read_Bytes(const std::string& path) {
  const std::string text = testsupport::read_File(path);
  return {text.begin(), text.end()};
}

inline bool write_Bytes(const std::string& path, const Bytes& bytes) {
  return testsupport::write_File(path, std::string(bytes.begin(), bytes.end()));
}

// The chunks of a file: tag and body, in order. Empty when a chunk's length
// does not match what follows.
struct Chunk {
  std::string tag;
  Bytes body;
};
inline std::vector<Chunk> chunks(const Bytes& file) {
  std::vector<Chunk> out;
  std::size_t p = 0;
  while (p + 8 <= file.size()) {
    const std::uint32_t n = (std::uint32_t{file[p + 4]} << 24) | (std::uint32_t{file[p + 5]} << 16) |
                            (std::uint32_t{file[p + 6]} << 8) | file[p + 7];
    // Checked before slicing; one chunk that is too long discards those already found.
    if (p + 8 + n > file.size()) return {};
    out.push_back({std::string(file.begin() + p, file.begin() + p + 4), Bytes(file.begin() + p + 8, file.begin() + p + 8 + n)});
    p += 8 + n;
  }
  // One to seven leftover bytes cannot form a chunk header and also empty the result.
  if (p != file.size()) return {};
  return out;
}

inline bool contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

}  // namespace midifile
