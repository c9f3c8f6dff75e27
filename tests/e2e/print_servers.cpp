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

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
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

void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::none) {
  std::ofstream(path, std::ios::binary) << text;
  if (perms != fs::perms::none) fs::permissions(path, perms);
}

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

std::vector<Received> received(const fs::path& dir) {
  std::vector<Received> out;
  for (const auto& f : sorted_files(dir)) {
    if (f.extension() == ".about") continue;
    Received r;
    std::ifstream about(f.string() + ".about");
    for (std::string line; std::getline(about, line);) r.about.push_back(line);
    r.about.resize(3);
    r.bytes = read_text(f);
    out.push_back(std::move(r));
  }
  return out;
}

// True once something accepts a connection at `address`.
bool answers(const sockaddr* address, socklen_t length) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, address, length) == 0;
  ::close(fd);
  return ok;
}

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

void wait_until_listening(Child& child, const sockaddr* address, socklen_t length, const fs::path& log,
                          const std::string& what);

void wait_until_listening(Child& child, const fs::path& socket, const fs::path& log,
                          const std::string& what) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  socket.string().copy(a.sun_path, sizeof a.sun_path - 1);
  wait_until_listening(child, reinterpret_cast<sockaddr*>(&a), sizeof a, log, what);
}

void wait_until_listening(Child& child, const sockaddr* address, socklen_t length, const fs::path& log,
                          const std::string& what) {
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
esac
exit 0
)sh";

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& assignment : env) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    environment.push_back(assignment);
  }
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) throw std::runtime_error("cannot open " + log.string());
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
  if (pid_ < 0) throw std::runtime_error("fork failed");
  ::setpgid(pid_, pid_);
}

bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    ::kill(-pid_, SIGKILL);  // what it left of its group
    pid_ = -1;
    return false;
  }
  return true;
}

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
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    throw std::runtime_error("no silent listener");
  }
  port_ = ntohs(a.sin_port);  // connections wait in the backlog, never accepted
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

void set_fault(const fs::path& dir, const std::string& fault) {
  write_file(dir / "fault", fault + "\n");
}

IppPrinter::IppPrinter(const fs::path& dir, const std::string& formats) : dir_(dir), port_(unused_port()) {
  fs::create_directories(dir_ / "documents");
  fs::create_directories(dir_ / "spool");
  write_file(dir_ / "print-command", kPrintCommand, fs::perms::owner_all);
  // ippeveprinter will not start without a D-Bus to announce itself on.
  const fs::path bus = dir_ / "bus.sock";
  bus_.emplace(std::vector<std::string>{tool("/usr/bin/dbus-daemon"), "--session", "--nofork",
                                        "--address=unix:path=" + bus.string()},
               std::vector<std::string>{}, dir_ / "bus.log");
  wait_until_listening(*bus_, bus, dir_ / "bus.log", "dbus-daemon");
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
  if (answer.rfind("HTTP/1.1 200", 0) != 0)
    throw std::runtime_error("the web form said: " + answer.substr(0, 80));
}

std::vector<IppPrinter::Document> IppPrinter::documents() const {
  std::vector<Document> out;
  for (const Received& r : received(dir_ / "documents")) out.push_back({r.about[0], r.bytes});
  return out;
}

bool IppPrinter::printing() const {
  return fs::exists(dir_ / "printing");
}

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
    for (fs::path p = dir_; p != top && p.has_relative_path(); p = p.parent_path()) {
      fs::permissions(p, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    }
  }
  // The programs of the system's spooler, and the capture device.
  for (const auto& e : fs::directory_iterator("/usr/lib/cups")) {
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
  write_file(dir_ / "etc/cupsd.conf",
             "LogLevel info\nAccessLogLevel all\nListen 127.0.0.1:" + std::to_string(port_) + "\nListen " +
                 socket() +
                 "\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                 "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
  std::string printers;
  for (const Queue& q : queues) {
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
  for (const Received& r : received(dir_ / "captured"))
    out.push_back({r.about[0], r.about[1], r.about[2], r.bytes});
  return out;
}

std::string PrintServer::jobs_not_done() const {
  const fs::path out = dir_ / "jobs";
  run_shell(spooler_environment(dir_, socket()) + " /usr/bin/lpstat -W not-completed -o > " +
            quoted(out.string()) + " 2>&1");
  return read_text(out);
}

std::string PrintServer::requests() const {
  return read_text(dir_ / "log/access_log");
}

std::string spooler_environment(const fs::path& dir, const std::string& server) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "etc-empty");
  return "env -u LPDEST -u PRINTER -u SUMCHECK_PRINTER -u IPP_PORT -u CUPS_ENCRYPTION -u CUPS_USER "
         "CUPS_SERVER=" +
         quoted(server) + " HOME=" + quoted((dir / "home").string()) +
         " CUPS_SERVERROOT=" + quoted((dir / "etc-empty").string());
}

}  // namespace sumcheck::e2e
