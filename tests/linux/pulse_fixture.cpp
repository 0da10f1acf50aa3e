/*
 * Starts PulseAudio daemons and runs shell commands for the tests, and redirects process-wide
 * state around them. A private server makes a temporary directory, derives its address from it,
 * spawns the daemon and then polls it with pactl until it answers; destruction stops the process
 * before deleting the directory. The environment and file descriptor 2 belong to the whole
 * process, so the scoped helpers save the old value first and put it back when they go. The
 * shared-server fixture spawns nothing: it takes the address from PULSE_SERVER and checks it
 * before the test body runs.
 */
#include "pulse_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace nelo::test {

namespace {

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: a'b becomes 'a'\''b'.
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

std::filesystem::path makeTempDir(const char* prefix) {
  // mkdtemp writes the final name over the six X's, so it needs a buffer of its own that it may
  // change.
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + ".XXXXXX";
  const char* made = mkdtemp(pattern.data());
  if (made == nullptr) return {};
  return made;
}

}  // namespace

bool eventually(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    // The deadline is looked at only between calls, so a condition that is already true returns
    // without sleeping, and one that blocks can overrun the 20 seconds.
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

CommandResult runCommand(const std::string& command, const std::optional<std::string>& server) {
  std::string line = command + " 2>/dev/null";
  // As a prefix of the command the assignment goes to the child alone; this process's own
  // PULSE_SERVER stays as it is.
  if (server) line = "PULSE_SERVER=" + quoted(*server) + " " + line;
  CommandResult result;
  FILE* pipe = popen(line.c_str(), "r");
  // The result still holds status -1 and no output, the same status as for a command ended by a
  // signal, so comparing with 0 catches both.
  if (pipe == nullptr) return result;
  char chunk[4096];
  // Reads to the end before pclose, as a command with more output than the pipe holds would
  // otherwise never finish.
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

PrivatePulseServer::PrivatePulseServer(bool anonymous) : anonymous_(anonymous) {
  dir_ = makeTempDir("nelo-pulse-test");
  if (dir_.empty()) {
    ADD_FAILURE() << "no temporary directory";
    // Leaves dir_ empty and pid_ at -1, which makes the destructor do nothing.
    return;
  }
  // Clients of other users must reach the socket; the daemon keeps its runtime directory
  // private, so the socket lives beside it.
  chmod(dir_.c_str(), 0755);
  std::filesystem::create_directory(dir_ / "run");
  server_ = "unix:" + (dir_ / "native").string();
  start();
}

void PrivatePulseServer::start() {
  const auto runtime = dir_ / "run";
  const auto socket = dir_ / "native";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // A match at position 0 means the entry starts with that prefix. Inherited PulseAudio settings
    // and the user's home are dropped here, and the daemon gets its own below.
    if (variable.rfind("PULSE_", 0) == 0 || variable.rfind("HOME=", 0) == 0) continue;
    environment.push_back(variable);
  }
  environment.push_back("PULSE_RUNTIME_PATH=" + runtime.string());
  environment.push_back("PULSE_STATE_PATH=" + (runtime / "state").string());
  environment.push_back("HOME=" + runtime.string());
  environment.push_back("XDG_CONFIG_HOME=" + (runtime / "config").string());
  std::vector<std::string> arguments = {
      "pulseaudio",
      "--daemonize=no",
      "--system=false",
      "-n",
      "--use-pid-file=no",
      "--exit-idle-time=-1",
      "--realtime=no",
      "--high-priority=no",
      "--log-target=file:" + (runtime / "log").string(),
      "--load=module-native-protocol-unix auth-anonymous=" + std::string(anonymous_ ? "1" : "0") +
          " socket=" + socket.string()};
  // These arrays point into the strings above, so neither vector of strings may change until the
  // spawn is done. Both arrays must end in a null pointer.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Returns an error number instead of setting errno, and does not promise a usable pid on
  // failure, hence the reset to -1.
  const int spawned =
      posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    ADD_FAILURE() << "could not start pulseaudio";
    return;
  }
  // A successful spawn only means that the process exists. Its socket appears later, and a client
  // arriving before that would be refused.
  if (!eventually([this] { return answers(); })) {
    ADD_FAILURE() << "private pulseaudio does not answer on " << server_;
  }
}

void PrivatePulseServer::stop(int signal) {
  if (pid_ <= 0) return;
  // A frozen daemon would not act on SIGTERM, and the waitpid below would block for good, so it is
  // woken first.
  kill(pid_, SIGCONT);
  kill(pid_, signal);
  int status = 0;
  // Besides reaping the child, this makes sure it is gone before a new daemon takes the same
  // socket path or the directory is deleted.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void PrivatePulseServer::restart() {
  stop(SIGKILL);
  start();
}

PrivatePulseServer::~PrivatePulseServer() {
  stop(SIGTERM);
  std::error_code ignored;
  // The overload with an error code does not throw, which in a destructor would end the process.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

void PrivatePulseServer::freeze() {
  // The check matters: kill with pid -1 would signal every process this user may signal.
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PrivatePulseServer::thaw() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

bool PrivatePulseServer::answers() const {
  // pactl runs as root like the daemon, so the daemon always lets it in.
  return runCommand("pactl info", server_).status == 0;
}

std::string PrivatePulseServer::pactl(const std::string& arguments) const {
  const auto result = runCommand("pactl " + arguments, server_);
  EXPECT_EQ(result.status, 0) << "pactl " << arguments;
  return result.output;
}

void failOnHang(const std::function<void()>& body) {
  // Shared with the detached thread, so the task lives as long as either side needs it. It also
  // catches what the body throws and keeps it for the future.
  auto task = std::make_shared<std::packaged_task<void()>>(body);
  auto done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "hung";
    std::fprintf(stdout, "hung: giving up on the test process\n");
    std::fflush(stdout);
    // Skips destructors and exit handlers, which might wait for the hung thread; stdout is
    // therefore flushed by hand.
    std::_Exit(1);
  }
  // Rethrows in the calling thread whatever the body threw.
  done.get();
}

ScopedPulseServer::ScopedPulseServer(const std::string& server) {
  // Copied, as setenv may invalidate the pointer. Unset stays distinct from set but empty, so the
  // destructor restores either exactly.
  if (const char* value = std::getenv("PULSE_SERVER")) previous_ = value;
  setenv("PULSE_SERVER", server.c_str(), 1);
}

ScopedPulseServer::~ScopedPulseServer() {
  if (previous_) {
    setenv("PULSE_SERVER", previous_->c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
}

StderrCapture::StderrCapture() {
  const auto dir = makeTempDir("nelo-stderr");
  file_ = dir / "stderr";
  const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer that halts the process on a report leaves it in this file, not in the output.
  std::printf("standard error goes to %s while captured\n", file_.c_str());
  std::fflush(stdout);
#endif
  // Text buffered before the capture must go to the old destination, so it is flushed before
  // descriptor 2 changes.
  fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

StderrCapture::~StderrCapture() {
  // Puts descriptor 2 back before the file is deleted; does nothing more if the capture has
  // already ended.
  text();
  std::error_code ignored;
  std::filesystem::remove_all(file_.parent_path(), ignored);
}

std::string StderrCapture::text() {
  // A stored text also marks the capture as ended. A second call must not reach dup2, since saved_
  // is closed by then and its number may belong to another file.
  if (!text_) {
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::ifstream in(file_);
    std::stringstream contents;
    contents << in.rdbuf();
    text_ = contents.str();
  }
  return *text_;
}

std::vector<std::string> sourceNamesOn(const std::string& server) {
  const auto result = runCommand("pactl list short sources", server);
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> names;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string index;
    std::string name;
    // A line such as "3 MIC module-null-source.c ..." yields the name MIC; lines with fewer than
    // two fields are passed over.
    if (fields >> index >> name) names.push_back(name);
  }
  return names;
}

uint32_t sourceIndexOn(const std::string& server, const std::string& name) {
  const auto result = runCommand("pactl list short sources", server);
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    uint32_t index = 0;
    std::string found;
    if (fields >> index >> found && found == name) return index;
  }
  ADD_FAILURE() << "no source " << name << " on " << server;
  // 0 can be a real index too, so only the recorded failure tells the two apart.
  return 0;
}

void PulseServerTest::SetUp() {
  const char* value = std::getenv("PULSE_SERVER");
  // A fatal failure here keeps gtest from running the test body, but a derived SetUp carries on
  // unless it checks for one itself.
  ASSERT_TRUE(value != nullptr && *value != '\0')
      << "PULSE_SERVER names no test server; start one with: "
         "eval \"$(scripts/pulse-test-server.sh start)\"";
  server_ = value;
  ASSERT_EQ(runCommand("pactl info", server_).status, 0)
      << "the test server " << server_ << " does not answer (the tests labelled pipewire need "
      << "eval \"$(scripts/pipewire-test-server.sh start)\")";
  const auto names = sourceNames();
  ASSERT_NE(std::find(names.begin(), names.end(), "VMIC"), names.end())
      << "the test server has no virtual microphone VMIC";
}

std::string PulseServerTest::pactl(const std::string& arguments) const {
  const auto result = runCommand("pactl " + arguments, server_);
  EXPECT_EQ(result.status, 0) << "pactl " << arguments;
  return result.output;
}

uint32_t PulseServerTest::sourceIndex(const std::string& name) const {
  return sourceIndexOn(server_, name);
}

std::vector<std::string> PulseServerTest::sourceNames() const {
  return sourceNamesOn(server_);
}

}  // namespace nelo::test
