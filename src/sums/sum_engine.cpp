#include "sums/sum_engine.h"

#include <algorithm>
#include <cmath>

namespace sumcheck {

int error_number_of(FileError error) {
  switch (error) {
    case FileError::NotFound: return 53;      // file not found
    case FileError::TooManyFiles: return 67;  // too many files
    case FileError::DeviceError: return 57;   // device I/O error
    case FileError::AccessDenied:
    case FileError::None: break;
  }
  return 75;  // path/file access error
}

struct SumEngine::FileRun {
  float entry_index;
  float entry_count;
  RunMode mode;
  std::int64_t length;   // L: the bytes to sum, size minus one
  std::int64_t summed;   // J: bytes of this file summed so far
  ByteSums sums;
};

float measure_entry(SumEngine& engine, int entry_index, std::string_view name, float entry_count,
                    RunMode mode, FileResult& result) {
  const SumOutcome outcome = engine.compute_file_sums(entry_index, name, entry_count, mode, result);
  if (outcome.error_flag == 0) {
    store_outcome(outcome, result);
    result.presence = 1;
  } else {
    result.presence = -1;
  }
  return outcome.error_flag;
}

SumEngine::SumEngine(Console& console, FileAccess& files) : console_(console), files_(files) {}

SumOutcome SumEngine::compute_file_sums(int entry_index, std::string_view name,
                                        float entry_count, RunMode mode, FileResult& result) {
  file1_.reset();  // close all files
  SumOutcome outcome;
  if (!files_.present(name)) {
    result.presence = -1;
    outcome.error_flag = 1;
    return outcome;
  }
  result.presence = 1;

  FileError error = FileError::None;
  file1_ = files_.open_read(name, error);
  if (!file1_) console_.report_fatal_error(error_number_of(error), location::kRawOpen);

  FileRun run{static_cast<float>(entry_index), entry_count, mode, file1_->size() - 1, 0, {}};
  outcome.length = static_cast<float>(run.length);

  console_.end_line();
  console_.put_item("The file: ");
  console_.put_number(run.entry_index);
  console_.put_item(name);
  console_.put_item(" was found ");
  console_.end_line();
  console_.put_item("Processing Sumchecks now");
  console_.end_line();
  console_.tick();

  // The bytes at positions 1 to L, read in whole blocks of chunks.
  if (buffer_.empty() && run.length > 0) buffer_.resize(kBlockLength);
  while (run.summed < run.length) {
    const std::int64_t position = run.summed + 1;
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kBlockLength), run.length - run.summed));
    const auto got = file1_->read_at(
        position, std::span(reinterpret_cast<std::byte*>(buffer_.data()), wanted));
    if (got.error != FileError::None) {
      // The chunk the read failed in was never delivered; those before it were.
      sum_range(run, buffer_.data(), got.count / kChunkLength * kChunkLength);
      console_.report_fatal_error(error_number_of(FileError::DeviceError), location::kRead);
    }
    sum_range(run, buffer_.data(), got.count);
    // A file cut short while it is summed: the next byte does not exist.
    if (got.count < wanted) console_.report_fatal_error(5, location::kShortRead);
    console_.tick();
  }

  outcome.byte_sum = static_cast<double>(run.sums.byte_sum);
  outcome.masked_sum = static_cast<double>(run.sums.masked_sum);
  outcome.xor_sum = static_cast<double>(run.sums.xor_sum);
  return outcome;
}

void SumEngine::sum_range(FileRun& run, const unsigned char* bytes, std::size_t count) {
  std::size_t i = 0;
  // The keyboard is looked at once per block; every key waiting then is
  // taken by one byte each, in order, exactly as a poll per byte would.
  for (std::size_t waiting = count > 0 ? console_.keys_waiting() : 0; waiting > 0 && i < count;
       --waiting, ++i) {
    const std::string key = console_.take_key();
    if (key == "S" && run.mode == RunMode::Calculation) console_.end_program();
    add_byte_sums(bytes[i], run.sums);
    ++run.summed;
    if (++progress_counter_ >= kProgressInterval) {
      progress_counter_ = 0;
      write_progress_line(run);
    }
  }
  while (i < count) {
    const std::size_t step =
        std::min<std::size_t>(count - i, static_cast<std::size_t>(kProgressInterval - progress_counter_));
    add_block_sums(bytes + i, step, run.sums);
    i += step;
    run.summed += static_cast<std::int64_t>(step);
    progress_counter_ += static_cast<int>(step);
    if (progress_counter_ >= kProgressInterval) {
      progress_counter_ = 0;
      write_progress_line(run);
    }
  }
}

void SumEngine::write_progress_line(const FileRun& run) {
  const auto percentage = static_cast<float>(static_cast<double>(run.summed) * 100.0 /
                                             static_cast<double>(run.length));
  console_.set_position(std::nullopt, 1);
  console_.put_item("doing file");
  console_.put_number(run.entry_index);
  console_.put_item(" of ");
  console_.put_number(run.entry_count);
  console_.put_item(" percent file done ");
  console_.put_number(std::trunc(percentage));
  console_.put_item("            ");
}

}  // namespace sumcheck
