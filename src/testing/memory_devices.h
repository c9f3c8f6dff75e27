// In-memory devices: a display that only counts what it was shown, a key
// queue filled by hand, a scripted printer and files held in memory. For
// the tests, the fuzzers and the benchmarks; never in a shipped program.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "files/file_access.h"
#include "keys/key_source.h"
#include "print/printer_port.h"
#include "screen/display.h"
#include "screen/text_screen.h"

namespace sumcheck {

// A screen row as a test compares it: without its trailing blanks.
inline std::string trimmed(std::string_view row) {
  const auto end = row.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : row.substr(0, end + 1));
}

// A display that counts what it was shown; with `keep_wait_screen`, it
// also keeps the rows (trimmed) of the screen as the last wait for a key
// showed it.
class MemoryDisplay : public Display {
 public:
  void update(TextScreen& screen, Moment moment) override {
    ++updates;
    if (moment == Moment::BeforeWait) ++waits;
    if (moment == Moment::BeforeWait && keep_wait_screen) {
      wait_screen.clear();
      for (int r = 1; r <= TextScreen::kRows; ++r) wait_screen.push_back(trimmed(screen.row_text(r)));
    }
    if (moment == Moment::Repaint) ++repaints;
    if (moment == Moment::End) ended = true;
  }
  int updates = 0;
  int waits = 0;
  int repaints = 0;
  bool ended = false;
  bool keep_wait_screen = false;
  std::vector<std::string> wait_screen;
};

// Keys queued up front; once they are used up the input has ended unless
// more are added. Keys "typed at prompts" reach only questions: no poll
// sees them, as if each were typed when its question came. `wake()` makes
// the next refresh or wait report a wake.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::string_view typed) { type(typed); }

  // Each character one key; "\n" is Enter.
  void type(std::string_view typed) {
    for (char c : typed) {
      keys.push_back(c == '\n' ? Key{keys::kEnter, 0} : Key{static_cast<unsigned char>(c), 0});
    }
  }
  void press(Key key) { keys.push_back(key); }
  void wake() { wake_pending = true; }

  std::size_t refresh() override {
    ++refreshes;
    wake_seen = wake_seen || wake_pending;
    wake_pending = false;
    return typed_at_prompts ? 0 : keys.size();
  }
  std::optional<Key> take() override { return typed_at_prompts ? std::nullopt : next(); }
  Waited wait() override {
    if (wake_pending) {
      wake_pending = false;
      return {Waited::What::Wake, {}};
    }
    if (const std::optional<Key> key = next()) return {Waited::What::Key, *key};
    return {Waited::What::Ended, {}};
  }
  bool take_wake() override {
    const bool was = wake_seen;
    wake_seen = false;
    return was;
  }
  bool look_for_wake() override {
    ++looks_for_wake;
    wake_seen = wake_seen || wake_pending;
    wake_pending = false;
    return take_wake();
  }

  std::deque<Key> keys;
  bool typed_at_prompts = false;
  int refreshes = 0;
  int looks_for_wake = 0;

 private:
  bool wake_pending = false;  // set by wake(), not yet seen
  bool wake_seen = false;     // seen by refresh, not yet taken
  std::optional<Key> next() {
    if (keys.empty()) return std::nullopt;
    const Key k = keys.front();
    keys.pop_front();
    return k;
  }
};

// A console of memory devices: the screen, a display that only counts and a
// key queue. Test rigs build on it.
struct MemoryConsole {
  explicit MemoryConsole(int width = TextScreen::kMaxWidth) : screen(width) {}
  TextScreen screen;
  MemoryDisplay display;
  ScriptedKeys keys;
  Console console{screen, display, keys};
};

// A printer that keeps what it was sent and reports, for the n-th byte
// (counted from 0), the status the script gives it, and at the end of the
// report `at_finish`. Made with what the program does meanwhile, it keeps
// the program waiting at the bytes of `waits_at`, calling that once each.
class ScriptedPrinter : public PrinterPort {
 public:
  ScriptedPrinter() = default;
  explicit ScriptedPrinter(Meanwhile meanwhile) : meanwhile_(std::move(meanwhile)) {}

  PrinterStatus send(unsigned char byte) override {
    if (waits_at.count(sent.size()) != 0 && meanwhile_) meanwhile_();
    const auto it = script.find(sent.size());
    const PrinterStatus status = it == script.end() ? PrinterStatus{} : it->second;
    if (printer_error_number(status) == 0) sent.push_back(static_cast<char>(byte));
    ++calls;
    return status;
  }
  PrinterStatus finish() override {
    ++finishes;
    return at_finish;
  }
  std::map<std::size_t, PrinterStatus> script;
  std::set<std::size_t> waits_at;
  PrinterStatus at_finish;
  std::string sent;  // the bytes it took
  int calls = 0;
  int finishes = 0;

 private:
  Meanwhile meanwhile_;
};

// Files held in memory, with the faults a real file system can show. A
// file is opened as it stands then: changed or added again later under its
// name, it is another file (another identity), and what was opened before
// still reads the old bytes. A read still under way when the MemoryFiles
// goes never touches freed memory.
class MemoryFiles : public FileAccess {
 public:
  struct File;
  using ReadLog = std::vector<std::pair<std::int64_t, std::size_t>>;  // position and size asked
  // A read as it came: which file, where, and by which thread.
  struct Read {
    std::uint64_t serial;
    std::int64_t position;
    std::thread::id thread;
  };

 private:
  struct Store;
  std::shared_ptr<Store> store_;  // first: the members below refer into it

 public:
  struct File {
    std::string bytes;
    FileError open_error = FileError::None;      // the raw-access open fails so
    FileError presence_error = FileError::None;  // the presence test fails so
    std::int64_t read_error_at = -1;             // reads stop with read_error here
    FileError read_error = FileError::DeviceError;
    std::int64_t claimed_size = -1;  // the size told at open, if not the real one
    std::uint64_t serial = 0;        // which file this is: a new one at every add
    bool uncached = false;           // says most of it must come from the device
  };
  MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  File& add(const std::string& name, std::string bytes) {
    File& f = files[name];
    f = File{};
    f.bytes = std::move(bytes);
    f.serial = ++serials_;
    return f;
  }
  // A copy of a file on disk under `name`.
  File& add_copy(const std::string& name, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return add(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }

  // Its own presence test, not the open's: a file whose raw-access open
  // fails (open_error) still passes it, as one changed between the two
  // opens would; one with a presence_error fails it.
  bool present(std::string_view name, FileIdentity& found, FileError& error) override {
    if (!take_handle(error)) return false;
    const auto it = find(name);
    --store_->handles;
    if (it == files.end() || it->second.presence_error != FileError::None) {
      error = it == files.end() ? FileError::NotFound : it->second.presence_error;
      return false;
    }
    found = identity_of(it->second);
    return true;
  }

  std::unique_ptr<OpenFile> open_read(std::string_view name, FileError& error) override {
    const auto it = find(name);
    if (it == files.end() || it->second.open_error != FileError::None) {
      error = it == files.end() ? FileError::NotFound : it->second.open_error;
      return nullptr;
    }
    if (!take_handle(error)) return nullptr;
    ++opens;
    return std::make_unique<Open>(store_, it->second);
  }

  // The reads asked for so far, in the order they came.
  ReadLog reads() const;
  std::vector<Read> read_log() const {
    std::lock_guard<std::mutex> lock(store_->log_mutex);
    return store_->read_log;
  }
  // Files open now.
  int handles() const { return store_->handles.load(); }

  std::map<std::string, File>& files;
  // Names that neither the presence test nor an open finds, as if they were
  // gone for now; what was opened under them stays open.
  std::set<std::string> hidden;
  int opens = 0;
  // At most this many files open at once (the presence test's open
  // included), as under a limit on file handles; -1: no limit.
  int handle_limit = -1;

 private:
  struct Store {
    std::map<std::string, File> files;
    std::mutex log_mutex;  // reads may come from several threads
    ReadLog reads;
    std::vector<Read> read_log;
    std::atomic<int> handles{0};  // files open, closed from any thread
  };
  std::map<std::string, File>::iterator find(std::string_view name) {
    const std::string key(name);
    return hidden.count(key) != 0 ? files.end() : files.find(key);
  }
  static FileIdentity identity_of(const File& f) {
    const auto size = f.claimed_size >= 0 ? f.claimed_size : static_cast<std::int64_t>(f.bytes.size());
    return {0, f.serial, size, 0, 0};
  }
  bool take_handle(FileError& error) {
    if (handle_limit >= 0 && store_->handles.load() >= handle_limit) {
      error = FileError::TooManyFiles;
      return false;
    }
    ++store_->handles;
    return true;
  }
  class Open : public OpenFile {
   public:
    Open(std::shared_ptr<Store> store, const File& f) : store_(std::move(store)), f_(f) {}
    ~Open() override { --store_->handles; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    FileIdentity identity() const override { return identity_of(f_); }
    bool mostly_uncached() const override { return f_.uncached; }
    ReadResult read_at(std::int64_t position, std::span<std::byte> buffer) override {
      {
        std::lock_guard<std::mutex> lock(store_->log_mutex);
        store_->reads.emplace_back(position, buffer.size());
        store_->read_log.push_back({f_.serial, position, std::this_thread::get_id()});
      }
      ReadResult r;
      const auto real = static_cast<std::int64_t>(f_.bytes.size());
      std::int64_t end = std::min<std::int64_t>(real, position + static_cast<std::int64_t>(buffer.size()));
      if (f_.read_error_at >= 0 && f_.read_error_at < end) {
        end = std::max(position, f_.read_error_at);
        r.error = f_.read_error;
      }
      if (end > position) {
        r.count = static_cast<std::size_t>(end - position);
        std::memcpy(buffer.data(), f_.bytes.data() + position, r.count);
      }
      return r;
    }

   private:
    std::shared_ptr<Store> store_;
    const File f_;  // as it stood when opened
  };
  std::uint64_t serials_ = 0;
};

inline MemoryFiles::MemoryFiles() : store_(std::make_shared<Store>()), files(store_->files) {}

inline MemoryFiles::ReadLog MemoryFiles::reads() const {
  std::lock_guard<std::mutex> lock(store_->log_mutex);
  return store_->reads;
}

}  // namespace sumcheck
