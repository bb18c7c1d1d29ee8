// The launcher as a program runs it, and the control protocol through the
// C++ client against a server in this process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "hidraw_helpers.h"

extern char** environ;

namespace {

using namespace vp_test;

// Runs `argv` in a clean environment (no testbed of ours leaks into it),
// with `extra` entries added; returns its exit status, or -1.
int run_clean(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = extra;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("UMOCKDEV_DIR=", 0) != 0 &&
            entry.rfind("TOVARINE_VIRTUAL_PAD_SOCKET=", 0) != 0)
            environment.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvpe(argv[0], argv.data(), envp.data());
        _exit(126);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs the launcher with `args` in a clean environment.
int run_launcher(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TOVARINE_VIRTUAL_PAD_LAUNCHER};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_clean(argv);
}

std::string temporary_path(const char* name) {
    return std::string(::testing::TempDir()) + "/virtual-pad-" + std::to_string(getpid()) + "-" + name;
}

TEST(Launcher, RunsTheCommandWithPadsAndSocketAndReturnsItsStatus) {
    const std::string seen = temporary_path("seen");
    // Inside: the socket exists, two pads and the foreign device are in /sys.
    const std::string script =
        "test -S \"$TOVARINE_VIRTUAL_PAD_SOCKET\" || exit 90; "
        "test \"$(ls /sys/class/hidraw | wc -l)\" = 3 || exit 91; "
        "grep -q 3a1f /sys/class/hidraw/hidraw0/../../../../idVendor || exit 92; "
        "echo \"$TOVARINE_VIRTUAL_PAD_SOCKET\" > " +
        seen + "; exit 7";
    EXPECT_EQ(run_launcher({"--pads", "2", "--", "sh", "-c", script}), 7);
    std::ifstream in(seen);
    std::string socket_path;
    std::getline(in, socket_path);
    ASSERT_FALSE(socket_path.empty());
    struct stat st {};
    EXPECT_NE(stat(socket_path.c_str(), &st), 0) << "socket left behind: " << socket_path;
    std::remove(seen.c_str());
}

TEST(Launcher, ExitStatusCases) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } const cases[] = {
        {{"--", "true"}, 0},
        {{"--pads", "0", "--", "sh", "-c", "exit 3"}, 3},
        {{"--", "sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        {{"--", "/nonexistent/program"}, 127},
        {{"--pads", "x", "--", "true"}, 2},
        {{"--pads", "1"}, 2},  // no command
    };
    for (const Case& c : cases) EXPECT_EQ(run_launcher(c.args), c.status) << c.args.back();
}

TEST(ControlProtocol, ClientDrivesThePadsOfAServer) {
    virtual_pad::Testbed& bed = virtual_pad::Testbed::instance();
    bed.reset();
    virtual_pad::Pad pad = bed.add_pad();
    bed.add_foreign_device();
    const std::string path = temporary_path("control");
    virtual_pad::ControlServer server(bed, path);
    virtual_pad::Client client(path);

    const std::vector<virtual_pad::PadInfo> pads = client.list();
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(pads[0].devnode, pad.devnode());
    EXPECT_EQ(pads[0].vendor_id, 0x3a1f);
    EXPECT_EQ(pads[1].vendor_id, 0x1209);

    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    client.set_busy(0, 4, 1);
    EXPECT_EQ(get_feature(node.fd, 0x0D, 73).bytes[3], 0x10);
    EXPECT_EQ(get_feature(node.fd, 0x0D, 73).bytes[3], 0x00);
    client.set_fault(0, virtual_pad::FaultOn::Set, 0x73, EBUSY);
    EXPECT_EQ(set_feature(node.fd, {0x73, 1}).error, EBUSY);
    client.clear_faults(0);
    client.set_feature_image(0, 0x16, {0x16, 9, 8, 7});
    EXPECT_EQ(get_feature(node.fd, 0x16, 9).bytes, Bytes({0x16, 9, 8, 7, 0, 0, 0, 0, 0}));
    client.set_field(0, "status.errorInfo", "two words");
    EXPECT_EQ(client.get_field(0, "status.errorInfo"), "two words");

    const std::vector<virtual_pad::LoggedReport> log = client.log(0);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].direction, virtual_pad::Direction::Set);
    EXPECT_EQ(log[2].bytes, Bytes({0x73, 1}));
    EXPECT_EQ(log[2].error, EBUSY);
    client.clear_log(0);
    EXPECT_TRUE(client.log(0).empty());

    EXPECT_EQ(client.stroke(0, {{5, 6, 1}}, 0), 2);
    EXPECT_EQ(read_report(node.fd, 1000), Bytes({0x02, 0x01, 5, 0, 6, 0, 1}));
    EXPECT_EQ(read_report(node.fd, 1000), Bytes({0x02, 0x00, 5, 0, 6, 0, 1}));

    client.unplug(0);
    EXPECT_FALSE(client.list()[0].plugged);
    client.plug(0);
    EXPECT_TRUE(client.list()[0].plugged);
    EXPECT_THROW(client.command("frobnicate 0"), std::runtime_error);
    EXPECT_THROW(client.set_busy(0, 6, 1), std::runtime_error);
    EXPECT_THROW(client.plug(9), std::runtime_error);
    bed.reset();
}

}  // namespace

namespace {

// The JS client against the launcher's socket: each check exits with its own
// status, so a failure says which one.
TEST(Launcher, JsClientSpeaksTheProtocol) {
    if (system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not installed";
    const std::string script =
        "const vp = require('" TOVARINE_VIRTUAL_PAD_CLIENT_JS
        "'); const c = vp.connect();"
        "const pads = c.list(); if (pads.length !== 3 || pads[0].vendorId !== 0x3a1f || pads[2].vendorId !== 0x1209) "
        "process.exit(10);"
        // Nothing has the nodes open: the reports reach no one.
        "if (c.inject(0, [1, 1, 2, 0, 3, 0]) !== false) process.exit(11);"
        "if (c.stroke(1, [{x: 1, y: 2}, {x: 3, y: 4, region: 2}], 0) !== 0) process.exit(12);"
        "c.field(0, 'status.errorInfo', 'a b'); if (c.fieldGet(0, 'status.errorInfo') !== 'a b') process.exit(13);"
        "c.unplug(1); if (c.list()[1].plugged) process.exit(14); c.plug(1);"
        "if (c.log(0).length !== 0) process.exit(15);"
        "try { c.busy(0, 9, 1); process.exit(16); } catch (e) { if (!/busy bit/.test(e.message)) process.exit(17); }"
        "process.exit(0);";
    EXPECT_EQ(run_launcher({"--pads", "2", "--", "node", "-e", script}), 0);
}

}  // namespace

namespace {

// 3,000 requests from the JS client leave the launcher (COMMAND's parent)
// with the descriptors and the memory it had: the client keeps one
// connection, and the server ends each connection whole.
TEST(Launcher, ThousandsOfJsClientRequestsLeaveTheLauncherFlat) {
    if (system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not installed";
    const std::string script =
        "const fs = require('fs'); const vp = require('" TOVARINE_VIRTUAL_PAD_CLIENT_JS
        "'); const c = vp.connect();"
        "const fds = () => fs.readdirSync(`/proc/${process.ppid}/fd`).length;"
        "const vm = () => Number(/VmSize:\\s+(\\d+)/.exec(fs.readFileSync(`/proc/${process.ppid}/status`, "
        "'utf8'))[1]);"
        "c.list(); const before = fds(), memory = vm();"
        "for (let i = 0; i < 3000; i++) if (c.fieldGet(0, 'display_info.width') !== '240') process.exit(10);"
        "if (fds() > before) { console.error(`descriptors ${before} -> ${fds()}`); process.exit(11); }"
        "if (vm() - memory > 256 * 1024) { console.error(`VmSize ${memory} -> ${vm()} KiB`); process.exit(12); }"
        "process.exit(0);";
    EXPECT_EQ(run_launcher({"--", "node", "-e", script}), 0);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool node_available() { return system("node --version > /dev/null 2>&1") == 0; }

// COMMAND opens the pad and reads what the scenario sends once it is open.
TEST(Launcher, PlaysAScenarioWhileTheCommandRuns) {
    if (!node_available()) GTEST_SKIP() << "node not installed";
    const std::string scenario = temporary_path("scenario.json"), seen = temporary_path("scenario-seen");
    std::ofstream(scenario) << R"({"steps": [{"waitFor": "open"}, {"input": "010102000300"}, {"stroke": [[9, 8]]}]})";
    const std::string script =
        "const fs = require('fs'); const fd = fs.openSync('/dev/hidraw0', 'r+'); const out = [];"
        "for (let i = 0; i < 3; i++) { const b = Buffer.alloc(64); out.push(b.subarray(0, fs.readSync(fd, "
        "b)).toString('hex')); }"
        "fs.writeFileSync('" +
        seen + "', out.join(' ') + ' ' + process.env.TOVARINE_VIRTUAL_PAD_SCENARIO);";
    EXPECT_EQ(run_launcher({"--scenario", scenario, "--", "node", "-e", script}), 0);
    EXPECT_EQ(read_all(seen), "010102000300 02010900080000 02000900080000 " + scenario);
    std::remove(scenario.c_str());
    std::remove(seen.c_str());
}

TEST(Launcher, AScenarioThatCannotBePlayedRunsNothing) {
    const std::string scenario = temporary_path("bad.json"), marker = temporary_path("ran");
    std::ofstream(scenario) << R"({"steps": [{"press": []}]})";
    EXPECT_EQ(run_launcher({"--scenario", scenario, "--", "touch", marker}), 2);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(run_launcher({"--scenario", temporary_path("missing.json"), "--", "touch", marker}), 2);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    std::remove(scenario.c_str());
}

// A step that cannot happen ends the run at once: COMMAND gets SIGTERM (and
// SIGKILL when it ignores that) and the launcher exits 3, instead of COMMAND
// waiting for a customer who never comes. With --keep-going COMMAND runs on.
TEST(Launcher, AFailedScenarioStepEndsTheRun) {
    const std::string scenario = temporary_path("never.json");
    std::ofstream(scenario) << R"({"steps": [{"waitFor": {"region": "Never"}, "timeout": 100}]})";
    struct Case {
        std::vector<std::string> args;
        int status;
        double at_most_seconds;
    } const cases[] = {
        {{"--scenario", scenario, "--", "sleep", "60"}, 3, 20},
        {{"--scenario", scenario, "--", "sh", "-c", "trap '' TERM; sleep 60"}, 3, 30},
        {{"--scenario", scenario, "--keep-going", "--", "sh", "-c", "sleep 1; exit 4"}, 4, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(run_launcher(c.args), c.status);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took.count(), c.at_most_seconds) << "the run went on after its scenario failed";
    }
    // A scenario that fails before COMMAND has started ends it as soon as it runs.
    std::ofstream(scenario) << R"({"steps": [{"press": "Never"}]})";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_launcher({"--scenario", scenario, "--", "sleep", "60"}), 3);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 20);
    std::remove(scenario.c_str());
}

TEST(Launcher, AScenarioNestedTooDeepRunsNothing) {
    const std::string scenario = temporary_path("deep.json"), marker = temporary_path("ran-deep");
    std::ofstream(scenario) << R"({"steps": [{"wait": 1, "comment": )" << std::string(100000, '[')
                            << std::string(100000, ']') << "}]}";
    EXPECT_EQ(run_launcher({"--scenario", scenario, "--", "touch", marker}), 2) << "refused, not crashed";
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    std::remove(scenario.c_str());
}

// The npm `bin`: finds the built launcher, adds the `--` that npm may have
// eaten, and exits as the launcher does.
TEST(Launcher, PackageBinRunsTheBuiltLauncher) {
    if (!node_available()) GTEST_SKIP() << "node not installed";
    const std::string bin = TOVARINE_VIRTUAL_PAD_BIN;
    const std::string use = std::string("TOVARINE_VIRTUAL_PAD_LAUNCHER=") + TOVARINE_VIRTUAL_PAD_LAUNCHER;
    EXPECT_EQ(run_clean({"node", bin, "--pads", "2", "--", "sh", "-c", "test -e /dev/hidraw1 && exit 5"}, {use}), 5);
    EXPECT_EQ(run_clean({"node", bin, "--pads", "2", "sh", "-c", "test -e /dev/hidraw1 && exit 6"}, {use}), 6);
    EXPECT_EQ(run_clean({"node", bin, "--", "sh", "-c", "kill -TERM $$"}, {use}), 128 + SIGTERM);
    EXPECT_EQ(run_clean({"node", bin, "--", "true"},
                        {"TOVARINE_VIRTUAL_PAD_LAUNCHER=/nonexistent", "TOVARINE_BUILD_DIR=/nonexistent"}),
              127);
}

}  // namespace
