// The sum engine: the presence test of one manifest file, its measured
// length, its three byte sums and its digest, the progress line every 300
// bytes and, in the calculation mode, the stop key. What it has to say, and
// the keys, go through its reporter (SumReporter).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_access.h"
#include "sums/block_kernel.h"
#include "sums/block_reader.h"
#include "sums/file_digest.h"
#include "sums/sum_records.h"
#include "sums/sum_reporter.h"

namespace sumcheck {

inline constexpr int kChunkLength = 200;           // the read request of the chunk rule
inline constexpr int kProgressInterval = 300;      // bytes between progress lines
inline constexpr std::string_view kStopKey = "S";  // in the calculation mode only

// Where the fatal error report says a file operation failed.
namespace location {
inline constexpr int kPresenceTest = 310;
inline constexpr int kRawOpen = 320;
inline constexpr int kRead = 330;
inline constexpr int kShortRead = 340;
}  // namespace location

// The error number of the fatal error report for a file error.
int error_number_of(FileError error);

class SumEngine {
 public:
  // Reports to `reporter`, which also holds the keys and the two ends.
  // `reader_workers`: threads that read and sum ahead (0: none), one for
  // each `bytes_per_worker` waiting to be read; BlockReader::workers_for
  // says how many the cores the process may run on call for.
  SumEngine(SumReporter& reporter, FileAccess& files, unsigned reader_workers,
            std::int64_t bytes_per_worker = BlockReader::kBytesPerWorker);

  // The names of entries 1, 2, 3... in the order the callers examine them.
  // While an entry's file is summed, the files of the next entries are
  // opened and read ahead, so that reading never pauses between files; such
  // a file is taken as the raw-access open of its entry once that entry's
  // own presence test passes and finds the same file unchanged.
  void expect_entries(std::vector<std::string> names) { entry_names_ = std::move(names); }

  // What the keyboard's looks are timed by; a test sets a clock of its own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void set_clock(Clock clock) { clock_ = std::move(clock); }

  // Examines the file of one entry; the caller stores the sums and length
  // when the error flag is 0 (measure_entry). The summed file is closed
  // once it is summed (the files opened ahead stay open). The stop key ends
  // the program only in the calculation mode.
  SumOutcome compute_file_sums(int entry_index, std::string_view name, float entry_count, RunMode mode);

 private:
  friend class SumEngineProbe;  // the tests' look inside (testing/sum_engine_probe.h)

  struct FileRun;  // the working values of one call

  // The steps of compute_file_sums, in their order. The presence test at
  // each entry's own turn, judged again with the read-ahead's handles given
  // back when it found none free.
  bool presence_test(std::string_view name, FileIdentity& found);
  // The file opened ahead for the entry taken as its raw-access open, when
  // the name still names it unchanged; else the name opened afresh.
  bool adopt_file_ahead(int entry_index, std::string_view name, const FileIdentity& found);
  void open_afresh(std::string_view name);
  FileRun announce(int entry_index, std::string_view name, float entry_count, RunMode mode);
  // The block loop: blocks in file order, each byte's key and progress line
  // where the 200-byte chunk loop has them, the file errors in their place.
  void sum_blocks(FileRun& run, SumOutcome& outcome);

  // The key-look interval: true when the keyboard is to be looked at for
  // block `block` of `blocks`.
  bool time_to_look_at_keys(std::int64_t block, std::int64_t blocks);
  // Moves on by `count` summed bytes: take_keys, then count_bytes for the
  // rest.
  void advance(FileRun& run, std::int64_t count, bool look_at_keys);
  // The keys waiting (those found before, and new ones when the keyboard is
  // looked at), one per byte, each byte's progress line among them; returns
  // the bytes that took a key.
  std::int64_t take_keys(FileRun& run, std::int64_t count, bool look_at_keys);
  // Bytes that take no key: their progress lines, only the last of them
  // where the reporter says it suffices.
  void count_bytes(FileRun& run, std::int64_t count);
  void write_progress_line(const FileRun& run, std::int64_t summed);

  void close_file();
  // Opens the files of the entries after `entry_index` and queues them.
  void read_ahead_after(int entry_index);
  void drop_ahead();
  // Closes every file opened ahead (waiting for reads under way), and opens
  // one fewer ahead from then on; false when none was open.
  bool give_back_handles();

  // Each look at the keyboard is a system call; a look every few
  // milliseconds takes the same keys one per byte.
  static constexpr std::chrono::milliseconds kKeyLookInterval{2};

  SumReporter& reporter_;
  FileAccess& files_;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  int progress_counter_ = 0;  // bytes summed since the last progress line, across files
  std::chrono::steady_clock::time_point keys_looked_at_{};
  std::size_t keys_left_ = 0;              // keys the last look found that no byte took yet
  std::shared_ptr<OpenFile> summed_file_;  // the file being summed ("file number 1")
  BlockReader reader_;
  std::vector<std::string> entry_names_;
  struct Ahead {
    int entry_index = 0;
    std::string name;
    std::shared_ptr<OpenFile> file;  // open, and queued in the reader unless empty
  };
  // The reader queues the summed file and these behind it; fewer once the
  // handles they held were wanted elsewhere.
  std::size_t files_ahead_ = BlockReader::kMaxQueued - 1;
  std::deque<Ahead> ahead_;  // entries in order, from the next one on
  FileDigester digester_;
};

// Measures one entry as both modes do: the presence status, and the
// engine's outcome stored into the entry's result when the file was summed.
// Returns the error flag.
float measure_entry(SumEngine& engine, int entry_index, std::string_view name, float entry_count,
                    RunMode mode, FileResult& result);

}  // namespace sumcheck
