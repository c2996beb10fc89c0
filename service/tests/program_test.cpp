// The mavoli-service program as other tools use it: started as a process, its "listening on" line read from
// stdout, stopped with a signal.

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

// Starts the service program as a child process, collects its stdout through a pipe and ends it
// with a signal. The constructor forks and executes, read_line waits for output, and stop_with
// signals the child and collects its exit status. The destructor kills and reaps a child that
// stop_with has not seen end, so a failed assertion leaves no process behind.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {MAVOLI_SERVICE_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings in `all`, which must not change or go away before
    // execv. The closing nullptr marks the end of the list for execv.
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // As a shell starts a background job: SIGINT ignored.
      ::signal(SIGINT, SIG_IGN);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own write end, so once the child exits read() reports end of file
    // and read_line can return early.
    stdout_ = out[0];
  }
  ~ServiceProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
  }

  // Reads stdout until a whole line arrives or `seconds` pass.
  std::string read_line(int seconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{stdout_, POLLIN, 0};
      // Waiting at most 100 ms at a time lets the loop check its deadline again when nothing
      // arrives.
      if (::poll(&ready, 1, 100) <= 0) continue;
      char c;
      // Reading single bytes leaves whatever follows the newline in the pipe for a later call. End
      // of file leaves the loop with what was read so far, possibly nothing.
      if (::read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // The exit status after `signal`, or -1 when the process did not end within `seconds`.
  int stop_with(int signal, int seconds) {
    ::kill(pid_, signal);
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A death by signal is reported the way shells do it, such as 128 + 15 = 143 for SIGTERM,
        // so it cannot be taken for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  // Set once waitpid has reaped the child; after that its pid may belong to another process and
  // must not be signalled.
  bool exited_ = false;
};

TEST(ServiceProgram, AnnouncesItsPortAnswersAndStopsOnEitherSignal) {
  TemporaryFolder folder;
  for (const int signal : {SIGINT, SIGTERM}) {
    // Port 0 lets the system pick a free port, which is why the announced line has to be parsed.
    // The second round starts on the folder the first one left.
    ServiceProcess process({"--data-dir", folder.path().string(), "--port", "0", "--seed", "empty"});
    const auto line = process.read_line(60);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on https://localhost:(\d+))"))) << line;

    httplib::SSLClient client("localhost", std::stoi(match[1]));
    client.set_ca_cert_path((folder.path() / "tls" / "ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto layout = client.Get("/api/layout");
    ASSERT_TRUE(layout) << httplib::to_string(layout.error());
    EXPECT_EQ(layout->status, 401);

    EXPECT_EQ(process.stop_with(signal, 10), 0) << "signal " << signal;
  }
}

TEST(ServiceProgram, RefusesBadOptionsWithoutStarting) {
  TemporaryFolder folder;
  ServiceProcess process({"--data-dir", folder.path().string(), "--seed", "everything"});
  EXPECT_EQ(process.read_line(10), "");
  // Signal 0 delivers nothing, so this just waits for the program to end by itself with status 2.
  EXPECT_EQ(process.stop_with(0, 10), 2);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "tls"));
}

}  // namespace
}  // namespace mavoli::service
