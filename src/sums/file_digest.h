// The digest of a whole file: 128 bits over every byte, the first one
// included, in order. The three sums skip the first byte and cannot see
// bytes change places; the digest sees both. It is XXH3-128 (libxxhash)
// over pieces of the file, and XXH3-128 again over the pieces' digests in
// file order and the file's size. The pieces are the engine's blocks, so
// that the workers hash each block in the same pass as they sum it. The
// construction is the manifest's own format: changing it, or the piece
// length, changes every stored digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sumcheck {

// 16 bytes, most significant first (XXH3-128's canonical form); all zero in
// a manifest entry means it carries no digest.
using FileDigest = std::array<std::uint8_t, 16>;

// 32 lower-case hexadecimal digits, as the manifest's rows hold a digest.
std::string digest_text(const FileDigest& d);

inline bool has_digest(const FileDigest& d) {
  for (std::uint8_t b : d) {
    if (b != 0) return true;
  }
  return false;
}

// The first piece holds bytes 0 to kPieceLength, that is the first byte and
// the first block of summed bytes; each further piece the next kPieceLength
// bytes, the last one what remains. An empty file has no piece.
inline constexpr std::size_t kPieceLength = 1280 * 200;

// XXH3-128 of one piece, with the fastest code this processor runs.
FileDigest piece_digest(const unsigned char* bytes, std::size_t count);

// A file's digest from its pieces' digests, given in file order: XXH3-128
// of those 16-byte digests one after another, then the file's size as 8
// bytes, least significant first.
class FileDigester {
 public:
  FileDigester();
  ~FileDigester();
  FileDigester(const FileDigester&) = delete;
  FileDigester& operator=(const FileDigester&) = delete;

  void restart();
  void add_piece(const FileDigest& piece);
  FileDigest finish(std::int64_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sumcheck
