// Printers of the tests' own, on loopback and Unix sockets only, started by
// a test and stopped with it: an IPP printer (ippeveprinter, with a D-Bus of
// its own) that keeps every document it is sent, and a print server (cupsd)
// whose queues lead to that printer or to a capture device of the tests,
// and scripted IPP printers that misbehave as a hostile network does.
// Nothing here reaches a print server of the machine.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sumcheck::e2e {

namespace fs = std::filesystem;

// A process of the test's, in a process group of its own; the destructor
// ends the group (SIGTERM, then SIGKILL) and reaps the process.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log);
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running();
  void stop();

 private:
  pid_t pid_ = -1;
};

// A loopback port that nothing listens on (as far as anyone can tell).
int unused_port();

// A listener that takes connections and never answers them.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A network printer of the tests' own at ipp://127.0.0.1:port/ipp/print,
// speaking as much IPP as one job needs (a thread of the test's serves one
// connection at a time), and misbehaving in one way of a hostile network.
class ScriptedIppPrinter {
 public:
  enum class Ways {
    Well,            // answers as a printer does; each job completes at once
    BusyTwice,       // the first two Create-Job answer server-error-busy
    TrickleAtStart,  // Get-Printer-Attributes: a header line every 0.1 s, for ever
    TrickleAtEnd,    // Get-Job-Attributes: a header line every 0.1 s, for ever
    Redirect,        // every request: 307 and a Location, the connection closed
    MovedKeepOpen,   // every request: 301 and a Location, the connection kept
    StallDocument,   // the document's request is taken and never answered
    SlowDocument,    // the document's request is answered four seconds after it is in
    JobStopped,      // Get-Job-Attributes: the job processing-stopped, the printer idle, no reason
  };
  explicit ScriptedIppPrinter(Ways ways);
  ~ScriptedIppPrinter();
  ScriptedIppPrinter(const ScriptedIppPrinter&) = delete;
  ScriptedIppPrinter& operator=(const ScriptedIppPrinter&) = delete;
  std::string uri() const;
  // Connections taken, the operations asked (their IPP names, in order), the
  // document's bytes.
  int connections() const;
  std::vector<std::string> operations() const;
  std::string document() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the next document meets. The IPP printer's print command: "media-empty"
// or "media-jam" (reported, then the job fails), "fail" (the job fails),
// "hang" (the job never ends). The capture device: "media-empty-error" (the
// queue stops), "fail" (the job fails as the queue's error policy says),
// "slow" (the job keeps the queue busy for ten minutes, once).
void set_fault(const fs::path& dir, const std::string& fault);

// An IPP Everywhere printer at ipp://127.0.0.1:port/ipp/print.
class IppPrinter {
 public:
  // `formats`: the document formats it takes.
  explicit IppPrinter(const fs::path& dir,
                      const std::string& formats = "application/vnd.cups-raw,text/plain");
  std::string uri() const;
  void set_fault(const std::string& fault) const { e2e::set_fault(dir_, fault); }
  // Its web form for the media: the main tray holds no paper.
  void empty_the_tray() const;
  // The documents it received, in order, with the format each was sent as.
  struct Document {
    std::string format;
    std::string bytes;
  };
  std::vector<Document> documents() const;
  // True once the print command has begun a "hang" job.
  bool printing() const;
  void stop() { printer_->stop(); }

 private:
  fs::path dir_;
  int port_;
  std::optional<Child> bus_;
  std::optional<Child> printer_;
};

// A print server with the given queues, at a Unix socket and at
// 127.0.0.1:port.
class PrintServer {
 public:
  struct Queue {
    std::string name;
    std::string device;  // a device URI; capture_device() is the tests' own
    std::string error_policy = "abort-job";
    bool stopped = false;
    bool accepting = true;
  };
  static std::string capture_device() { return "capture:/"; }

  PrintServer(const fs::path& dir, const std::vector<Queue>& queues, const std::string& default_queue = "");
  std::string socket() const { return (dir_ / "cups.sock").string(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  void set_fault(const std::string& fault) const { e2e::set_fault(dir_, fault); }
  // What the capture device received: per job its queue, its title, its
  // document format and its bytes.
  struct Capture {
    std::string queue;
    std::string title;
    std::string format;
    std::string bytes;
  };
  std::vector<Capture> captured() const;
  // The jobs that are neither completed nor cancelled nor aborted.
  std::string jobs_not_done() const;
  // Every request the server was asked, one line each.
  std::string requests() const;
  // A job of someone else's with `text`, as lp would submit it.
  void submit(const std::string& queue, const std::string& text) const;
  // Cancels the job of that number (the server counts its jobs from 1).
  void cancel(int job) const;

 private:
  fs::path dir_;
  int port_;
  std::optional<Child> server_;
};

// Environment assignments (for `env`) that keep the program and the tools to
// `server` (a socket or host:port), with a home and a system configuration
// folder of their own and no default destination from the environment.
std::string spooler_environment(const fs::path& dir, const std::string& server);

}  // namespace sumcheck::e2e
