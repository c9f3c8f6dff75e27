#include "sums/sum_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sumcheck {

int error_number_of(FileError error) {
  switch (error) {
    case FileError::NotFound: return 53;      // file not found
    case FileError::TooManyFiles: return 67;  // too many files
    case FileError::DeviceError: return 57;   // device I/O error
    case FileError::AccessDenied:
    case FileError::InUse:
    case FileError::None: break;
  }
  return 75;  // path/file access error
}

float measure_entry(SumEngine& engine, int entry_index, std::string_view name, float entry_count,
                    RunMode mode, FileResult& result) {
  const SumOutcome outcome = engine.compute_file_sums(entry_index, name, entry_count, mode);
  result.presence = outcome.error_flag == 0 ? 1 : -1;
  if (outcome.error_flag == 0) store_outcome(outcome, result);
  return outcome.error_flag;
}

struct SumEngine::FileRun {
  int entry_index;
  float entry_count;
  RunMode mode;
  std::int64_t size;    // in bytes
  std::int64_t length;  // L: the bytes to sum, size minus one
  std::int64_t summed;  // J: bytes of this file summed so far
  // Only the last of several progress lines in a row can ever be seen (the
  // reporter says so): the others are not reported.
  bool last_line_suffices;
};

SumEngine::SumEngine(SumReporter& reporter, FileAccess& files, unsigned reader_workers,
                     std::int64_t bytes_per_worker)
    : reporter_(reporter), files_(files), reader_(reader_workers, bytes_per_worker) {}

void SumEngine::close_file() {
  summed_file_.reset();
}

void SumEngine::read_ahead_after(int entry_index) {
  // Files as far ahead as the reader queues, from the first entry after
  // those already open; a file that will not open ends it, and its entry's
  // own call reports what fails.
  std::size_t next = ahead_.empty() ? static_cast<std::size_t>(entry_index) + 1
                                    : static_cast<std::size_t>(ahead_.back().entry_index) + 1;
  for (; ahead_.size() < files_ahead_ && next >= 2 && next <= entry_names_.size(); ++next) {
    const std::string& name = entry_names_[next - 1];
    FileError ignored = FileError::None;
    std::shared_ptr<OpenFile> file = files_.open_read(name, ignored);
    if (!file) return;
    reader_.queue(file, file->size());
    ahead_.push_back({static_cast<int>(next), name, std::move(file)});
  }
}

void SumEngine::drop_ahead() {
  reader_.clear();
  ahead_.clear();
}

bool SumEngine::give_back_handles() {
  const std::size_t held = ahead_.size();
  ahead_.clear();
  const bool released = reader_.release_files();
  if (held > 0) files_ahead_ = std::min(files_ahead_, held - 1);
  return released || held > 0;
}

SumOutcome SumEngine::compute_file_sums(int entry_index, std::string_view name, float entry_count,
                                        RunMode mode) {
  close_file();  // close all files
  SumOutcome outcome;
  FileIdentity found;
  if (!presence_test(name, found)) {
    read_ahead_after(entry_index);
    outcome.error_flag = 1;
    return outcome;
  }
  if (!adopt_file_ahead(entry_index, name, found)) open_afresh(name);
  FileRun run = announce(entry_index, name, entry_count, mode);
  outcome.length = static_cast<float>(run.length);
  read_ahead_after(entry_index);
  sum_blocks(run, outcome);
  // Its turn is over: the handle goes back at once, not at the next call,
  // which after the last entry never comes (the report to a file printer
  // may need it).
  close_file();
  return outcome;
}

bool SumEngine::presence_test(std::string_view name, FileIdentity& found) {
  FileError error = FileError::None;
  bool present = files_.present(name, found, error);
  // Judged with the read-ahead's handles given back: the files it holds
  // must not make another one missing.
  if (!present && error == FileError::TooManyFiles && give_back_handles()) {
    present = files_.present(name, found, error);
  }
  // With no handle to be had, nothing is known of the file, and a file held
  // by another program is there but cannot be read for a reason outside the
  // copy: neither is missing, and neither has a verdict.
  if (!present && (error == FileError::TooManyFiles || error == FileError::InUse)) {
    reporter_.file_error(error_number_of(error), location::kPresenceTest);
  }
  return present;
}

bool SumEngine::adopt_file_ahead(int entry_index, std::string_view name, const FileIdentity& found) {
  // The file opened ahead for this entry serves as its raw-access open when
  // the name still names that file as it stood then (its identity holds the
  // change time, which a file rewritten in place with its size and
  // modification time set back still moves on: the bytes read ahead of it
  // would be the old ones), and the reader holds no other file before it.
  std::size_t queued_ahead = 0;
  for (const Ahead& a : ahead_) queued_ahead += BlockReader::blocks_of(a.file->size()) > 0 ? 1 : 0;
  if (ahead_.empty() || ahead_.front().entry_index != entry_index || ahead_.front().name != name ||
      ahead_.front().file->identity() != found || reader_.queued() != queued_ahead) {
    return false;
  }
  summed_file_ = std::move(ahead_.front().file);
  ahead_.pop_front();
  return true;
}

void SumEngine::open_afresh(std::string_view name) {
  // The name as it stands now; what was read ahead of it goes.
  drop_ahead();
  FileError error = FileError::None;
  summed_file_ = files_.open_read(name, error);
  if (!summed_file_) reporter_.file_error(error_number_of(error), location::kRawOpen);
  reader_.queue(summed_file_, summed_file_->size());
}

SumEngine::FileRun SumEngine::announce(int entry_index, std::string_view name, float entry_count,
                                       RunMode mode) {
  const FileRun run{.entry_index = entry_index,
                    .entry_count = entry_count,
                    .mode = mode,
                    .size = summed_file_->size(),
                    .length = summed_file_->size() - 1,
                    .summed = 0,
                    .last_line_suffices = reporter_.last_progress_line_suffices(entry_index, entry_count)};
  reporter_.announce_file(entry_index, name);
  reporter_.show_changes();
  return run;
}

void SumEngine::sum_blocks(FileRun& run, SumOutcome& outcome) {
  // The bytes at positions 1 to L, block by block in file order; the
  // digest's pieces come with them.
  ByteSums sums;
  digester_.restart();
  // A read that may keep the engine waiting: the screen shows where it
  // stands meanwhile.
  const auto show_screen = [this] { reporter_.show_before_read(); };
  for (std::int64_t b = 0, blocks = BlockReader::blocks_of(run.size); b < blocks; ++b) {
    const BlockReader::Block block = reader_.next(show_screen);
    const bool look = time_to_look_at_keys(b, blocks);
    if (block.read.error != FileError::None) {
      // The chunk the read failed in was never delivered; those before it were.
      const std::int64_t got = static_cast<std::int64_t>(block.read.count);
      advance(run, got / kChunkLength * kChunkLength, look);
      reporter_.file_error(error_number_of(block.read.error), location::kRead);
    }
    advance(run, static_cast<std::int64_t>(block.read.count), look);
    sums += block.sums;
    digester_.add_piece(block.digest);
    // A file cut short while it is summed: the next byte does not exist.
    if (block.read.count < block.wanted) reporter_.file_error(5, location::kShortRead);
    reporter_.show_changes();
  }
  outcome.byte_sum = static_cast<double>(sums.byte_sum);
  outcome.masked_sum = static_cast<double>(sums.masked_sum);
  outcome.xor_sum = static_cast<double>(sums.xor_sum);
  outcome.digest = digester_.finish(run.size);
}

bool SumEngine::time_to_look_at_keys(std::int64_t block, std::int64_t blocks) {
  // The keyboard is looked at for a file's first and last blocks, and in
  // between every few milliseconds.
  const auto now = clock_();
  const bool look = block == 0 || block + 1 == blocks || now - keys_looked_at_ >= kKeyLookInterval;
  if (look) keys_looked_at_ = now;
  return look;
}

void SumEngine::advance(FileRun& run, std::int64_t count, bool look_at_keys) {
  const std::int64_t keyed = take_keys(run, count, look_at_keys);
  count_bytes(run, count - keyed);
}

std::int64_t SumEngine::take_keys(FileRun& run, std::int64_t count, bool look_at_keys) {
  // Every key waiting when the keyboard is looked at is taken by one byte
  // each, in order, exactly as a poll per byte would; keys that the last
  // look found and no byte took yet come first, looked at or not.
  std::int64_t done = 0;
  std::size_t waiting = count > 0 && look_at_keys ? reporter_.keys_waiting() : keys_left_;
  for (; waiting > 0 && done < count; --waiting, ++done) {
    const std::string key = reporter_.take_key();
    if (key == kStopKey && run.mode == RunMode::Calculation) reporter_.stop();
    ++run.summed;
    if (++progress_counter_ >= kProgressInterval) {
      progress_counter_ = 0;
      write_progress_line(run, run.summed);
    }
  }
  keys_left_ = waiting;
  return done;
}

void SumEngine::count_bytes(FileRun& run, std::int64_t count) {
  // A progress line every 300 bytes of the counter; of those that follow
  // one another with nothing between, only the last where it suffices.
  const std::int64_t lines = (progress_counter_ + count) / kProgressInterval;
  const std::int64_t first = run.summed + kProgressInterval - progress_counter_;
  for (std::int64_t k = run.last_line_suffices ? std::max<std::int64_t>(lines - 1, 0) : 0; k < lines; ++k) {
    write_progress_line(run, first + k * kProgressInterval);
  }
  progress_counter_ = static_cast<int>((progress_counter_ + count) % kProgressInterval);
  run.summed += count;
}

void SumEngine::write_progress_line(const FileRun& run, std::int64_t summed) {
  const auto percentage =
      static_cast<float>(static_cast<double>(summed) * 100.0 / static_cast<double>(run.length));
  reporter_.report_progress(run.entry_index, run.entry_count, std::trunc(percentage));
}

}  // namespace sumcheck
