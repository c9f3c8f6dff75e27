// The built program in xterm, on an X server of the test's own (Xvfb, on a
// Unix socket only): what a terminal with a scrollback of its own keeps of
// the user's lines while the program runs and its window changes size.
// xterm's whole memory (scrollback and screen) is read back through its
// print-everything action, bound to a key that the test sends the window.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

bool have(const std::string& command) {
  return run_shell("command -v " + command + " > /dev/null 2>&1") == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A process started in the background by the shell, ended (with its
// process group) when this goes.
class Background {
 public:
  Background(const fs::path& pid_file, const std::string& command) {
    if (run_shell("setsid sh -c " + quoted(command + " & echo $! > " + quoted(pid_file.string()) + "; wait") +
                  " > /dev/null 2>&1 &") != 0) {
      return;
    }
    for (int i = 0; i < 500 && pid_ <= 0; ++i) {
      std::ifstream(pid_file) >> pid_;
      if (pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Background() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// xterm of 80x25 on an X server of its own, running `command`.
class Xterm {
 public:
  Xterm(const fs::path& dir, const std::string& command) : dir_(dir) {
    const fs::path display_file = dir / "display";
    server_ = std::make_unique<Background>(
        dir / "xvfb.pid", "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3> " +
                              quoted(display_file.string()) + " 2> " + quoted((dir / "xvfb.log").string()));
    for (int i = 0; i < 1000 && display_.empty(); ++i) {
      std::string number;
      std::ifstream(display_file) >> number;
      if (!number.empty()) display_ = ":" + number;
      if (display_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (display_.empty()) return;
    const std::string dump = quoted((dir / "dump").string());
    const std::string part = quoted((dir / "dump.part").string());
    const std::string resources[] = {
        "XTerm*allowSendEvents: true",
        "XTerm*saveLines: 1000",
        "XTerm*printAttributes: 0",
        "XTerm*printerCommand: cat > " + part + " && mv " + part + " " + dump,
        "XTerm.VT100.translations: #override <Key>F12: print-everything()",
    };
    std::string xterm = "DISPLAY=" + display_ + " exec xterm -geometry 80x25 -title sumcheck-under-xterm";
    for (const std::string& r : resources) xterm += " -xrm " + quoted(r);
    xterm += " -e sh -c " + quoted(command) + " 2> " + quoted((dir / "xterm.log").string());
    client_ = std::make_unique<Background>(dir / "xterm.pid", xterm);
    window_ = xdotool("search --sync --name sumcheck-under-xterm");
    while (!window_.empty() && window_.back() == '\n') window_.pop_back();
    if (window_.find('\n') != std::string::npos) window_.clear();
  }
  bool ready() const { return !window_.empty(); }

  // The window's size in pixels ("width height") as it stands, once it is
  // mapped at 80x25, to be made again after a change.
  std::string size_now() const {
    const std::string geometry = xdotool("getwindowgeometry " + window_);
    const auto at = geometry.find("Geometry: ");
    if (at == std::string::npos) return "";
    std::string size = geometry.substr(at + 10, geometry.find('\n', at) - at - 10);
    std::replace(size.begin(), size.end(), 'x', ' ');
    return size;
  }

  std::string xdotool(const std::string& args) const {
    const fs::path out = dir_ / "xdotool.out";
    run_shell("DISPLAY=" + display_ + " timeout 20 xdotool " + args + " > " + quoted(out.string()) +
              " 2> /dev/null");
    return read_text(out);
  }
  // The scrollback and the screen, top to bottom, trailing blanks removed.
  std::vector<std::string> everything() const {
    std::error_code ec;
    fs::remove(dir_ / "dump", ec);
    xdotool("key --window " + window_ + " F12");
    // A key that came before xterm took keys is lost: asked again.
    if (!wait_for_file(dir_ / "dump", std::chrono::seconds(2))) return {};
    return lines_of(read_text(dir_ / "dump"));
  }
  // Waits until `done` holds for everything xterm holds, the same twice in
  // a row a tenth of a second apart (a repaint is written whole).
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& done) const {
    std::vector<std::string> last;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<std::string> now = everything();
      if (!now.empty() && now == last && done(now)) return true;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The window made `pixels` ("width height") large; true once it is, and
  // xterm has had the time to tell the program.
  bool resize(const std::string& pixels) const {
    xdotool("windowsize " + window_ + " " + pixels);
    std::string wanted = pixels;
    std::replace(wanted.begin(), wanted.end(), ' ', 'x');
    for (int i = 0; i < 100; ++i) {
      if (xdotool("getwindowgeometry " + window_).find("Geometry: " + wanted + "\n") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  const std::string& window() const { return window_; }
  void key(const std::string& name) const { xdotool("key --window " + window_ + " " + name); }

 private:
  fs::path dir_;
  std::unique_ptr<Background> server_;
  std::unique_ptr<Background> client_;
  std::string display_;
  std::string window_;
};

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

bool ends_at_the_prompt(const std::vector<std::string>& lines) {
  const auto last =
      std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return !l.empty(); });
  return last != lines.rend() && *last == kClosingPrompt;
}

TEST(Xterm, AWindowMadeShorterThenTallerKeepsTheUsersEarlierLines) {
  // `seq 101 130`, then the program, at its closing prompt; the window made
  // 500x300 and then its own size again. xterm keeps in its scrollback what
  // scrolled off before the program began (the program's first frame
  // clears the screen, which xterm keeps no copy of); made shorter it
  // pushes the program's top rows up there too, made taller it brings the
  // newest of its saved lines back into view. None of the user's lines may
  // be lost on the way.
  if (!have("Xvfb") || !have("xterm") || !have("xdotool")) {
    GTEST_SKIP() << "needs Xvfb, xterm and xdotool (.ci/install-deps test)";
  }
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  Xterm x(tmp.path(), "printf '$ seq 101 130\\n'; seq 101 130; printf '$ sumcheck\\n'; cd " +
                          quoted(dir.string()) + " && " + quoted(program()) + "; echo ended; sleep 120");
  ASSERT_TRUE(x.ready());
  ASSERT_TRUE(x.wait_for(ends_at_the_prompt)) << text_of(x.everything());
  const std::vector<std::string> at_start = x.everything();
  // The user's lines: those before the program's first row.
  const auto program_starts = std::find_if(at_start.begin(), at_start.end(),
                                           [](const std::string& l) { return l.starts_with("The file:"); });
  ASSERT_NE(program_starts, at_start.end());
  const std::vector<std::string> users(at_start.begin(), program_starts);
  ASSERT_GE(users.size(), 3u);
  ASSERT_EQ(users.front(), "$ seq 101 130");
  const std::string own_size = x.size_now();
  ASSERT_FALSE(own_size.empty());
  for (const std::string& pixels : {std::string("500 300"), own_size}) {
    SCOPED_TRACE("window of " + pixels + " pixels");
    ASSERT_TRUE(x.resize(pixels)) << x.xdotool("getwindowgeometry " + x.window());
    ASSERT_TRUE(x.wait_for(ends_at_the_prompt)) << text_of(x.everything());
    const std::vector<std::string> now = x.everything();
    ASSERT_GE(now.size(), users.size());
    EXPECT_TRUE(std::equal(users.begin(), users.end(), now.begin())) << text_of(now);
  }
  x.key("Return");
  ASSERT_TRUE(x.wait_for([](const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), "ended") != lines.end();
  })) << text_of(x.everything());
  const std::vector<std::string> at_end = x.everything();
  EXPECT_TRUE(std::equal(users.begin(), users.end(), at_end.begin())) << text_of(at_end);
}

}  // namespace
}  // namespace sumcheck::e2e
