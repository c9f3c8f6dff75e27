/*
 * Starts and scripts the print services that end-to-end tests talk to: a real IPP printer, a
 * private CUPS server, a printer on a thread of the test itself that misbehaves on request, and a
 * listener that stays silent. The real programs run as children in process groups of their own,
 * and a constructor returns only once its service accepts connections. What they print comes back
 * through files: shell scripts store each document in the service's folder, where the accessors
 * read it. A fault set by a test travels the other way through the same folder. The scripted
 * printer keeps its record in memory instead, shared with its thread under a mutex.
 */
#include "print_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "e2e_support.h"

extern char** environ;

namespace sumcheck::e2e {

namespace {

using namespace std::chrono_literals;

// The Debian places of the tools (/usr/sbin is not on every user's PATH).
std::string tool(const char* path) {
  if (::access(path, X_OK) != 0) {
    throw std::runtime_error(std::string(path) + " is missing: .ci/install-deps test installs it");
  }
  return path;
}

// With perms::none the file keeps the mode that creation gave it. Otherwise the mode is set after
// the text is written, so even a file that ends up without write permission can be filled.
void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::none) {
  std::ofstream(path, std::ios::binary) << text;
  if (perms != fs::perms::none) fs::permissions(path, perms);
}

// Skips names that begin with a dot, which hides the .part file that a script is still filling.
// Sorting by name gives the order of arrival because the scripts pad their numbers with zeros. A
// folder that does not exist counts as empty.
std::vector<fs::path> sorted_files(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What a print command or a capture device kept: per document its lines
// about it (NNN.about) and its bytes (NNN), in order.
struct Received {
  std::vector<std::string> about;
  std::string bytes;
};

// The scripts write NNN.about before they move the document into place, so a document found here
// already has its lines. They number by counting the folder's entries, two for each document, so
// the names run 000, 002, 004; only their order matters.
std::vector<Received> received(const fs::path& dir) {
  std::vector<Received> out;
  for (const auto& f : sorted_files(dir)) {
    if (f.extension() == ".about") continue;
    Received r;
    std::ifstream about(f.string() + ".about");
    for (std::string line; std::getline(about, line);) r.about.push_back(line);
    // Callers index the lines without checking, up to about[2]. The IPP print command writes a
    // single line, so the rest are filled with empty strings.
    r.about.resize(3);
    r.bytes = read_text(f);
    out.push_back(std::move(r));
  }
  return out;
}

// True once something accepts a connection at `address`.
bool answers(const sockaddr* address, socklen_t length) {
  // Each probe takes a new socket, since one whose connect has failed cannot portably be used for
  // another try.
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, address, length) == 0;
  ::close(fd);
  return ok;
}

// Port 0 asks the kernel to choose a free port at bind; getsockname then tells which one it was.
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Declared ahead because the overload for socket paths, defined first, hands its work to this one.
void wait_until_listening(Child& child, const sockaddr* address, socklen_t length, const fs::path& log,
                          const std::string& what);

void wait_until_listening(Child& child, const fs::path& socket, const fs::path& log,
                          const std::string& what) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The address starts zeroed and the copy leaves out the last byte, so the path stays terminated.
  // It has to fit in sun_path less one byte, 107 characters on Linux, which limits how deep the
  // test's folder may lie.
  socket.string().copy(a.sun_path, sizeof a.sun_path - 1);
  wait_until_listening(child, reinterpret_cast<sockaddr*>(&a), sizeof a, log, what);
}

void wait_until_listening(Child& child, const sockaddr* address, socklen_t length, const fs::path& log,
                          const std::string& what) {
  // Tries at once, then every 10 ms for up to ten seconds. A child that has already ended stops
  // the wait early, and either way the exception carries the log, the only place where the
  // program's own message went.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!answers(address, length)) {
    if (!child.running() || std::chrono::steady_clock::now() > end) {
      throw std::runtime_error(what + " did not start: " + read_text(log));
    }
    std::this_thread::sleep_for(10ms);
  }
}

// The print command of the IPP printer: keeps the document, then meets the
// fault that the test set.
const char* const kPrintCommand = R"sh(#!/bin/sh
dir="$(dirname "$0")"
n=$(ls "$dir/documents" | wc -l)
out="$dir/documents/$(printf %03d "$n")"
echo "$IPP_DOCUMENT_FORMAT_SUPPLIED" > "$out.about"
cp "$1" "$dir/documents/.part" && mv "$dir/documents/.part" "$out"
case "$(cat "$dir/fault" 2>/dev/null)" in
  media-empty) echo "STATE: +media-empty" >&2; exit 1 ;;
  media-jam) echo "STATE: +media-jam" >&2; exit 1 ;;
  fail) exit 1 ;;
  hang) : > "$dir/printing"; exec sleep 600 ;;
esac
exit 0
)sh";

// The capture device of the print server: keeps queue, title and bytes.
const char* const kCaptureBackend = R"sh(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "the tests capture device"'; exit 0; }
dir="$(dirname "$0")/../.."
n=$(ls "$dir/captured" | wc -l)
out="$dir/captured/$(printf %03d "$n")"
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$dir/captured/.part"
printf '%s\n%s\n%s\n' "$PRINTER" "$3" "$CONTENT_TYPE" > "$out.about"
mv "$dir/captured/.part" "$out"
case "$(cat "$dir/fault" 2>/dev/null)" in
  media-empty-error) echo "STATE: +media-empty-error" >&2; exit 4 ;;
  fail) echo "ERROR: the capture device failed" >&2; exit 1 ;;
  slow) rm -f "$dir/fault"; exec sleep 600 ;;
esac
exit 0
)sh";

}  // namespace

// All strings and pointer arrays are built before the fork, because the test may have other
// threads and the child may then make only async-signal-safe calls until execve. That call does
// not search PATH, so argv[0] has to be a full path.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& assignment : env) {
    // The name is compared with its equals sign: HOME=/x gives "HOME=", which removes an inherited
    // HOME but leaves HOMEPAGE alone. Each entry of env must therefore contain an equals sign.
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    environment.push_back(assignment);
  }
  // These arrays only point into argv and environment, so neither may change from here to the
  // execve.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) throw std::runtime_error("cannot open " + log.string());
  // Child and parent both call setpgid, so the group exists whichever of them runs first; stop()
  // signals the group by this number. The descriptors are close-on-exec, but the copies that dup2
  // makes on 0, 1 and 2 are not, and those are what the program inherits.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(in);
  // Checked only after both descriptors are closed, so a failed fork does not leak them.
  if (pid_ < 0) throw std::runtime_error("fork failed");
  ::setpgid(pid_, pid_);
}

// More than a question: a child that has ended is reaped here and the rest of its group is killed.
bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    ::kill(-pid_, SIGKILL);  // what it left of its group
    // Once reaped, the number may be given to another process. With -1, later calls to running()
    // and stop() return at their first line instead of signalling it.
    pid_ = -1;
    return false;
  }
  return true;
}

// Asks the group to end, polls every 5 ms for up to five seconds, then kills it. A second call, or
// one after running() has seen the end, does nothing.
void Child::stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + 5s;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  ::kill(-pid_, SIGKILL);  // anything of its group still going: a job's command
  pid_ = -1;
}

// The port is free when this returns but not reserved, so the caller should start its server on it
// soon. The socket never listens or connects, so nothing lingers on the port after the close.
int unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    throw std::runtime_error("no loopback port");
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  // The order counts: bind picks the port, listen lets the kernel complete connections by itself,
  // and getsockname reads the port back. A client thus connects and can send, but waits in vain
  // for an answer.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    throw std::runtime_error("no silent listener");
  }
  port_ = ntohs(a.sin_port);  // connections wait in the backlog, never accepted
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// IPP on the wire, as much as the scripted printer needs.
void put16(std::string& s, std::size_t v) {
  // High byte first, as IPP wants it: 0x0507 becomes the bytes 5 and 7. Bits above the low sixteen
  // are dropped.
  s += static_cast<char>((v >> 8) & 255);
  s += static_cast<char>(v & 255);
}

// The lengths count only the name and the value. "job-id" with int32(1) takes 1 + 2 + 6 + 2 + 4 =
// 15 bytes.
void put_attribute(std::string& s, int tag, std::string_view name, std::string_view value) {
  s += static_cast<char>(tag);
  put16(s, name.size());
  s += name;
  put16(s, value.size());
  s += value;
}

std::string int32(std::uint32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 255);
  return s;
}

// Group tags lie below 0x10 and value tags above it; attributes_end() tells the two apart by that.
constexpr int kJobGroup = 2, kPrinterGroup = 4;
constexpr int kInteger = 0x21, kBoolean = 0x22, kEnum = 0x23, kKeyword = 0x44, kUri = 0x45, kMimeType = 0x49;

std::string ipp_answer(int status, std::uint32_t request_id, int group, const std::string& attributes) {
  // Built from a list of characters, since a string literal would end at its zero byte.
  std::string s{'\2', '\0'};  // IPP 2.0
  put16(s, static_cast<std::size_t>(status));
  s += int32(request_id);
  s += '\1';
  put_attribute(s, 0x47, "attributes-charset", "utf-8");
  put_attribute(s, 0x48, "attributes-natural-language", "en");
  // Without attributes no group is begun and the group argument is ignored, which is why such
  // callers pass 0.
  if (!attributes.empty()) {
    s += static_cast<char>(group);
    s += attributes;
  }
  s += '\3';
  return s;
}

std::string operation_name(int op) {
  switch (op) {
    case 0x0005: return "Create-Job";
    case 0x0006: return "Send-Document";
    case 0x0008: return "Cancel-Job";
    case 0x0009: return "Get-Job-Attributes";
    case 0x000B: return "Get-Printer-Attributes";
    default: return "operation " + std::to_string(op);
  }
}

// Where an IPP message's attributes end (after its end-of-attributes tag).
std::size_t attributes_end(const std::string& m) {
  // Skips the fixed head: two bytes of version, two of operation and four of request id.
  std::size_t i = 8;
  while (i < m.size()) {
    const auto tag = static_cast<unsigned char>(m[i++]);
    if (tag == 0x03) return i;
    // A group tag stands alone, with no name or value after it, so the next byte is a tag again.
    if (tag < 0x10) continue;  // a group begins
    if (i + 2 > m.size()) break;
    const std::size_t name = (static_cast<unsigned char>(m[i]) << 8) | static_cast<unsigned char>(m[i + 1]);
    i += 2 + name;
    if (i + 2 > m.size()) break;
    const std::size_t value = (static_cast<unsigned char>(m[i]) << 8) | static_cast<unsigned char>(m[i + 1]);
    i += 2 + value;
  }
  // A message cut short counts as all attributes. The caller's substr from here then gives an
  // empty document instead of throwing.
  return m.size();
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Shared by the test and the server thread. The ways, the listener and the port are set before the
// thread starts and only read afterwards, so they need no lock; the counters, the operations and
// the document are guarded by m, and stop is atomic.
struct ScriptedIppPrinter::State {
  Ways ways;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  mutable std::mutex m;
  int connections = 0;
  std::vector<std::string> operations;
  std::string document;
  int busy_left = 2;
  std::thread server;

  std::string uri() const { return "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print"; }

  // More bytes of the connection into `in`; false once it has closed or the
  // printer stops.
  bool read_more(int fd, std::string& in) const {
    while (!stop) {
      // The short timeout lets the loop look at stop about ten times a second; without it, a
      // silent client would hold up the destructor's join.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }

  bool send_all(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
      // makes a client that has hung up a failed send instead of a SIGPIPE that would end the test
      // program.
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads one request: its head, then its body (by length or in chunks);
  // false when the connection ends first.
  bool read_request(int fd, std::string& in, std::string& body) const {
    std::size_t head_end;
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(fd, in)) return false;
    }
    // Header names may come in any case, so the search runs on a lowered copy. What follows the
    // head stays in `in`, including the start of a next request, which the next call picks up.
    const std::string head = lower(in.substr(0, head_end));
    in.erase(0, head_end + 4);
    // Has to go out before the body is read: a client that asked for this may hold its body back
    // until it arrives.
    if (head.find("expect: 100-continue") != std::string::npos) send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    body.clear();
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
      for (;;) {
        std::size_t line;
        while ((line = in.find("\r\n")) == std::string::npos) {
          if (!read_more(fd, in)) return false;
        }
        // The size is hexadecimal. For "5\r\nhello\r\n", line is 1 and size 5, so 1 + 2 + 5 + 2 =
        // 10 bytes are awaited, five of them go to the body and all ten are erased. A chunk of
        // size 0 ends the body.
        const std::size_t size = std::stoul(in.substr(0, line), nullptr, 16);
        while (in.size() < line + 2 + size + 2) {
          if (!read_more(fd, in)) return false;
        }
        body += in.substr(line + 2, size);
        in.erase(0, line + 2 + size + 2);
        if (size == 0) return true;
      }
    }
    const auto at = head.find("content-length:");
    // The 15 is the length of "content-length:"; stoul skips the blank after it. Without the
    // header the body is taken as empty.
    const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
    while (in.size() < length) {
      if (!read_more(fd, in)) return false;
    }
    body = in.substr(0, length);
    in.erase(0, length);
    return true;
  }

  // A header line every tenth of a second, while anyone listens.
  void trickle(int fd) const {
    // The blank line that would end the head never comes. A client that only limits the silence
    // between bytes would wait on; one with a limit on the whole exchange gives up.
    if (!send_all(fd, "HTTP/1.1 200 OK\r\n")) return;
    for (int n = 0; !stop; ++n) {
      std::this_thread::sleep_for(100ms);
      if (!send_all(fd, "X-Still-Coming: " + std::to_string(n) + "\r\n")) return;
    }
  }

  std::string answer(int op, std::uint32_t id) {
    std::string attributes;
    switch (op) {
      case 0x000B:
        put_attribute(attributes, kEnum, "printer-state", int32(3));
        put_attribute(attributes, kKeyword, "printer-state-reasons", "none");
        put_attribute(attributes, kBoolean, "printer-is-accepting-jobs", "\1");
        put_attribute(attributes, kMimeType, "document-format-supported", "text/plain");
        put_attribute(attributes, kUri, "printer-uri-supported", uri());
        return ipp_answer(0, id, kPrinterGroup, attributes);
      case 0x0005: {
        // BusyTwice counts over the printer's whole life, not per connection: busy_left goes from
        // 2 to 1 to 0, and the third Create-Job is accepted. The braces release the lock before
        // the fall through.
        std::lock_guard<std::mutex> lock(m);
        if (ways == Ways::BusyTwice && busy_left > 0) {
          --busy_left;
          return ipp_answer(0x0507, id, 0, "");  // server-error-busy
        }
      }
        [[fallthrough]];
      case 0x0006:
        put_attribute(attributes, kInteger, "job-id", int32(1));
        put_attribute(attributes, kUri, "job-uri", uri() + "/jobs/1");
        put_attribute(attributes, kEnum, "job-state", int32(3));
        return ipp_answer(0, id, kJobGroup, attributes);
      case 0x0009:
        // In IPP 6 is a stopped job and 9 a completed one, so apart from JobStopped every job is
        // reported done at the first question.
        put_attribute(attributes, kEnum, "job-state", int32(ways == Ways::JobStopped ? 6 : 9));
        put_attribute(attributes, kKeyword, "job-printer-state-reasons", "none");
        return ipp_answer(0, id, kJobGroup, attributes);
      case 0x0008: return ipp_answer(0, id, 0, "");
      default: return ipp_answer(0x0501, id, 0, "");  // server-error-operation-not-supported
    }
  }

  void serve_connection(int fd) {
    std::string in, body;
    while (read_request(fd, in, body)) {
      // Too short for the fixed IPP head read below; the connection is dropped without an answer.
      if (body.size() < 8) return;
      const int op = (static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3]);
      const std::uint32_t id = static_cast<std::uint32_t>(static_cast<unsigned char>(body[4])) << 24 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(body[5])) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(body[6])) << 8 |
                               static_cast<unsigned char>(body[7]);
      {
        // Recorded before any of the ways takes effect, so a request that is redirected, stalled
        // or trickled still shows up in the test's lists. The lock ends before the slow sends and
        // sleeps, so the accessors never wait for them.
        std::lock_guard<std::mutex> lock(m);
        operations.push_back(operation_name(op));
        // Appends, so a document sent in several Send-Document requests ends up whole.
        if (op == 0x0006) document += body.substr(attributes_end(body));
      }
      const std::string location = "Location: http://127.0.0.1:" + std::to_string(port) + "/ipp/print\r\n";
      if (ways == Ways::Redirect) {
        send_all(fd, "HTTP/1.1 307 Temporary Redirect\r\n" + location +
                         "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return;
      }
      if (ways == Ways::MovedKeepOpen) {
        // The address given is the printer's own, so a client that follows it meets the same
        // answer again, on this connection if it likes.
        if (!send_all(fd, "HTTP/1.1 301 Moved Permanently\r\n" + location + "Content-Length: 0\r\n\r\n"))
          return;
        continue;
      }
      if ((ways == Ways::TrickleAtStart && op == 0x000B) || (ways == Ways::TrickleAtEnd && op == 0x0009)) {
        return trickle(fd);
      }
      if (ways == Ways::StallDocument && op == 0x0006) {
        while (read_more(fd, in)) in.clear();  // taken, never answered
        return;
      }
      // This sleep does not watch stop, so the destructor may have to wait for the rest of it.
      if (ways == Ways::SlowDocument && op == 0x0006) std::this_thread::sleep_for(4s);
      const std::string ipp = answer(op, id);
      if (!send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                            std::to_string(ipp.size()) + "\r\n\r\n" + ipp)) {
        return;
      }
    }
  }

  // Serves one connection at a time, and further clients wait in the backlog meanwhile. A
  // connection is counted on accept, even if no request ever comes over it.
  void run() {
    while (!stop) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> lock(m);
        ++connections;
      }
      serve_connection(fd);
      ::close(fd);
    }
  }
};

ScriptedIppPrinter::ScriptedIppPrinter(Ways ways) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.ways = ways;
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(s.listener, 16) != 0 ||
      ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    throw std::runtime_error("no scripted printer");
  }
  s.port = ntohs(a.sin_port);
  // Started last, when all that the thread reads without a lock is in place. The reference stays
  // valid because the state lives on the heap until the destructor has joined the thread.
  s.server = std::thread([&s] { s.run(); });
}

ScriptedIppPrinter::~ScriptedIppPrinter() {
  // The listener is closed only after the join; earlier, the thread could still poll a descriptor
  // number that had been reused.
  state_->stop = true;
  state_->server.join();
  ::close(state_->listener);
}

std::string ScriptedIppPrinter::uri() const {
  return state_->uri();
}

int ScriptedIppPrinter::connections() const {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->connections;
}

// Returns a copy made under the lock, so the test can go through it while the thread keeps adding.
std::vector<std::string> ScriptedIppPrinter::operations() const {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->operations;
}

std::string ScriptedIppPrinter::document() const {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->document;
}

// The scripts read the file anew for each document, so a fault lasts until it is replaced; only
// "slow" is removed by the capture device itself. A word that a script does not know, or an empty
// one, lets the document succeed.
void set_fault(const fs::path& dir, const std::string& fault) {
  write_file(dir / "fault", fault + "\n");
}

IppPrinter::IppPrinter(const fs::path& dir, const std::string& formats) : dir_(dir), port_(unused_port()) {
  fs::create_directories(dir_ / "documents");
  fs::create_directories(dir_ / "spool");
  write_file(dir_ / "print-command", kPrintCommand, fs::perms::owner_all);
  // ippeveprinter will not start without a D-Bus to announce itself on.
  const fs::path bus = dir_ / "bus.sock";
  // With --nofork the daemon stays the direct child, so that running() and stop() act on the
  // daemon itself.
  bus_.emplace(std::vector<std::string>{tool("/usr/bin/dbus-daemon"), "--session", "--nofork",
                                        "--address=unix:path=" + bus.string()},
               std::vector<std::string>{}, dir_ / "bus.log");
  wait_until_listening(*bus_, bus, dir_ / "bus.log", "dbus-daemon");
  // Started only once the bus answers. The system bus address is pointed at the private bus, so
  // the machine needs none of its own.
  printer_.emplace(
      std::vector<std::string>{tool("/usr/sbin/ippeveprinter"), "-n", "localhost", "-p",
                               std::to_string(port_), "-r", "off", "-d", (dir_ / "spool").string(), "-f",
                               formats, "-c", (dir_ / "print-command").string(), "sumcheck-test-printer"},
      std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus.string()}, dir_ / "printer.log");
  const sockaddr_in a = loopback(port_);
  wait_until_listening(*printer_, reinterpret_cast<const sockaddr*>(&a), sizeof a, dir_ / "printer.log",
                       "ippeveprinter");
}

std::string IppPrinter::uri() const {
  return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print";
}

void IppPrinter::empty_the_tray() const {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = loopback(port_);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    throw std::runtime_error("the printer's web form does not answer");
  }
  const std::string request =
      "GET /media?size1=na_letter_8.5x11in&type1=stationery&level1=0&size3=na_number-10_4.125x9.5in"
      "&type3=envelope&level3=-2 HTTP/1.1\r\nHost: localhost:" +
      std::to_string(port_) + "\r\nConnection: close\r\n\r\n";
  std::string answer;
  if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    ssize_t n;
    // The status line is all it takes; the printer keeps the connection.
    while (answer.find("\r\n") == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0) {
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // rfind from position 0 tests whether the answer begins with this text; an empty answer fails
  // too.
  if (answer.rfind("HTTP/1.1 200", 0) != 0)
    throw std::runtime_error("the web form said: " + answer.substr(0, 80));
}

std::vector<IppPrinter::Document> IppPrinter::documents() const {
  std::vector<Document> out;
  for (const Received& r : received(dir_ / "documents")) out.push_back({r.about[0], r.bytes});
  return out;
}

// The print command creates this file under the "hang" fault, and nothing here removes it, so it
// stays true once a job has hung.
bool IppPrinter::printing() const {
  return fs::exists(dir_ / "printing");
}

// Lays out a complete CUPS tree below dir, with its own configuration, spool and logs, so that the
// system's queues are not touched. Everything has to be on disk before cupsd starts, since it
// reads its configuration and printers.conf then.
PrintServer::PrintServer(const fs::path& dir, const std::vector<Queue>& queues,
                         const std::string& default_queue)
    : dir_(dir), port_(unused_port()) {
  for (const char* sub : {"etc/ppd", "spool/tmp", "cache", "state", "log", "bin/backend", "captured"}) {
    fs::create_directories(dir_ / sub);
  }
  // A server run by root runs the backends of the system as the user lp,
  // who must be let into the folders of its spool, up to the temp folder.
  if (::geteuid() == 0) {
    const fs::path top = fs::temp_directory_path();
    // Adds only search permission, not reading. The second condition ends the climb at the root
    // when dir does not lie below the temp folder.
    for (fs::path p = dir_; p != top && p.has_relative_path(); p = p.parent_path()) {
      fs::permissions(p, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    }
  }
  // The programs of the system's spooler, and the capture device.
  for (const auto& e : fs::directory_iterator("/usr/lib/cups")) {
    // The backend folder is left out because it has to be a real one, made above: the capture
    // device is added there next to links to the system's backends.
    if (e.path().filename() != "backend") fs::create_symlink(e.path(), dir_ / "bin" / e.path().filename());
  }
  for (const auto& e : fs::directory_iterator("/usr/lib/cups/backend")) {
    fs::create_symlink(e.path(), dir_ / "bin/backend" / e.path().filename());
  }
  // Mode 0700: the server runs it as its own user, who may write here.
  write_file(dir_ / "bin/backend/capture", kCaptureBackend, fs::perms::owner_all);

  const group* g = ::getgrgid(::getgid());
  const std::string d = dir_.string();
  write_file(dir_ / "etc/cups-files.conf",
             "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d + "/spool/tmp\nCacheDir " +
                 d + "/cache\nStateDir " + d + "/state\nServerBin " + d + "/bin\nDataDir /usr/share/cups\n" +
                 "AccessLog " + d + "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                 "/log/page_log\nFileDevice Yes\nSystemGroup " + (g != nullptr ? g->gr_name : "root") + "\n");
  // AccessLogLevel all makes cupsd log every request, which requests() relies on.
  write_file(dir_ / "etc/cupsd.conf",
             "LogLevel info\nAccessLogLevel all\nListen 127.0.0.1:" + std::to_string(port_) + "\nListen " +
                 socket() +
                 "\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                 "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
  std::string printers;
  for (const Queue& q : queues) {
    // A default_queue that matches no queue leaves the server without a default printer.
    const std::string tag = q.name == default_queue ? "DefaultPrinter" : "Printer";
    printers += "<" + tag + " " + q.name + ">\nInfo " + q.name + "\nDeviceURI " + q.device + "\nState " +
                (q.stopped ? "Stopped" : "Idle") + "\nAccepting " + (q.accepting ? "Yes" : "No") +
                "\nErrorPolicy " + q.error_policy + "\n</" + tag + ">\n";
  }
  write_file(dir_ / "etc/printers.conf", printers, fs::perms::owner_read | fs::perms::owner_write);

  server_.emplace(std::vector<std::string>{tool("/usr/sbin/cupsd"), "-f", "-c", d + "/etc/cupsd.conf", "-s",
                                           d + "/etc/cups-files.conf"},
                  std::vector<std::string>{}, dir_ / "log/server.log");
  wait_until_listening(*server_, socket(), dir_ / "log/server.log", "cupsd");
}

std::vector<PrintServer::Capture> PrintServer::captured() const {
  std::vector<Capture> out;
  // The order is that of the capture device's printf: queue, title, content type.
  for (const Received& r : received(dir_ / "captured"))
    out.push_back({r.about[0], r.about[1], r.about[2], r.bytes});
  return out;
}

// The errors of lpstat go into the same file, so a failure shows up as text in the result and is
// not thrown. With no jobs waiting the text is empty.
std::string PrintServer::jobs_not_done() const {
  const fs::path out = dir_ / "jobs";
  run_shell(spooler_environment(dir_, socket()) + " /usr/bin/lpstat -W not-completed -o > " +
            quoted(out.string()) + " 2>&1");
  return read_text(out);
}

std::string PrintServer::requests() const {
  return read_text(dir_ / "log/access_log");
}

// Success means that the server took the job, not that it was printed. The file can be overwritten
// by the next call because lp has sent its contents by the time it ends.
void PrintServer::submit(const std::string& queue, const std::string& text) const {
  const fs::path file = dir_ / "submitted.txt";
  write_file(file, text);
  if (run_shell(spooler_environment(dir_, socket()) + " /usr/bin/lp -d " + quoted(queue) + " " +
                quoted(file.string()) + " > /dev/null 2>&1") != 0) {
    throw std::runtime_error("lp could not submit a job to " + queue);
  }
}

// The exit status is ignored, so a job that has already finished is no error.
void PrintServer::cancel(int job) const {
  run_shell(spooler_environment(dir_, socket()) + " /usr/bin/cancel " + std::to_string(job) +
            " > /dev/null 2>&1");
}

// Returns the beginning of a shell command; the caller appends a blank and the program. Variables
// of the user that would pick another server, queue or user name are removed, and the fresh home
// and server root keep the user's and the system's client settings out.
std::string spooler_environment(const fs::path& dir, const std::string& server) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "etc-empty");
  return "env -u LPDEST -u PRINTER -u SUMCHECK_PRINTER -u IPP_PORT -u CUPS_ENCRYPTION -u CUPS_USER "
         "CUPS_SERVER=" +
         quoted(server) + " HOME=" + quoted((dir / "home").string()) +
         " CUPS_SERVERROOT=" + quoted((dir / "etc-empty").string());
}

}  // namespace sumcheck::e2e
