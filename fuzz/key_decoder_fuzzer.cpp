// Terminal bytes to keys. Whatever arrives, in whatever pieces, the
// decoder neither crashes nor keeps bytes for ever, and every key is a key.
// Read a second way, the input builds a stream of typed bytes and whole
// escape sequences (CSI, SS3, OSC, DCS, APC, X10 mouse reports) of every
// shape the standard forms allow: no byte of a whole sequence ever reaches
// the line as a typed character. Each sequence gives at most one key, as
// it does on its own, and that key is an extended key unless the sequence
// is a key of the numeric keypad. An Esc before a typed byte or before a
// whole sequence holds Alt for its key: at most that one key, with Alt.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_decoder.h"

namespace {

using sumcheck::Key;
using sumcheck::KeyDecoder;

// Reads the fuzzer's bytes one by one, 0 once they are used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  unsigned char next() { return at_ < size_ ? data_[at_++] : 0; }
  // A byte from `first` to `last`.
  char in(unsigned char first, unsigned char last) {
    return static_cast<char>(first + next() % (last - first + 1));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::vector<Key> decode(const std::vector<std::string_view>& reads) {
  KeyDecoder decoder;
  std::deque<Key> keys;
  for (const std::string_view r : reads) decoder.feed(r, keys);
  decoder.flush(keys);
  if (decoder.pending()) std::abort();
  return {keys.begin(), keys.end()};
}

void check_keys(const std::deque<Key>& keys) {
  static const std::set<unsigned char> scans = [] {
    std::set<unsigned char> s = {sumcheck::scan::kCtrlAt, sumcheck::scan::kShiftTab};
    for (int k = 0; k <= static_cast<int>(sumcheck::NamedKey::Del); ++k) {
      for (int m = 0; m < 8; ++m) {
        s.insert(sumcheck::pc_scan_code(static_cast<sumcheck::NamedKey>(k),
                                        {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0}));
      }
    }
    for (int c = 1; c < 128; ++c) {
      if (const unsigned char alt = sumcheck::pc_alt_scan_code(static_cast<unsigned char>(c))) s.insert(alt);
    }
    return s;
  }();
  for (const Key& k : keys) {
    if (k.code == 0 && scans.count(k.scan) == 0) std::abort();  // an extended key we never make
    if (k.code != 0 && k.scan != 0) std::abort();
    if (k.code == 127 || k.code == 10) std::abort();  // always Backspace 8 and Enter 13
  }
}

// Any bytes, cut by the first byte into reads of 1 to 8 bytes.
void any_bytes(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::deque<Key> keys;
  const std::size_t piece = 1 + data[0] % 8;
  const auto* bytes = reinterpret_cast<const char*>(data + 1);
  for (std::size_t at = 0; at < size - 1; at += piece) {
    decoder.feed(std::string_view(bytes + at, std::min(piece, size - 1 - at)), keys);
    check_keys(keys);
    keys.clear();
  }
  decoder.flush(keys);
  check_keys(keys);
  if (decoder.pending()) std::abort();
}

// One whole escape sequence of the standard forms, at most the longest.
std::string sequence(Bytes& in) {
  const std::size_t room = KeyDecoder::kLongestSequence;
  std::string s = "\x1b";
  switch (in.next() % 4) {
    case 0: {  // CSI: parameters, intermediates, a final byte
      s += '[';
      const std::size_t params = in.next() % 12, intermediates = in.next() % 3;
      for (std::size_t i = 0; i < params; ++i) s += in.in(0x30, 0x3f);
      for (std::size_t i = 0; i < intermediates; ++i) s += in.in(0x20, 0x2f);
      char final_byte = in.in(0x40, 0x7e);
      // With nothing before it, "M" begins a mouse report and "[" the
      // Linux console's function keys; after one number, "$" ends the
      // sequence (rxvt's Shift keys).
      if (params + intermediates == 0 && (final_byte == 'M' || final_byte == '[')) final_byte = 'A';
      const std::string_view tail = std::string_view(s).substr(2);
      const auto dollar = tail.find('$');
      if (dollar != std::string_view::npos && dollar > 0 &&
          tail.substr(0, dollar).find_first_not_of("0123456789") == std::string_view::npos) {
        s.resize(2 + dollar + 1);
        return s;
      }
      return s + final_byte;
    }
    case 1: {  // SS3: parameters, a final byte
      s += 'O';
      const std::size_t params = in.next() % 4;
      for (std::size_t i = 0; i < params; ++i) s += in.in(0x30, 0x3f);
      return s + in.in(0x40, 0x7e);
    }
    case 2: {  // a string up to BEL or ST
      static constexpr char kIntro[] = {']', 'P', '_', '^', 'X'};
      s += kIntro[in.next() % 5];
      const bool st = in.next() % 2 == 0;
      const std::size_t length = in.next() % (room - 4);
      for (std::size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(in.next());
        if (c == '\a' || c == '\x1b' || c == '\x18' || c == '\x1a') c = ' ';
        s += c;
      }
      return s + (st ? "\x1b\\" : "\a");
    }
    default: {  // an X10 mouse report or a Linux console function key
      if (in.next() % 2 == 0)
        return s + "[M" + static_cast<char>(in.next()) + static_cast<char>(in.next()) +
               static_cast<char>(in.next());
      return s + "[[" + in.in(0x40, 0x7e);
    }
  }
}

bool is_keypad_key(std::string_view seq) {
  return seq.size() >= 3 && seq[1] == 'O' &&
         std::string_view("Mjkmnopqrstuvwxy").find(seq.back()) != std::string_view::npos;
}

void typed_and_sequences(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::size_t piece = 1 + in.next() % 8;
  std::string stream;
  std::vector<Key> expected;
  while (!in.empty()) {
    const unsigned char kind = in.next() % 4;
    // With Alt: an Esc before the typed byte or the sequence.
    const bool alt = kind >= 2;
    if (kind % 2 == 0) {
      const char typed = static_cast<char>(in.next());
      if (typed == '\x1b') continue;
      // After an Esc, a byte that begins a sequence would begin one with
      // what follows.
      if (alt && std::string_view("[O]P_^X").find(typed) != std::string_view::npos) continue;
      const std::vector<Key> alone = decode({std::string_view(&typed, 1)});
      if (alone.size() != 1) std::abort();
      if (alt) {
        stream += '\x1b';
        if (const std::optional<Key> with = sumcheck::with_alt(alone[0])) expected.push_back(*with);
      } else {
        expected.push_back(alone[0]);
      }
      stream += typed;
      continue;
    }
    const std::string seq = sequence(in);
    if (seq.size() > KeyDecoder::kLongestSequence) std::abort();      // the generator's own bound
    if (alt && seq.size() == KeyDecoder::kLongestSequence) continue;  // no room for the Esc
    const std::vector<Key> alone = decode({seq});
    if (alone.size() > 1) std::abort();  // a sequence came apart
    if (alone.size() == 1 && alone[0].code != 0 && !is_keypad_key(seq)) std::abort();  // its bytes were typed
    if (alt) {
      stream += '\x1b';
      if (alone.size() == 1) {
        if (const std::optional<Key> with = sumcheck::with_alt(alone[0])) expected.push_back(*with);
      }
    } else {
      expected.insert(expected.end(), alone.begin(), alone.end());
    }
    stream += seq;
  }
  std::vector<std::string_view> reads;
  for (std::size_t at = 0; at < stream.size(); at += piece)
    reads.push_back(std::string_view(stream).substr(at, piece));
  if (decode(reads) != expected) std::abort();  // in a stream, each decodes as it does alone
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  any_bytes(data, size);
  typed_and_sequences(data, size);
  return 0;
}
