// tovarine-virtual-pad [--pads N] [--no-foreign] [--i2c] [--scenario FILE [--keep-going]] -- COMMAND ARGS...
//
// Builds a testbed with N pads (and a HID device of another maker), serves
// the control socket, runs COMMAND under the preload with the socket's path in
// TOVARINE_VIRTUAL_PAD_SOCKET and exits with COMMAND's status. With a
// scenario, plays it while COMMAND runs (its path in
// TOVARINE_VIRTUAL_PAD_SCENARIO, so COMMAND can tell); a step that fails ends
// COMMAND and the run fails with it, unless --keep-going. The socket, its
// directory and the testbed are removed however COMMAND ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "virtual_pad/scenario.h"
#include "virtual_pad/virtual_pad.h"

namespace {

volatile sig_atomic_t child_pid = 0;

// COMMAND runs in a process group of its own, so that a signal reaches all
// of it and nothing it started outlives the testbed.
void forward(int signal_number) {
    if (child_pid > 0) kill(-child_pid, signal_number);
}

// The exit status of a run whose scenario failed, whatever COMMAND's was.
constexpr int kScenarioFailed = 3;
// How long COMMAND has to end after SIGTERM before it gets SIGKILL.
constexpr auto kGrace = std::chrono::seconds(5);

// Ends COMMAND's run when a scenario step fails, so that a job does not wait
// for the time-out of a session that can no longer happen: SIGTERM to
// COMMAND's group at once, SIGKILL if it is still running after the grace.
class RunEnder {
public:
    ~RunEnder() { command_ended(); }
    // On the scenario's thread.
    void scenario_failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) return;
        failed_ = true;
        if (child_pid > 0) kill(-child_pid, SIGTERM);
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!ended_.wait_for(lock, kGrace, [this] { return command_done_; }) && child_pid > 0)
                kill(-child_pid, SIGKILL);
        });
    }
    // COMMAND runs as `pid` now; a step may have failed already.
    void command_started(pid_t pid) {
        std::lock_guard<std::mutex> lock(mutex_);
        child_pid = pid;
        if (failed_) kill(-pid, SIGTERM);
    }
    void command_ended() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            child_pid = 0;
            command_done_ = true;
        }
        ended_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
    }
    bool failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool failed_ = false, command_done_ = false;
    std::thread watchdog_;
};

int usage() {
    fprintf(stderr,
            "usage: tovarine-virtual-pad [--pads N] [--no-foreign] [--i2c] [--scenario FILE [--keep-going]] -- "
            "COMMAND ARGS...\n"
            "  --pads N         pads to create (default 1)\n"
            "  --no-foreign     do not add the HID device of another vendor\n"
            "  --i2c            also add a pad's hidraw node without a USB parent\n"
            "  --scenario FILE  play a scenario file (JSON) while COMMAND runs; a failed step ends COMMAND\n"
            "                   and the launcher exits with 3\n"
            "  --keep-going     a failed scenario step is only reported: COMMAND runs on\n");
    return 2;
}

// Runs COMMAND in a process group of its own and returns its exit status.
int run_command(char** command, RunEnder& ender) {
    int status = 1;
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);

    // An interactive COMMAND keeps the terminal: its group becomes the
    // foreground one while it runs, and the launcher's again afterwards.
    const bool terminal = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
    signal(SIGTTOU, SIG_IGN);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (terminal) tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        execvp(command[0], command);
        fprintf(stderr, "tovarine-virtual-pad: cannot run %s: %s\n", command[0], strerror(errno));
        _exit(127);
    }
    if (pid < 0) {
        perror("tovarine-virtual-pad: fork");
    } else {
        setpgid(pid, pid);
        ender.command_started(pid);
        int wait_status = 0;
        while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        ender.command_ended();
        kill(-pid, SIGTERM);  // whatever COMMAND left running
        if (terminal) tcsetpgrp(STDIN_FILENO, getpgrp());
        status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
    return status;
}

// Starts playing the scenario; false (the reason on standard error) when
// the file cannot be played.
bool start_scenario(virtual_pad::ScenarioPlayer& player, const std::string& file, RunEnder* ender) {
    try {
        // A scenario begins by waiting for COMMAND (waitFor "open").
        player.start(file, [ender](const std::string&) {
            if (ender) ender->scenario_failed();
        });
    } catch (const std::exception& error) {
        fprintf(stderr, "tovarine-virtual-pad: %s\n", error.what());
        return false;
    }
    setenv("TOVARINE_VIRTUAL_PAD_SCENARIO", file.c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int pads = 1;
    bool foreign = true, i2c = false, keep_going = false;
    std::string scenario;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--pads" && i + 1 < argc) {
            char* end = nullptr;
            pads = int(strtol(argv[++i], &end, 10));
            if (!end || *end || pads < 0 || pads > 16) return usage();
        } else if (arg == "--no-foreign") {
            foreign = false;
        } else if (arg == "--i2c") {
            i2c = true;
        } else if (arg == "--scenario" && i + 1 < argc) {
            scenario = argv[++i];
        } else if (arg == "--keep-going") {
            keep_going = true;
        } else {
            return usage();
        }
    }
    if (i >= argc) return usage();

    char directory[] = "/tmp/tovarine-virtual-pad.XXXXXX";
    if (!mkdtemp(directory)) {
        perror("tovarine-virtual-pad: mkdtemp");
        return 1;
    }
    const std::string socket_path = std::string(directory) + "/control";
    int status = 1;
    {
        virtual_pad::Testbed& testbed = virtual_pad::Testbed::instance();
        for (int k = 0; k < pads; ++k) testbed.add_pad();
        if (foreign) testbed.add_foreign_device();
        if (i2c) testbed.add_i2c_device();
        virtual_pad::ControlServer server(testbed, socket_path);
        setenv(virtual_pad::kSocketEnvironmentVariable, socket_path.c_str(), 1);
        virtual_pad::ScenarioPlayer& player = virtual_pad::ScenarioPlayer::instance(testbed);
        RunEnder ender;
        if (scenario.empty() || start_scenario(player, scenario, keep_going ? nullptr : &ender))
            status = run_command(argv + i, ender);
        else
            status = 2;
        player.stop();
        if (ender.failed()) status = kScenarioFailed;
        testbed.reset();
    }
    rmdir(directory);
    return status;
}
