// The engine against a plain reading of its rules, byte by byte: chunks of
// 200 bytes read after a seek, one key poll per byte, a progress line when
// the counter reaches 300. Sums, lengths, digests, the counter, the keys
// left and every cell of the screen must agree.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sums/sum_engine.h"
#include "testing/memory_devices.h"
#include "testing/reference_digest.h"

namespace sumcheck {
namespace {

// The rules as a loop over bytes, and the digest of the whole file in one
// go; file errors are not its subject.
SumOutcome reference_sums(Console& console, FileAccess& files, int entry_index, std::string_view name,
                          float entry_count, RunMode mode, int& counter) {
  SumOutcome outcome;
  FileIdentity found;
  FileError error = FileError::None;
  if (!files.present(name, found, error)) {
    outcome.error_flag = 1;
    return outcome;
  }
  const auto file = files.open_read(name, error);
  const std::int64_t length = file->size() - 1;
  outcome.length = static_cast<float>(length);
  std::string whole(static_cast<std::size_t>(length + 1), '\0');
  file->read_at(0, std::span(reinterpret_cast<std::byte*>(whole.data()), whole.size()));
  outcome.digest = reference_digest(whole);
  console.end_line();
  console.put_item("The file: ");
  console.put_number(static_cast<float>(entry_index));
  console.put_item(name);
  console.put_item(" was found ");
  console.end_line();
  console.put_item("Processing Sumchecks now");
  console.end_line();

  std::string buffer(200, '\0');
  auto read_chunk = [&](std::int64_t position, std::int64_t size) {
    buffer.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    file->read_at(position, std::span(reinterpret_cast<std::byte*>(buffer.data()), buffer.size()));
  };
  std::int64_t chunk = length > 200 ? 200 : length;
  read_chunk(1, chunk);
  std::int64_t k = 0;
  for (std::int64_t j = 1; j <= length; ++j) {
    if (++k > chunk) {
      const std::int64_t rest = length - j + 1;
      chunk = rest > 200 ? 200 : rest;
      k = 1;
      read_chunk(j, chunk);
    }
    const auto v = static_cast<unsigned char>(buffer[static_cast<std::size_t>(k - 1)]);
    if (console.poll_key() == "S" && mode == RunMode::Calculation) console.end_program();
    outcome.byte_sum += v;
    outcome.masked_sum += v & 85;
    outcome.xor_sum += v ^ 213;
    if (++counter >= 300) {
      counter = 0;
      const auto pct = static_cast<float>(static_cast<double>(j) * 100.0 / static_cast<double>(length));
      console.set_position(std::nullopt, 1);
      console.put_item("doing file");
      console.put_number(static_cast<float>(entry_index));
      console.put_item(" of ");
      console.put_number(entry_count);
      console.put_item(" percent file done ");
      console.put_number(std::trunc(pct));
      console.put_item("            ");
    }
  }
  return outcome;
}

struct Side : MemoryConsole {
  explicit Side(int width) : MemoryConsole(width) { screen.keep_line_log(true); }
  MemoryFiles files;
  std::optional<ProgramEnd> ended;
};

void expect_same_outcome(const SumOutcome& a, const SumOutcome& b) {
  EXPECT_EQ(a.error_flag, b.error_flag);
  EXPECT_EQ(a.length, b.length);
  EXPECT_EQ(a.byte_sum, b.byte_sum);
  EXPECT_EQ(a.masked_sum, b.masked_sum);
  EXPECT_EQ(a.xor_sum, b.xor_sum);
  EXPECT_EQ(a.digest, b.digest);
}

// Every cell, the output position and every line written.
void expect_same_screen(Side& fast, Side& plain) {
  EXPECT_EQ(fast.screen.row(), plain.screen.row());
  EXPECT_EQ(fast.screen.column(), plain.screen.column());
  for (int r = 1; r <= TextScreen::kRows; ++r)
    EXPECT_EQ(fast.screen.row_text(r), plain.screen.row_text(r)) << r;
  fast.screen.log_partial_row();
  plain.screen.log_partial_row();
  EXPECT_EQ(fast.screen.take_line_log(), plain.screen.take_line_log());
}

struct Case {
  std::size_t size;
  int counter;
  std::string keys;
  RunMode mode = RunMode::Verification;
  int width = 80;
};

void compare(const Case& c, unsigned workers, std::mt19937& gen) {
  SCOPED_TRACE("size " + std::to_string(c.size) + " counter " + std::to_string(c.counter) + " keys " +
               std::to_string(c.keys.size()) + " width " + std::to_string(c.width) + " workers " +
               std::to_string(workers));
  std::string bytes(c.size, '\0');
  for (auto& b : bytes) b = static_cast<char>(gen());
  Side fast(c.width), plain(c.width);
  for (Side* s : {&fast, &plain}) {
    s->files.add("DATA.BIN", bytes);
    s->keys.type(c.keys);
    s->console.put_item("before the file");  // the engine starts with end_line
  }
  SumEngine engine(fast.console, fast.files, workers, 1);  // the workers read every block
  engine.set_progress_counter(c.counter);
  int counter = c.counter;
  SumOutcome a, b;
  try {
    a = engine.compute_file_sums(7, "DATA.BIN", 21, c.mode);
  } catch (const ProgramEnd& end) {
    fast.ended = end;
  }
  try {
    b = reference_sums(plain.console, plain.files, 7, "DATA.BIN", 21, c.mode, counter);
  } catch (const ProgramEnd& end) {
    plain.ended = end;
  }
  ASSERT_EQ(fast.ended.has_value(), plain.ended.has_value());
  if (!fast.ended) {
    expect_same_outcome(a, b);
    EXPECT_EQ(engine.progress_counter(), counter);
  }
  EXPECT_EQ(fast.keys.keys.size(), plain.keys.keys.size());
  expect_same_screen(fast, plain);
}

TEST(SumEngineDifferential, AgreesWithTheByteByByteRules) {
  std::mt19937 gen(20261222);
  std::uniform_int_distribution<int> counter(0, 299);
  const std::size_t block = BlockReader::kBlockLength;
  std::vector<Case> cases;
  for (std::size_t size : {0, 1, 2, 3, 199, 200, 201, 202, 299, 300, 301, 302, 600, 601, 1001}) {
    for (int i = 0; i < 4; ++i) cases.push_back({size, counter(gen), ""});
  }
  for (std::size_t size : {block - 1, block, block + 1, block + 2, 3 * block + 301}) {
    cases.push_back({size, counter(gen), ""});
  }
  // Keys waiting: taken one per byte, the progress lines among them, the
  // stop key in the calculation mode only.
  cases.push_back({5000, 298, "abcdefgh"});
  cases.push_back({5000, 10, std::string(700, 'k')});
  cases.push_back({5000, 10, std::string(650, 'k') + "S", RunMode::Calculation});
  cases.push_back({5000, 10, std::string(650, 'k') + "S", RunMode::Verification});
  // More keys than the first block has bytes: the rest are taken by the
  // next block's first bytes, the stop key among them.
  cases.push_back({3 * block + 7, 10, std::string(block + 299, 'k') + "S", RunMode::Calculation});
  cases.push_back({3, 0, "zzzzzzzzz"});
  // A 40-column screen, where a progress line does not fit one row and so
  // every one of them is written.
  cases.push_back({20000, counter(gen), "", RunMode::Verification, 40});
  cases.push_back({block + 777, counter(gen), "qq", RunMode::Verification, 40});
  for (const Case& c : cases) {
    for (unsigned workers : {0u, 3u}) compare(c, workers, gen);
  }
}

TEST(SumEngineDifferential, AgreesAroundSixteenMebibytes) {
  std::mt19937 gen(16);
  const std::size_t mib16 = std::size_t{1} << 24;
  std::uniform_int_distribution<int> counter(0, 299);
  for (std::size_t size : {mib16 - 1, mib16, mib16 + 1}) compare({size, counter(gen), ""}, 3, gen);
}

// A run over several entries as both modes make it, the engine told the
// entries' names so that it reads on from one file into the next: the
// results, the counter across files, the keys and the screen agree with
// the plain loop file by file. Missing, empty and one-byte files sit
// between files of several blocks; every other file is mostly on its
// device, and read in order.
TEST(SumEngineDifferential, AgreesOverARunOfEntriesReadOnFromFileToFile) {
  std::mt19937 gen(21);
  const std::size_t block = BlockReader::kBlockLength;
  const std::vector<std::optional<std::size_t>> sizes = {
      2 * block + 5, 0, 1, std::nullopt, 3 * block + 7, 250, 999, std::nullopt, std::nullopt, block, 2};
  std::vector<std::string> names;
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    names.push_back("FILE" + std::to_string(i + 1) + ".DAT");
    std::string bytes(sizes[i].value_or(0), '\0');
    for (auto& b : bytes) b = static_cast<char>(gen());
    contents.push_back(std::move(bytes));
  }
  // Read by the caller alone, by workers from the first byte on, and by the
  // caller until the bytes queued call for a worker.
  const struct {
    unsigned workers;
    std::int64_t bytes_per_worker;
  } readers[] = {{0, 1}, {1, 1}, {3, 1}, {3, 600000}};
  for (const auto& reader : readers) {
    for (const std::string& keys : {std::string(), std::string(900, 'k')}) {
      SCOPED_TRACE("workers " + std::to_string(reader.workers) + " each " +
                   std::to_string(reader.bytes_per_worker) + " keys " + std::to_string(keys.size()));
      Side fast(80), plain(80);
      for (Side* side : {&fast, &plain}) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
          if (sizes[i]) side->files.add(names[i], contents[i]).uncached = i % 2 == 0;
        }
        side->keys.type(keys);
      }
      SumEngine engine(fast.console, fast.files, reader.workers, reader.bytes_per_worker);
      engine.expect_entries(names);
      int counter = 0;
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const int entry = static_cast<int>(i) + 1;
        const SumOutcome a = engine.compute_file_sums(entry, names[i], 21, RunMode::Verification);
        const SumOutcome b =
            reference_sums(plain.console, plain.files, entry, names[i], 21, RunMode::Verification, counter);
        expect_same_outcome(a, b);
        EXPECT_EQ(engine.progress_counter(), counter);
        EXPECT_EQ(fast.keys.keys.size(), plain.keys.keys.size());
      }
      expect_same_screen(fast, plain);
    }
  }
}

}  // namespace
}  // namespace sumcheck
