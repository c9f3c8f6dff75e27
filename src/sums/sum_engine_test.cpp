#include "sums/sum_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/gated_files.h"
#include "testing/memory_devices.h"
#include "testing/recording_reporter.h"
#include "testing/reference_digest.h"
#include "testing/sum_engine_probe.h"

namespace sumcheck {
namespace {

using Events = std::vector<std::string>;

struct Rig {
  // `suffices`: whether only the last of several progress lines in a row
  // can be seen.
  explicit Rig(bool suffices = true) : report(suffices) {}
  RecordingReporter report;
  MemoryFiles files;
  SumEngine engine{report, files, BlockReader::workers_for(4)};  // a machine of four cores
  FileResult result;

  SumOutcome sum(const std::string& name, RunMode mode = RunMode::Verification, int entry = 3) {
    return engine.compute_file_sums(entry, name, 21, mode);
  }
};

// The rule, byte by byte: position 0 is skipped, the rest summed.
ByteSums reference_sums(const std::string& bytes) {
  ByteSums s;
  for (std::size_t i = 1; i < bytes.size(); ++i) add_byte_sums(static_cast<unsigned char>(bytes[i]), s);
  return s;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

TEST(SumEngine, SmallFiles) {
  const struct {
    const char* what;
    std::string bytes;
    float length;
    double byte_sum, masked_sum, xor_sum;
  } cases[] = {
      {"empty", "", -1, 0, 0, 0},
      {"one byte: it is never summed", "\xff", 0, 0, 0, 0},
      {"two bytes: only the second", std::string("\x01\x41", 2), 1, 65, 65, 148},
      {"abc", "abc", 2, 197, 129, 365},
      {"zeros after the first byte", std::string("\x07\0\0\0\0", 5), 4, 0, 0, 4 * 213},
      {"0xff bytes", std::string(3, '\xff'), 2, 510, 170, 84},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.files.add("A.TXT", c.bytes);
    const SumOutcome o = r.sum("A.TXT");
    EXPECT_EQ(o.error_flag, 0);
    EXPECT_EQ(o.length, c.length);
    EXPECT_EQ(o.byte_sum, c.byte_sum);
    EXPECT_EQ(o.masked_sum, c.masked_sum);
    EXPECT_EQ(o.xor_sum, c.xor_sum);
    // Announced, and no progress line.
    EXPECT_EQ(r.report.written(), Events{"file 3 A.TXT"});
    EXPECT_FALSE(SumEngineProbe::file_open(r.engine));  // closed once summed
  }
}

TEST(SumEngine, SizesAroundTheChunkAndBlockBoundariesMatchTheRule) {
  const std::size_t block = BlockReader::kBlockLength;
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{199}, std::size_t{200},
        std::size_t{201}, std::size_t{202}, std::size_t{299}, std::size_t{300}, std::size_t{301},
        std::size_t{401}, std::size_t{1001}, block - 1, block, block + 1, block + 2, 2 * block + 1}) {
    {
      SCOPED_TRACE(n);
      Rig r;
      const std::string bytes = random_bytes(n, static_cast<unsigned>(n));
      r.files.add("B.DAT", bytes);
      const SumOutcome o = r.sum("B.DAT");
      const ByteSums want = reference_sums(bytes);
      EXPECT_EQ(o.length, static_cast<float>(static_cast<long>(n) - 1));
      EXPECT_EQ(o.byte_sum, static_cast<double>(want.byte_sum));
      EXPECT_EQ(o.masked_sum, static_cast<double>(want.masked_sum));
      EXPECT_EQ(o.xor_sum, static_cast<double>(want.xor_sum));
      EXPECT_EQ(o.digest, reference_digest(bytes));
      // One pass: every byte read once, the first with the first block,
      // every other read at a chunk position (1, 201, 401 and so on).
      MemoryFiles::ReadLog reads = r.files.reads();
      std::sort(reads.begin(), reads.end());
      std::int64_t next = 0;
      for (const auto& [position, length] : reads) {
        EXPECT_EQ(position, next);
        EXPECT_TRUE(position == 0 || (position - 1) % kChunkLength == 0) << position;
        EXPECT_GT(length, 0u);
        next = position + static_cast<std::int64_t>(length);
      }
      EXPECT_EQ(next, static_cast<std::int64_t>(n));
      EXPECT_EQ(SumEngineProbe::progress_counter(r.engine),
                n < 2 ? 0 : static_cast<int>((n - 1) % kProgressInterval));
    }
  }
}

TEST(SumEngine, DigestsOfKnownFiles) {
  // The manifest stores these values: the construction must not drift.
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "2c0a8a99dc147d5445c3b49d035665b2"},
      {"abc", "00bb8f5bbcc6694e541b81f687d45e2f"},
      {std::string(BlockReader::kBlockLength + 2, 'x'), "7dae2bf1a2ff7ad3f58013cb43803a30"},  // two pieces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    Rig r;
    r.files.add("K.DAT", c.bytes);
    EXPECT_EQ(digest_text(r.sum("K.DAT").digest), c.digest);
  }
}

TEST(SumEngine, TheDigestSeesWhatTheSumsCannot) {
  // Each change leaves the three sums as they were; the digest differs.
  const std::size_t block = BlockReader::kBlockLength;
  const std::string original = random_bytes(3 * block + 123, 15);
  auto swapped = [&](std::size_t a, std::size_t b, std::size_t n) {
    std::string s = original;
    std::swap_ranges(s.begin() + static_cast<long>(a), s.begin() + static_cast<long>(a + n),
                     s.begin() + static_cast<long>(b));
    return s;
  };
  std::string first_byte = original;
  first_byte[0] = static_cast<char>(first_byte[0] ^ 0x5a);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the first byte changed", first_byte},
      {"two neighbouring bytes swapped", swapped(1000, 1001, 1)},
      {"the bytes either side of a block boundary swapped", swapped(block, block + 1, 1)},
      {"two 200-byte chunks exchanged across a block boundary",
       swapped(1 + 5 * 200, 1 + block + 3 * 200, 200)},
      {"two whole blocks exchanged", swapped(1 + block, 1 + 2 * block, block)},
  };
  for (unsigned workers : {0u, 3u}) {
    RecordingReporter report;
    MemoryFiles files;
    files.add("ORIGINAL.DAT", original);
    for (const auto& c : cases) files.add(c.what, c.bytes);
    SumEngine engine(report, files, workers, 1);
    const SumOutcome want = engine.compute_file_sums(1, "ORIGINAL.DAT", 21, RunMode::Verification);
    EXPECT_EQ(want.digest, reference_digest(original));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers));
      ASSERT_NE(c.bytes, original);
      const SumOutcome o = engine.compute_file_sums(1, c.what, 21, RunMode::Verification);
      EXPECT_EQ(o.length, want.length);
      EXPECT_EQ(o.byte_sum, want.byte_sum);
      EXPECT_EQ(o.masked_sum, want.masked_sum);
      EXPECT_EQ(o.xor_sum, want.xor_sum);
      EXPECT_NE(o.digest, want.digest);
      EXPECT_EQ(o.digest, reference_digest(c.bytes));
    }
  }
}

TEST(SumEngine, ProgressLinesFollowTheCounterAcrossFiles) {
  for (const bool suffices : {false, true}) {
    SCOPED_TRACE(suffices ? "the last of a block's lines suffices" : "every line is seen");
    Rig r(suffices);
    r.files.add("ONE.DAT", std::string(1000, 'a'));  // L = 999: lines at 300, 600, 900
    r.files.add("TWO.DAT", std::string(250, 'b'));   // L = 249: its first line at J = 201
    r.sum("ONE.DAT", RunMode::Verification, 1);
    const Events every_line = {"file 1 ONE.DAT", "progress 1 of 21: 30", "progress 1 of 21: 60",
                               "progress 1 of 21: 90"};
    const Events last_line = {"file 1 ONE.DAT", "progress 1 of 21: 90"};
    EXPECT_EQ(r.report.written(), suffices ? last_line : every_line);
    EXPECT_EQ(SumEngineProbe::progress_counter(r.engine), 99);
    r.report.events.clear();
    r.sum("TWO.DAT", RunMode::Verification, 2);
    EXPECT_EQ(r.report.written(), (Events{"file 2 TWO.DAT", "progress 2 of 21: 80"}));  // 201 * 100 / 249
    EXPECT_EQ(SumEngineProbe::progress_counter(r.engine), 48);
  }
}

TEST(SumEngine, PercentageIsCutNotRounded) {
  const struct {
    int counter;        // the progress counter before the file
    std::size_t size;   // L = size - 1
    const char* shown;  // the last progress line's percentage
  } cases[] = {
      {201, 1001, "99"},  // J = 999 of 1000
      {0, 301, "100"},    // a line on the last byte: J = 300 of 300
      {0, 1000, "90"},
      {299, 2, "100"},  // a one-byte file may get a line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Rig r;
    SumEngineProbe::set_progress_counter(r.engine, c.counter);
    r.files.add("P.DAT", std::string(c.size, 'p'));
    r.sum("P.DAT");
    EXPECT_EQ(r.report.last_progress(), std::string("progress 3 of 21: ") + c.shown);
  }
}

TEST(SumEngine, MissingFileTouchesNothing) {
  Rig r;
  SumEngineProbe::set_progress_counter(r.engine, 123);
  r.files.add("HERE.TXT", "abc");
  r.sum("HERE.TXT");
  const Events before = r.report.events;
  r.result = FileResult{0, 7, 7, 7, 7};
  EXPECT_EQ(measure_entry(r.engine, 4, "GONE.TXT", 21, RunMode::Verification, r.result), 1);
  EXPECT_EQ(r.result.presence, -1);
  EXPECT_EQ(r.result.length, 7);  // what was stored before stays
  EXPECT_EQ(r.result.byte_sum, 7);
  EXPECT_EQ(r.report.events, before);  // nothing reported, not even a look at the keys
  EXPECT_EQ(SumEngineProbe::progress_counter(r.engine), 125);
  EXPECT_FALSE(SumEngineProbe::file_open(r.engine));
}

TEST(SumEngine, KeysAreTakenOnePerByteAndOnlyCapitalSStopsTheCalculationMode) {
  const std::string f10{'\0', 68};  // as the poll gives an extended key
  const struct {
    const char* what;
    RunMode mode;
    std::vector<std::string> keys;
    bool stops;
    std::size_t keys_left;
  } cases[] = {
      {"S in the calculation mode", RunMode::Calculation, {"x", "S"}, true, 0},
      {"lower-case s", RunMode::Calculation, {"s"}, false, 0},
      {"an extended key", RunMode::Calculation, {f10, "S"}, true, 0},
      {"S in the verification run", RunMode::Verification, {"S", "S"}, false, 0},
      {"more keys than bytes", RunMode::Verification, std::vector<std::string>(7, "k"), false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.files.add("K.DAT", "012345");  // five summed bytes
    r.report.keys.assign(c.keys.begin(), c.keys.end());
    bool stopped = false;
    try {
      r.sum("K.DAT", c.mode);
    } catch (const ProgramEnd& end) {
      stopped = end.kind == ProgramEnd::Kind::Normal;
    }
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(r.report.keys.size(), c.keys_left);
  }
}

TEST(SumEngine, StopKeyShowsTheProgressLinesBeforeIt) {
  Rig r;
  SumEngineProbe::set_progress_counter(r.engine, 298);
  r.files.add("K.DAT", std::string(50, 'k'));
  r.report.type("abS");  // byte 2 brings a progress line, byte 3 the stop
  EXPECT_THROW(r.sum("K.DAT", RunMode::Calculation), ProgramEnd);
  const Events stopped = {"file 3 K.DAT",        "key a", "key b",
                          "progress 3 of 21: 4", "key S", "stop"};  // 2 * 100 / 49
  EXPECT_EQ(r.report.written(), stopped);
  EXPECT_EQ(SumEngineProbe::progress_counter(r.engine), 0);  // the stopping byte was not counted
}

// A file that cannot be opened counts as missing, unless it is there but
// cannot be read for a reason outside the copy: no file handle free, or
// another program that holds it and lets no one read it.
TEST(SumEngine, APresenceTestThatFailsIsAMissingFileOrAnError) {
  const struct {
    FileError error;
    int error_number;  // 0: missing, the run goes on
  } cases[] = {
      {FileError::NotFound, 0}, {FileError::AccessDenied, 0},  {FileError::DeviceError, 0},
      {FileError::InUse, 75},   {FileError::TooManyFiles, 67},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error));
    Rig r;
    r.files.add("E.DAT", std::string(1000, 'e')).presence_error = c.error;
    try {
      const SumOutcome outcome = r.sum("E.DAT");
      EXPECT_EQ(c.error_number, 0) << "no error";
      EXPECT_EQ(outcome.error_flag, 1);
      EXPECT_TRUE(r.report.written().empty());
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
      EXPECT_EQ(end.error_number, c.error_number);
      EXPECT_EQ(end.location, location::kPresenceTest);
    }
  }
}

TEST(SumEngine, FileErrorsAfterThePresenceTest) {
  const struct {
    const char* what;
    void (*fault)(MemoryFiles::File&);
    int error_number;
    int location;
    const char* progress;  // the last progress line before the error, or ""
  } cases[] = {
      // Refused before the file is announced.
      {"the raw-access open is refused", [](MemoryFiles::File& f) { f.open_error = FileError::AccessDenied; },
       75, location::kRawOpen, ""},
      {"the file went away before the raw-access open",
       [](MemoryFiles::File& f) { f.open_error = FileError::NotFound; }, 53, location::kRawOpen, ""},
      {"a read error in chunk 4 (bytes 601-800)", [](MemoryFiles::File& f) { f.read_error_at = 700; }, 57,
       location::kRead, "progress 3 of 21: 60"},
      {"a range from byte 700 on locked by another program",
       [](MemoryFiles::File& f) {
         f.read_error_at = 700;
         f.read_error = FileError::InUse;
       },
       75, location::kRead, "progress 3 of 21: 60"},
      // Chunk 5 holds the progress point at byte 900; the bytes before the
      // error in it were never summed, so the line of byte 600 is the last.
      {"a read error in chunk 5 (bytes 801-999), after its progress point",
       [](MemoryFiles::File& f) { f.read_error_at = 950; }, 57, location::kRead, "progress 3 of 21: 60"},
      {"the file is shorter than it was when opened", [](MemoryFiles::File& f) { f.claimed_size = 1500; }, 5,
       location::kShortRead, "progress 3 of 21: 60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    c.fault(r.files.add("E.DAT", std::string(1000, 'e')));
    try {
      r.sum("E.DAT");
      FAIL() << "no error";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
      EXPECT_EQ(end.error_number, c.error_number);
      EXPECT_EQ(end.location, c.location);
    }
    EXPECT_EQ(r.report.last_progress(), c.progress);
    EXPECT_EQ(r.report.written().back(),
              "error " + std::to_string(c.error_number) + " at " + std::to_string(c.location));
    EXPECT_EQ(r.report.written().front() == "file 3 E.DAT", *c.progress != '\0');
  }
}

TEST(SumEngine, FatalReadErrorIsShownWithoutWaitingForReadsThatStall) {
  // Block 1 fails while the reads of the blocks after it never return: the
  // error report comes, and the engine goes, while they are still stalled.
  auto gate = std::make_shared<Gate>();
  GatedFiles files(
      gate, {.block_length = BlockReader::kBlockLength, .blocks = 8, .stall_from = 2, .error_block = 1});
  std::thread watchdog([gate] { gate->watch(std::chrono::seconds(10)); });
  RecordingReporter report;
  std::optional<ProgramEnd> ended;
  {
    SumEngine engine(report, files, 3, 1);  // workers from the first block
    try {
      engine.compute_file_sums(3, "STALL.DAT", 21, RunMode::Verification);
    } catch (const ProgramEnd& end) {
      ended = end;
    }
  }
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    EXPECT_FALSE(gate->opened_by_watchdog) << "the end waited for the stalled reads";
  }
  gate->release();
  watchdog.join();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->kind, ProgramEnd::Kind::Error);
  EXPECT_EQ(ended->error_number, 57);
  EXPECT_EQ(ended->location, location::kRead);
  EXPECT_EQ(report.events.back(), "error 57 at 330");
  // The reads left behind finish and let go of the file.
  EXPECT_TRUE(gate->wait_closed(std::chrono::seconds(10)));
}

TEST(SumEngine, FrameIsDrawnWhileTheEngineWaitsForASlowBlock) {
  // The file's first block is read only once the screen was shown, as it
  // stands, after the file was announced: a display may leave a busy
  // update for later, so only a showing before the read, while the engine
  // waits, can put the announcement in view, whether its own thread reads
  // (no workers) or a worker does.
  for (const unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(workers);
    const std::int64_t blocks = 3;
    auto gate = std::make_shared<Gate>();
    bool announced = false;
    bool shown = false;  // after the announcement; under the gate's mutex
    RecordingReporter report;
    report.on_event = [&](const std::string& event) {
      std::lock_guard<std::mutex> lock(gate->mutex);
      if (event == "file 4 SLOW.DAT") announced = true;
      if (event == "show before read" && announced) shown = true;
      gate->changed.notify_all();
    };
    gate->opens_when = [&] { return shown; };
    GatedFiles files(
        gate,
        {.block_length = BlockReader::kBlockLength, .blocks = blocks, .stall_from = 0, .error_block = -1});
    std::thread watchdog([gate] { gate->watch(std::chrono::seconds(10)); });
    SumOutcome outcome;
    {
      SumEngine engine(report, files, workers, 1);
      outcome = engine.compute_file_sums(4, "SLOW.DAT", 21, RunMode::Verification);
    }
    gate->release();
    watchdog.join();
    gate->opens_when = nullptr;
    EXPECT_FALSE(gate->opened_by_watchdog) << "the screen was not shown while the engine waited";
    const auto length = static_cast<double>(blocks) * BlockReader::kBlockLength;
    EXPECT_EQ(outcome.length, static_cast<float>(length));
    EXPECT_EQ(outcome.byte_sum, 7.0 * length);
  }
}

TEST(SumEngine, ReadingAheadLeavesEveryEntryToItsOwnPresenceTestAndOrder) {
  const std::size_t block = BlockReader::kBlockLength;
  const std::vector<std::string> names = {"ONE.DAT", "TWO.DAT", "THREE.DAT", "FOUR.DAT"};
  const std::vector<std::string> bytes = {random_bytes(2 * block + 3, 1), random_bytes(block + 9, 2),
                                          random_bytes(3 * block, 3), random_bytes(777, 4)};
  auto sums_of = [](const SumOutcome& o) {
    return ByteSums{static_cast<std::uint64_t>(o.byte_sum), static_cast<std::uint64_t>(o.masked_sum),
                    static_cast<std::uint64_t>(o.xor_sum)};
  };
  for (unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(workers);
    RecordingReporter report;
    MemoryFiles files;
    for (std::size_t i = 0; i < names.size(); ++i) files.add(names[i], bytes[i]);
    SumEngine engine(report, files, workers, 1);
    engine.expect_entries(names);
    // FOUR cannot be opened when THREE is summed, but is there by its turn.
    files.hidden = {"FOUR.DAT"};
    EXPECT_EQ(sums_of(engine.compute_file_sums(1, "ONE.DAT", 21, RunMode::Verification)),
              reference_sums(bytes[0]));
    // TWO was opened while ONE was summed; it is gone by its presence test.
    files.hidden = {"TWO.DAT", "FOUR.DAT"};
    EXPECT_EQ(engine.compute_file_sums(2, "TWO.DAT", 21, RunMode::Verification).error_flag, 1);
    EXPECT_EQ(sums_of(engine.compute_file_sums(3, "THREE.DAT", 21, RunMode::Verification)),
              reference_sums(bytes[2]));
    files.hidden.clear();
    EXPECT_EQ(sums_of(engine.compute_file_sums(4, "FOUR.DAT", 21, RunMode::Verification)),
              reference_sums(bytes[3]));
    // Out of turn: entry 2 after 4, then 1 again under another entry number.
    EXPECT_EQ(sums_of(engine.compute_file_sums(2, "TWO.DAT", 21, RunMode::Verification)),
              reference_sums(bytes[1]));
    EXPECT_EQ(sums_of(engine.compute_file_sums(4, "ONE.DAT", 21, RunMode::Verification)),
              reference_sums(bytes[0]));
    EXPECT_FALSE(SumEngineProbe::file_open(engine));  // closed once summed
  }
}

TEST(SumEngine, TheKeyboardIsLookedAtEveryTwoMillisecondsWhileAFileIsSummed) {
  // The engine's clock moves on by `step` for each block; the first and
  // the last block of a file are always looked at.
  const std::int64_t blocks = 12;
  const struct {
    std::chrono::microseconds step;
    int looks;
  } cases[] = {
      {std::chrono::microseconds(2000), 12},  // every block
      {std::chrono::microseconds(1000), 7},   // every other block, and the last
      {std::chrono::microseconds(1999), 7},
      {std::chrono::microseconds(500), 4},  // every fourth, and the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step.count());
    RecordingReporter report;
    MemoryFiles files;
    files.add("KEYS.DAT", random_bytes(1 + blocks * BlockReader::kBlockLength, 7));
    SumEngine engine(report, files, 0);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    engine.set_clock([&] { return now += c.step; });
    engine.compute_file_sums(1, "KEYS.DAT", 21, RunMode::Verification);
    EXPECT_EQ(report.looks, c.looks);
  }
}

TEST(SumEngine, AFileChangedSinceItWasOpenedAheadIsSummedAsItStandsAtItsTurn) {
  // TWO is opened, and read, while ONE is summed; then another file takes
  // its name (as a rename or a rewrite would leave it). Its turn sums the
  // new one.
  const std::size_t block = BlockReader::kBlockLength;
  for (unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(workers);
    RecordingReporter report;
    MemoryFiles files;
    files.add("ONE.DAT", random_bytes(3 * block, 1));
    files.add("TWO.DAT", random_bytes(2 * block, 2));
    SumEngine engine(report, files, workers, 1);
    engine.expect_entries({"ONE.DAT", "TWO.DAT"});
    engine.compute_file_sums(1, "ONE.DAT", 21, RunMode::Verification);
    const std::string changed = random_bytes(2 * block + 100, 3);
    files.add("TWO.DAT", changed);
    const SumOutcome o = engine.compute_file_sums(2, "TWO.DAT", 21, RunMode::Verification);
    EXPECT_EQ(o.length, static_cast<float>(changed.size() - 1));
    EXPECT_EQ(o.byte_sum, static_cast<double>(reference_sums(changed).byte_sum));
    EXPECT_EQ(o.digest, reference_digest(changed));
    EXPECT_EQ(files.opens, 3);  // ONE, TWO ahead, TWO again
  }
}

// Entries 1 to 12 (4, 7 and 10 missing, 6 empty) read with the files of
// the next entries opened ahead, under a limit on open files: their
// outcomes, and how often a file was opened.
struct UnderLimit {
  std::vector<SumOutcome> outcomes;
  int opens = 0;
};
UnderLimit run_under(int handle_limit, unsigned workers) {
  const std::size_t block = BlockReader::kBlockLength;
  RecordingReporter report;
  MemoryFiles files;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 12; ++i) {
    names.push_back(std::to_string(i + 1) + ".DAT");
    if (i % 3 == 0 && i > 0) continue;  // missing
    files.add(names[i],
              i == 5 ? std::string() : random_bytes((i % 3 + 1) * block + i, static_cast<unsigned>(i)));
  }
  files.handle_limit = handle_limit;
  SumEngine engine(report, files, workers, 1);
  engine.expect_entries(names);
  UnderLimit r;
  for (std::size_t i = 0; i < names.size(); ++i) {
    r.outcomes.push_back(
        engine.compute_file_sums(static_cast<int>(i) + 1, names[i], 21, RunMode::Verification));
  }
  r.opens = files.opens;
  return r;
}

TEST(SumEngine, FilesOpenedAheadChangeNoOutcomeWhateverTheHandleLimit) {
  for (unsigned workers : {0u, 3u}) {
    const UnderLimit unlimited = run_under(-1, workers);
    ASSERT_EQ(unlimited.outcomes[3].error_flag, 1);
    for (int limit = 1; limit <= 5; ++limit) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", at most " + std::to_string(limit) + " open");
      const UnderLimit limited = run_under(limit, workers);
      for (std::size_t i = 0; i < unlimited.outcomes.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(limited.outcomes[i].error_flag, unlimited.outcomes[i].error_flag);
        EXPECT_EQ(limited.outcomes[i].length, unlimited.outcomes[i].length);
        EXPECT_EQ(limited.outcomes[i].byte_sum, unlimited.outcomes[i].byte_sum);
        EXPECT_EQ(limited.outcomes[i].digest, unlimited.outcomes[i].digest);
      }
      // Once its files were wanted back, the read-ahead takes fewer: the
      // files it gave back, opened again, are the only extra opens.
      EXPECT_LE(limited.opens, unlimited.opens + 3);
    }
    // With no handle at all the presence test knows nothing: error 67.
    SCOPED_TRACE("no handle");
    try {
      run_under(0, workers);
      FAIL() << "no error";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
      EXPECT_EQ(end.error_number, 67);
      EXPECT_EQ(end.location, location::kPresenceTest);
    }
  }
}

TEST(SumEngine, AFileMostlyOnItsDeviceIsReadInOrderByOneWorkerAtATime) {
  // So the system reads ahead for it as for any reader that goes on where
  // it left off. A file in memory is shared out a block to each worker.
  const std::size_t block = BlockReader::kBlockLength;
  const std::vector<std::string> names = {"ONE.DAT", "TWO.DAT", "THREE.DAT", "FOUR.DAT"};
  RecordingReporter report;
  MemoryFiles files;
  std::vector<std::uint64_t> serials;
  for (std::size_t i = 0; i < names.size(); ++i) {
    MemoryFiles::File& f = files.add(names[i], random_bytes(12 * block + 1, static_cast<unsigned>(i)));
    f.uncached = i != 2;
    serials.push_back(f.serial);
  }
  SumEngine engine(report, files, 4, 1);
  engine.expect_entries(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const SumOutcome o =
        engine.compute_file_sums(static_cast<int>(i) + 1, names[i], 21, RunMode::Verification);
    EXPECT_EQ(o.error_flag, 0);
  }
  const std::vector<MemoryFiles::Read> log = files.read_log();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i == 2) continue;
    SCOPED_TRACE(names[i]);
    std::vector<MemoryFiles::Read> reads;
    std::copy_if(log.begin(), log.end(), std::back_inserter(reads),
                 [&](const MemoryFiles::Read& r) { return r.serial == serials[i]; });
    ASSERT_EQ(reads.size(), 12u);
    for (std::size_t k = 1; k < reads.size(); ++k) {
      EXPECT_GT(reads[k].position, reads[k - 1].position);
      EXPECT_EQ(reads[k].thread, reads[0].thread);  // the ring has room for all of it
    }
  }
}

TEST(SumEngine, WorkersReadOnThroughMoreFilesThanTheQueueHolds) {
  // Each file queued takes the place of the one four files back, while a
  // worker that came too late for that one's last block may still be on
  // its way to the next file: what it looked at there must not be written
  // meanwhile (a race that ThreadSanitizer's build of this test sees, about
  // one run in two: hence several runs), and every file comes out whole.
  // The files' reads take no lock, which would order the threads.
  const std::int64_t blocks = 8;
  const auto length = static_cast<double>(blocks) * BlockReader::kBlockLength;
  std::vector<std::string> names;
  for (int i = 1; i <= 32; ++i) names.push_back(std::to_string(i) + ".DAT");
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    auto gate = std::make_shared<Gate>();
    GatedFiles files(gate, {.block_length = BlockReader::kBlockLength,
                            .blocks = blocks,
                            .stall_from = blocks,  // no read waits
                            .error_block = -1});
    RecordingReporter report;
    SumEngine engine(report, files, BlockReader::kMaxWorkers, 1);
    engine.expect_entries(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const SumOutcome o =
          engine.compute_file_sums(static_cast<int>(i) + 1, names[i], 21, RunMode::Verification);
      EXPECT_EQ(o.length, static_cast<float>(length)) << names[i];
      EXPECT_EQ(o.byte_sum, 7.0 * length) << names[i];
    }
  }
}

TEST(SumEngine, FilesAbove16MiBAreSummedExactly) {
  // 2^24 + 3 bytes of 0xff: the 32-bit lanes and the byte counter of a
  // narrower engine would both overflow or round here.
  const std::size_t n = (std::size_t{1} << 24) + 3;
  Rig r;
  r.files.add("BIG.DAT", std::string(n, '\xff'));
  const SumOutcome o = r.sum("BIG.DAT");
  EXPECT_EQ(o.byte_sum, 255.0 * static_cast<double>(n - 1));
  EXPECT_EQ(o.masked_sum, 85.0 * static_cast<double>(n - 1));
  EXPECT_EQ(o.xor_sum, 42.0 * static_cast<double>(n - 1));
  EXPECT_EQ(o.length, static_cast<float>(n - 1));
  FileResult stored;
  store_outcome(o, stored);
  EXPECT_EQ(stored.byte_sum, static_cast<float>(255.0 * static_cast<double>(n - 1)));
}

TEST(SumEngine, StoredSumsRoundToNearestEven) {
  SumOutcome o;
  o.byte_sum = 16777217;  // halfway between 16777216 and 16777218
  o.masked_sum = 16777219;
  o.xor_sum = 27751447;
  FileResult stored;
  store_outcome(o, stored);
  EXPECT_EQ(stored.byte_sum, 16777216.0f);
  EXPECT_EQ(stored.masked_sum, 16777220.0f);
  EXPECT_EQ(stored.xor_sum, 27751448.0f);
}

}  // namespace
}  // namespace sumcheck
