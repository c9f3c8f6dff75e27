// Faults, bad input and the terminal: the built program never crashes,
// hangs, lies or leaves the terminal broken. File faults come from the
// real kernel, injected with strace where they cannot be made otherwise.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

const std::string kPrompt = "CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS?";

struct Copy {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  Copy() { copy_distribution(dir); }
  // Runs the program in the copy with its input and output redirected; the
  // exit status, or 124 if it had to be stopped after 60 seconds.
  int run(const std::string& redirections, const std::string& wrapper = "", const std::string& args = "") {
    return run_shell("cd " + quoted(dir.string()) + " && timeout 60 " + wrapper + " " + quoted(program()) +
                     " " + args + " " + redirections);
  }
  std::string out() const { return read_text(tmp.path() / "out.txt"); }
  std::string out_file() const { return quoted((tmp.path() / "out.txt").string()); }
};

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// strace with a fault for the calls of one path (threads included). The
// leak checker of a sanitized build cannot work under ptrace.
std::string inject(const std::string& path, const std::string& call, const std::string& fault) {
  return "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P " + quoted(path) +
         " -e trace=" + call + " -e inject=" + call + ":" + fault;
}

TEST(FileFaults, ReadErrorInTheMiddleOfAFileIsError57) {
  Copy c;
  const std::string exe = (c.dir / "TIDECALC.EXE").string();
  EXPECT_EQ(c.run("< /dev/null > " + c.out_file(), inject(exe, "pread64", "error=EIO:when=1")), 0);
  EXPECT_TRUE(ends_with(c.out(), "Processing Sumchecks now\n\nError 57  at pgm-ctr: 330 ")) << c.out();
}

TEST(FileFaults, FileGoneBetweenThePresenceTestAndTheOpenIsError53) {
  Copy c;
  // The presence test's open succeeds; the second open of the name fails.
  EXPECT_EQ(c.run("< /dev/null > " + c.out_file(), inject("README.TXT", "openat", "error=ENOENT:when=2")), 0);
  // The report follows the intro line: the file's announcement never came.
  EXPECT_EQ(c.out(),
            "This program will check your files to make sure they are OK\n\nError 53  at pgm-ctr: 320 ");
}

TEST(FileFaults, InterruptedReadsLoseAndDoubleNothing) {
  // A file of several blocks, read by the worker threads, summed by the
  // maintainer's tool with and without an EINTR on every other read.
  TempDir tmp;
  const fs::path dir = tmp.path();
  copy_distribution(dir / "d");
  {
    std::mt19937 gen(5);
    std::string bytes(3 * 256000 + 4321, '\0');
    for (auto& b : bytes) b = static_cast<char>(gen());
    std::ofstream(dir / "d" / "TIDECALC.EXE", std::ios::binary) << bytes;
  }
  const std::string tool = quoted(SUMCHECK_MANIFEST_TOOL) + " " + quoted((dir / "d").string());
  ASSERT_EQ(run_shell(tool + " > " + quoted((dir / "plain").string())), 0);
  ASSERT_EQ(run_shell(inject((dir / "d" / "TIDECALC.EXE").string(), "pread64", "error=EINTR:when=1+2") + " " +
                      tool + " > " + quoted((dir / "interrupted").string())),
            0);
  EXPECT_EQ(read_text(dir / "plain"), read_text(dir / "interrupted"));
  EXPECT_NE(read_text(dir / "plain").find("{\"TIDECALC.EXE\", "), std::string::npos);
}

TEST(FileFaults, SpecialFilesUnderManifestNamesAreMissing) {
  Copy c;
  fs::remove(c.dir / "INSTALL.TXT");
  fs::create_symlink("nowhere", c.dir / "INSTALL.TXT");  // 2: dangling link
  fs::remove(c.dir / "license.doc");
  fs::create_symlink("/dev/zero", c.dir / "license.doc");  // 3: a device: endless if read
  fs::remove(c.dir / "WHATSNEW.TXT");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);  // 4: a socket
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (c.dir / "WHATSNEW.TXT").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::remove(c.dir / "STATION1.DAT");
  ASSERT_EQ(::mkfifo((c.dir / "STATION1.DAT").c_str(), 0644), 0);  // 12: a FIFO: blocks if opened plainly
  fs::remove(c.dir / "TIDEGRID.DLL");
  fs::create_directory(c.dir / "TIDEGRID.DLL");  // 21: a directory
  EXPECT_EQ(c.run("< /dev/null > " + c.out_file()), 0);
  ::close(sock);
  const std::string out = c.out();
  for (const char* line :
       {"File  2 INSTALL.TXT", "File  3 license.doc does not exist! \n",
        "File  4 WHATSNEW.TXT does not exist! \n", "File  12 STATION1.DATdoes not exist!\n",
        "File  21 TIDEGRID.DLLdoes not exist!\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_TRUE(ends_with(out, kPrompt + " \n")) << out.substr(out.size() - 200);
}

TEST(FileFaults, FilesOfSizeZeroThatAreNotEmptyAndFilesAbove4GiB) {
  Copy c;
  fs::remove(c.dir / "README.TXT");
  fs::create_symlink("/proc/self/status", c.dir / "README.TXT");  // claims size 0
  fs::remove(c.dir / "TIDECALC.EXE");
  std::ofstream(c.dir / "TIDECALC.EXE").close();
  fs::resize_file(c.dir / "TIDECALC.EXE", (std::uintmax_t{5} << 30) + 1);  // sparse, 5 GiB and a byte
  EXPECT_EQ(c.run("< /dev/null > " + c.out_file()), 0);
  const std::string out = c.out();
  EXPECT_NE(out.find("The file:  1 README.TXT was found \nProcessing Sumchecks now\n\nThe file:  2 "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("doing file 5  of  21  percent file done  99             \n"), std::string::npos);
  EXPECT_NE(out.find("File  1 README.TXT\n did not pass check!\n"), std::string::npos) << out;
  EXPECT_NE(out.find("File  5 TIDECALC.EXE did not pass check!\n"), std::string::npos);
}

TEST(FileFaults, FileCutShortWhileItIsSummedIsError5) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  fs::remove(dir / "TIDECALC.EXE");
  std::ofstream(dir / "TIDECALC.EXE").close();
  fs::resize_file(dir / "TIDECALC.EXE", std::uintmax_t{1} << 38);
  Tmux term(tmp.path(), terminal_command(dir));
  ASSERT_TRUE(term.wait_for_text("doing file 5  of  21"));
  fs::resize_file(dir / "TIDECALC.EXE", 1 << 20);
  ASSERT_TRUE(term.wait_for_text("Error 5  at pgm-ctr: 340"));
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
}

TEST(ResourceFaults, NoThreadToBeHadMeansFewerReaders) {
  // A user allowed two tasks: the program and no worker thread. It reads
  // alone instead of ending in an uncaught exception.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user with a task limit";
  Copy c;
  {
    std::mt19937 gen(3);
    std::string bytes(16 << 20, '\0');  // enough for the engine to want workers
    for (auto& b : bytes) b = static_cast<char>(gen());
    std::ofstream(c.dir / "TIDECALC.EXE", std::ios::binary) << bytes;
  }
  ASSERT_EQ(run_shell("chmod -R a+rX " + quoted(c.tmp.path().string()) + " && chmod a+w " +
                      quoted(c.tmp.path().string())),
            0);
  EXPECT_EQ(
      run_shell(
          "cd " + quoted(c.dir.string()) + " && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
          quoted("ulimit -u 2; exec " + quoted(program()) + " < /dev/null > " + c.out_file() + " 2>&1")),
      0);
  EXPECT_NE(c.out().find("File  5 TIDECALC.EXE\n did not pass check!\n"), std::string::npos) << c.out();
  EXPECT_TRUE(ends_with(c.out(), kPrompt + " \n"));
}

TEST(BadInput, ClosedOrRandomStandardInputAndOutput) {
  Copy c;
  {
    std::mt19937 gen(99);
    std::string noise(200000, '\0');
    for (auto& b : noise) b = static_cast<char>(gen());
    std::ofstream(c.tmp.path() / "noise", std::ios::binary) << noise;
  }
  const std::string noise = quoted((c.tmp.path() / "noise").string());
  const struct {
    const char* what;
    std::string redirections;
    std::string args;
    const char* shows;  // what the output ends with, if it is kept
  } cases[] = {
      {"stdout closed", "< /dev/null >&-", "", nullptr},
      {"stdin closed", "<&- > " + c.out_file(), "", "All files passed \n\n"},
      {"stdin and stdout closed", "<&- >&-", "", nullptr},
      {"stdin of random bytes", "< " + noise + " > " + c.out_file(), "", "All files passed \n\n"},
      {"random bytes in the calculation mode", "< " + noise + " > " + c.out_file(), "TOUCAN", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(c.run(k.redirections, "", k.args), 0);
    if (k.shows != nullptr) {
      EXPECT_NE(c.out().find(k.shows), std::string::npos) << c.out();
    }
  }
}

TEST(PrinterFaults, NoReaderAndAReaderThatGoesAway) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  const fs::path fifo = tmp.path() / "printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader that goes away in the middle of the report" : "no reader");
    fs::remove(dir / ".stty-after");
    fs::remove(dir / ".exit");
    // The reader is this test. It fills the pipe first, so that the report
    // waits for room until the reader goes away: then the next byte meets
    // a pipe with no reader.
    int read_end = -1;
    if (reader) {
      read_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // not inherited by tmux
      ASSERT_GE(read_end, 0);
      const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(filler, 0);
      const std::string block(4096, 'f');
      while (::write(filler, block.data(), block.size()) > 0) {
      }
      ::close(filler);
    }
    Tmux term(tmp.path(), terminal_command(dir, "TOUCAN", "SUMCHECK_PRINTER=" + quoted(fifo.string())));
    for (const char* prompt : {"HIT ENTER TO DISPLAY SUMCHECKS?", "Hit enter to continue ?"}) {
      ASSERT_TRUE(term.wait_for_text(prompt));
      term.send_keys("Enter");
    }
    ASSERT_TRUE(term.wait_for_text("Want to print these out y/n?"));
    term.send_text("y");
    term.send_keys("Enter");
    ASSERT_TRUE(term.wait_for_text("Want all  or just the failed   A or F  ?"));
    term.send_text("a");
    term.send_keys("Enter");
    if (reader) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(fs::exists(dir / ".exit"));  // waiting for room
      ::close(read_end);
    }
    ASSERT_TRUE(term.wait_for_text(reader ? "Error 57  at pgm-ctr: 520" : "Error 24  at pgm-ctr: 520"));
    ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
    EXPECT_EQ(read_text(dir / ".exit"), "0\n");  // no death by SIGPIPE
  }
}

// A run in a real terminal that has reached its closing prompt.
struct TerminalCase {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  std::unique_ptr<Tmux> term;
  TerminalCase(int columns, int rows, const std::string& env = "") {
    copy_distribution(dir);
    term = std::make_unique<Tmux>(tmp.path(), terminal_command(dir, "", env), columns, rows);
  }
  void end_with_enter() {
    term->send_keys("Enter");
    ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
    EXPECT_EQ(read_text(dir / ".exit"), "0\n");
    EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
    const std::string cursor = term->cursor();
    EXPECT_EQ(cursor.substr(cursor.size() - 2), ",1");
  }
};

TEST(TerminalFaults, QuitAndCrashSignalsGiveTheTerminalBack) {
  for (const char* signal : {"QUIT", "SEGV", "ABRT", "BUS"}) {
    SCOPED_TRACE(signal);
    TerminalCase t(80, 25);
    ASSERT_TRUE(t.term->wait_for_text(kPrompt));
    ASSERT_EQ(run_shell(std::string("kill -") + signal + " $(cat " + quoted((t.dir / ".pid").string()) + ")"),
              0);
    ASSERT_TRUE(wait_for_file(t.dir / ".stty-after"));
    EXPECT_NE(read_text(t.dir / ".exit"), "0\n");
    EXPECT_EQ(read_text(t.dir / ".stty-before"), read_text(t.dir / ".stty-after"));
    const std::string cursor = t.term->cursor();
    EXPECT_EQ(cursor.substr(cursor.size() - 2), ",1");
  }
}

TEST(TerminalFaults, CtrlZSuspendsWithTheTerminalRestoredAndFgRepaints) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  Tmux term(tmp.path(), "cd " + quoted(dir.string()) + " && exec bash --norc --noprofile -i");
  term.send_text("stty -g > .stty-before; " + quoted(program()));
  term.send_keys("Enter");
  ASSERT_TRUE(term.wait_for_text(kPrompt));
  term.send_keys("C-z");
  ASSERT_TRUE(term.wait_for_text("Stopped"));
  term.send_text("stty -g > .stty-stopped");
  term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(dir / ".stty-stopped"));
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-stopped"));
  term.send_text("fg");
  term.send_keys("Enter");
  // Everything drawn again, as it stood when the program was stopped.
  ASSERT_TRUE(term.wait_for([](const std::vector<std::string>& rows) {
    return rows.size() == 25 && rows[21] == "All files passed" && rows[23] == kPrompt;
  }));
  EXPECT_EQ(term.screen()[0], "The file:  15 station4.dat was found");
  EXPECT_TRUE(term.wait_for_cursor("66,23,1")) << term.cursor();
  term.send_keys("Enter");
  // Once the shell's prompt is back (the repaint cleared the old ones), ask
  // it for fg's status, which is the program's.
  ASSERT_TRUE(term.wait_for([](const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const std::string& r) { return r.rfind("bash-", 0) == 0; });
  }));
  term.send_text("echo $? > .exit");
  term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(dir / ".exit"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
}

TEST(TerminalFaults, ResizeRepaintsAndASmallWindowFollowsTheOutput) {
  TerminalCase t(80, 25);
  ASSERT_TRUE(t.term->wait_for_text(kPrompt));
  const std::vector<std::string> before = t.term->screen();
  t.term->tmux("resize-window -x 100 -y 30");
  ASSERT_TRUE(t.term->wait_for([&](const std::vector<std::string>& rows) {
    return rows.size() == 30 && std::equal(before.begin(), before.end(), rows.begin());
  }));
  EXPECT_TRUE(t.term->wait_for_cursor("66,23,1")) << t.term->cursor();
  t.term->tmux("resize-window -x 80 -y 20");
  // Fewer than 24 rows: the newest rows and the prompt stay in view.
  ASSERT_TRUE(t.term->wait_for([&](const std::vector<std::string>& rows) {
    return rows.size() == 20 && rows[19] == kPrompt && rows[17] == "All files passed";
  }));
  EXPECT_TRUE(t.term->wait_for_cursor("66,19,1")) << t.term->cursor();
  t.end_with_enter();
}

TEST(TerminalFaults, TerminalSmallerThan40By24) {
  TerminalCase t(30, 10);
  // 40 columns when the terminal has fewer than 80, clipped to 30 here; the
  // 66-character prompt runs on over two of the 40-column rows.
  ASSERT_TRUE(t.term->wait_for_text("RETURN TO DOS OR WINDOWS?"));
  const std::vector<std::string> rows = t.term->screen();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[8], "CHECK SUM PROGRAM COMPLETE HIT");
  EXPECT_EQ(rows[9], "RETURN TO DOS OR WINDOWS?");
  EXPECT_TRUE(t.term->wait_for_cursor("26,9,1")) << t.term->cursor();
  t.end_with_enter();
}

TEST(TerminalFaults, DumbOrUnknownTerminalGetsPlainText) {
  for (const char* env : {"env TERM=dumb", "env -u TERM", "env TERM=no-such-terminal"}) {
    SCOPED_TRACE(env);
    TerminalCase t(80, 25, env);
    ASSERT_TRUE(t.term->wait_for_text(kPrompt));
    const std::vector<std::string> rows = t.term->screen();
    const auto prompt = std::find(rows.begin(), rows.end(), kPrompt);
    ASSERT_NE(prompt, rows.end());
    EXPECT_EQ(*(prompt - 2), "All files passed");
    EXPECT_EQ(*(prompt - 3), "doing file 21  of  21  percent file done  99");
    t.end_with_enter();
  }
}

}  // namespace
}  // namespace sumcheck::e2e
