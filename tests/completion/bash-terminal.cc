// An interactive bash on a pseudo-terminal with bash-completion loaded, to
// type a line and a Tab as a user does.
#include "bash-terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace completion {
namespace {

// Each completion gets a bash of its own: a temporary directory receives the start-up files, the
// shell is forked onto a new pseudo-terminal, and the line is typed once the prompt shows. The
// answer comes back through a file, not the screen. Its first line lists the completion options
// and each further line is one reply. The wrapper writes it under another name and renames it, so
// once the file exists it is complete. What the terminal shows serves to spot the prompt and to
// explain a failure.
const char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";
const char kPrompt[] = "ready> ";

// The shell's start-up file: bash-completion, the script under test, and a
// wrapper around the script's function that records what it replied and
// then replies nothing, so that readline leaves the line alone.
std::string rc_file(const std::string &tool, const std::string &record) {
  // The wrapper finds the script's function through complete -p. From "complete -F _f tool" the
  // first expansion leaves "_f tool" and the second "_f". Without a registered completion the
  // shell exits with status 4 and never shows its prompt.
  std::string script = std::string(YLEM_SOURCE_DIR) + "/data/completion/" + tool;
  return "PS1='" + std::string(kPrompt) +
         "'\n"
         ". " +
         kBashCompletion +
         "\n"
         ". '" +
         script +
         "'\n"
         "spec=$(complete -p '" +
         tool +
         "') || exit 4\n"
         "function=${spec##*-F }; function=${function%% *}\n"
         "_recorded() {\n"
         "  \"$function\" \"$@\"\n"
         "  { compopt; if ((${#COMPREPLY[@]})); then printf '%s\\n' \"${COMPREPLY[@]}\"; fi; } >'" +
         record +
         ".new'\n"
         "  mv '" +
         record + ".new' '" + record +
         "'\n"
         "  COMPREPLY=()\n"
         "}\n"
         "complete -F _recorded '" +
         tool + "'\n";
}

// Reads what the terminal shows until `text` appears or the time is up.
bool read_until(int master, const std::string &text, std::string &seen, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (seen.find(text) == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) return false;
    pollfd p{master, POLLIN, 0};
    // A timeout or an interrupted poll is no failure yet; the deadline at the top of the loop
    // decides.
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    // Reading the master fails once the shell's side is closed, so a shell that died early ends
    // the wait.
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

pid_t start_shell(int master, const std::string &rc, const cli::Options &options) {
  std::vector<std::string> env = cli::child_environment(options);
  std::vector<char *> cenv;
  for (auto &e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const char *slave_name = ptsname(master);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only a session leader without a controlling terminal can claim one, so this must precede
    // TIOCSCTTY.
    setsid();
    int slave = open(slave_name, O_RDWR);
    if (slave < 0) _exit(126);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    const char *argv[] = {"/bin/bash", "--noprofile", "--rcfile", rc.c_str(), "-i", nullptr};
    execve(argv[0], const_cast<char **>(argv), cenv.data());
    // _exit skips the exit handlers and buffered output inherited from the test process.
    _exit(127);
  }
  return pid;
}

}  // namespace

Completion complete(const std::string &tool, const std::string &line, const cli::Options &given) {
  cli::TempDir dir;
  std::string record = dir.file("replies");
  cli::write_file(dir.file("rc"), rc_file(tool, record));
  cli::write_file(dir.file("inputrc"), "set bell-style none\n");
  cli::Options options = given;
  options.env["INPUTRC"] = dir.file("inputrc");
  options.env["TERM"] = "dumb";
  options.env["HISTFILE"] = "/dev/null";
  // A directory that does not exist, so completions installed by the user are not loaded.
  options.env["BASH_COMPLETION_USER_DIR"] = dir.file("none");
  if (!options.env.count("PATH"))
    options.env["PATH"] = std::string(YLEM_TOOL_DIR) + ":/usr/bin:/bin";

  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  pid_t pid = start_shell(master, dir.file("rc"), options);

  std::string seen;
  bool ready = read_until(master, kPrompt, seen, 20000);
  std::string typed = line + "\t";
  if (ready)
    ready = write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
  // The reply file appears once the function has returned.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ready && !cli::file_exists(record) && std::chrono::steady_clock::now() < deadline) {
    // This text is not expected to appear, so each call reads for about 20 ms before the file is
    // looked for again.
    read_until(master, "\x01never", seen, 20);  // keep the terminal drained
  }
  // An interactive bash ignores SIGTERM.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  if (!cli::file_exists(record))
    throw std::runtime_error("bash gave no completion for '" + line + "'; terminal: " + seen);

  Completion out;
  std::string text = cli::read_file(record);
  size_t start = text.find('\n') + 1;  // the first line: compopt's view of the options
  std::string options_line = text.substr(0, start);
  // compopt prints "-o nospace" for an option that is on and "+o nospace" for one that is off, so
  // the sign is part of the search.
  out.nospace = options_line.find("-o nospace") != std::string::npos;
  out.filenames = options_line.find("-o filenames") != std::string::npos;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.replies.push_back(text.substr(start, nl - start));
  return out;
}

}  // namespace completion
