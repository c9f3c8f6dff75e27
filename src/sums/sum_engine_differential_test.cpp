// The engine against a plain reading of its rules, byte by byte: chunks of
// 200 bytes read after a seek, one key poll per byte, a progress line when
// the counter reaches 300. Sums, lengths, digests, the counter, the keys
// left and every report, in order, must agree: the file announced, each
// progress line, each key taken, the stop. Where only the last of several
// progress lines in a row can be seen, the engine reports only that one,
// and each run of them counts as its last.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sums/sum_engine.h"
#include "testing/memory_devices.h"
#include "testing/recording_reporter.h"
#include "testing/reference_digest.h"
#include "testing/sum_engine_probe.h"

namespace sumcheck {
namespace {

// The rules as a loop over bytes, and the digest of the whole file in one
// go; file errors are not its subject.
SumOutcome reference_sums(SumReporter& report, FileAccess& files, int entry_index, std::string_view name,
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
  report.announce_file(entry_index, name);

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
    const std::string key = report.keys_waiting() > 0 ? report.take_key() : std::string();  // the poll
    if (key == "S" && mode == RunMode::Calculation) report.stop();
    outcome.byte_sum += v;
    outcome.masked_sum += v & 85;
    outcome.xor_sum += v ^ 213;
    if (++counter >= 300) {
      counter = 0;
      const auto pct = static_cast<float>(static_cast<double>(j) * 100.0 / static_cast<double>(length));
      report.report_progress(entry_index, entry_count, std::trunc(pct));
    }
  }
  return outcome;
}

struct Side {
  // `suffices`: only the last of several progress lines in a row can be
  // seen, as on an 80-column screen; not so on 40 columns, where the line
  // does not fit its row.
  explicit Side(bool suffices) : report(suffices) {}
  RecordingReporter report;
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

// What was reported, a run of progress lines with nothing between them
// taken as its last where only that one can be seen.
std::vector<std::string> as_seen(const RecordingReporter& report) {
  std::vector<std::string> seen;
  for (const std::string& event : report.written()) {
    const bool progress = event.rfind("progress ", 0) == 0;
    if (progress && report.last_line_suffices && !seen.empty() && seen.back().rfind("progress ", 0) == 0) {
      seen.back() = event;
    } else {
      seen.push_back(event);
    }
  }
  return seen;
}

// Every report, in order, and the keys left.
void expect_same_reports(const Side& fast, const Side& plain) {
  EXPECT_EQ(as_seen(fast.report), as_seen(plain.report));
  EXPECT_EQ(fast.report.keys.size(), plain.report.keys.size());
}

struct Case {
  std::size_t size;
  int counter;
  std::string keys;
  RunMode mode = RunMode::Verification;
  bool suffices = true;  // false: every progress line can be seen
};

void compare(const Case& c, unsigned workers, std::mt19937& gen) {
  SCOPED_TRACE("size " + std::to_string(c.size) + " counter " + std::to_string(c.counter) + " keys " +
               std::to_string(c.keys.size()) + (c.suffices ? "" : " every line seen") + " workers " +
               std::to_string(workers));
  std::string bytes(c.size, '\0');
  for (auto& b : bytes) b = static_cast<char>(gen());
  Side fast(c.suffices), plain(c.suffices);
  for (Side* s : {&fast, &plain}) {
    s->files.add("DATA.BIN", bytes);
    s->report.type(c.keys);
  }
  SumEngine engine(fast.report, fast.files, workers, 1);  // the workers read every block
  SumEngineProbe::set_progress_counter(engine, c.counter);
  int counter = c.counter;
  SumOutcome a, b;
  try {
    a = engine.compute_file_sums(7, "DATA.BIN", 21, c.mode);
  } catch (const ProgramEnd& end) {
    fast.ended = end;
  }
  try {
    b = reference_sums(plain.report, plain.files, 7, "DATA.BIN", 21, c.mode, counter);
  } catch (const ProgramEnd& end) {
    plain.ended = end;
  }
  ASSERT_EQ(fast.ended.has_value(), plain.ended.has_value());
  if (!fast.ended) {
    expect_same_outcome(a, b);
    EXPECT_EQ(SumEngineProbe::progress_counter(engine), counter);
  }
  expect_same_reports(fast, plain);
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
  // As on a 40-column screen, where a progress line does not fit one row
  // and so every one of them is written.
  cases.push_back({20000, counter(gen), "", RunMode::Verification, false});
  cases.push_back({block + 777, counter(gen), "qq", RunMode::Verification, false});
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
// results, the counter across files, the keys and the reports agree with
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
      Side fast(true), plain(true);
      for (Side* side : {&fast, &plain}) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
          if (sizes[i]) side->files.add(names[i], contents[i]).uncached = i % 2 == 0;
        }
        side->report.type(keys);
      }
      SumEngine engine(fast.report, fast.files, reader.workers, reader.bytes_per_worker);
      engine.expect_entries(names);
      int counter = 0;
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const int entry = static_cast<int>(i) + 1;
        const SumOutcome a = engine.compute_file_sums(entry, names[i], 21, RunMode::Verification);
        const SumOutcome b =
            reference_sums(plain.report, plain.files, entry, names[i], 21, RunMode::Verification, counter);
        expect_same_outcome(a, b);
        EXPECT_EQ(SumEngineProbe::progress_counter(engine), counter);
        EXPECT_EQ(fast.report.keys.size(), plain.report.keys.size());
      }
      expect_same_reports(fast, plain);
    }
  }
}

}  // namespace
}  // namespace sumcheck
