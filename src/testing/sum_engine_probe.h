// What the engine's tests set and read inside it: the progress counter
// (bytes summed since the last progress line, counted across files), and
// whether the engine still holds the file it summed last. For the tests
// only.
#pragma once

#include "sums/sum_engine.h"

namespace sumcheck {

class SumEngineProbe {
 public:
  static int progress_counter(const SumEngine& engine) { return engine.progress_counter_; }
  static void set_progress_counter(SumEngine& engine, int value) { engine.progress_counter_ = value; }
  static bool file_open(const SumEngine& engine) { return engine.summed_file_ != nullptr; }
};

}  // namespace sumcheck
