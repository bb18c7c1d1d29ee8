// Scenario files: what a customer does at a pad, written down as JSON and
// played against the testbed (pen strokes with their timing, button
// presses, card swipes, unplug and replug, a busy pad), so that an
// application's own tests drive a whole session without the control
// socket. The format is in README.md:
//
//   {"pad": 0, "steps": [{"waitFor": "open"}, {"strokes": {"file": "sig.json"}}, {"press": "OK"}]}
//
// The launcher plays one with --scenario FILE; the control socket's
// `scenario FILE` starts one and `scenario-wait` waits for them.
#ifndef VIRTUAL_PAD_SCENARIO_H
#define VIRTUAL_PAD_SCENARIO_H

#include <functional>
#include <memory>
#include <string>

#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

class ScenarioPlayer {
public:
    explicit ScenarioPlayer(Testbed& testbed);
    // Stops every scenario still playing (at once: waits are cut short) and
    // waits for their threads.
    ~ScenarioPlayer();
    ScenarioPlayer(const ScenarioPlayer&) = delete;
    ScenarioPlayer& operator=(const ScenarioPlayer&) = delete;

    // Reads and checks `file`, then plays it on a thread of its own. Throws
    // std::runtime_error, naming the file and the step, when it cannot be
    // read or a step is malformed; nothing has been played then. When a
    // step fails, `failed` is called on the scenario's thread with the
    // failure's message, after it is written to standard error (the
    // launcher ends COMMAND's run with it).
    void start(const std::string& file, std::function<void(const std::string& failure)> failed = nullptr);
    // Waits until every scenario started so far has ended; returns the first
    // failure's message ("" when all went through). A failure is also written
    // to standard error when it happens.
    std::string wait();
    void stop();

    // The one player of the process, for the control socket and the launcher.
    static ScenarioPlayer& instance(Testbed& testbed);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace virtual_pad

#endif
