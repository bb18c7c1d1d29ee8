// Playing scenario files (virtual_pad/scenario.h). A file is checked whole
// before anything is played, so a typo fails at once and not halfway
// through a session. Each playing scenario has a thread; its waits sleep on
// the player's condition variable, so stopping cuts every wait short.
#include "virtual_pad/scenario.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model_internal.h"

namespace virtual_pad {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double kDefaultRate = 200;       // pen reports per second
constexpr long kDefaultTimeoutMs = 30000;  // of a waitFor step
constexpr auto kConditionPoll = std::chrono::milliseconds(10);
// Deeper than any scenario or recording needs (a point of a stroke list is
// at depth 6); the parsed document is copied and compared by recursion, so
// a deeper one would overflow the stack instead of being refused.
constexpr int kMaxDepth = 64;
// A wait longer than this lasts as long as the run: one of 9e18 ms would
// otherwise overflow the clock and end at once.
constexpr auto kLongestWait = std::chrono::hours(24 * 365 * 100);

std::string text_of(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

json read_json(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const auto not_too_deep = [](int depth, json::parse_event_t, json&) {
        if (depth > kMaxDepth) throw std::runtime_error("nested deeper than " + std::to_string(kMaxDepth) + " levels");
        return true;
    };
    try {
        return json::parse(in, not_too_deep);
    } catch (const json::exception& error) {
        throw std::runtime_error(path + ": " + error.what());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

// `ms` from now, or the longest wait when that is further than it.
Clock::time_point after_ms(double ms) {
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(kLongestWait);
    if (ms >= double(longest.count())) return Clock::now() + kLongestWait;
    return Clock::now() + std::chrono::milliseconds(long(ms));
}

// What every playing scenario's waits share: stopping wakes them all.
struct Waits {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
};

// One scenario while it plays.
struct Run {
    Waits& waits;
    Testbed& testbed;
    std::string file, dir;
    int pad = 0;  // of the step being played

    bool sleep_until(Clock::time_point when);
    bool sleep_for(double ms) { return sleep_until(after_ms(ms)); }
    Pad current_pad() const {
        const std::vector<Pad> pads = testbed.pads();
        if (pad < 0 || size_t(pad) >= pads.size()) throw std::runtime_error("no pad " + std::to_string(pad));
        return pads[size_t(pad)];
    }
    std::string path(const std::string& name) const { return name.empty() || name[0] == '/' ? name : dir + name; }
};

// ---- step arguments ---------------------------------------------------------

void need(bool ok, const std::string& what) {
    if (!ok) throw std::invalid_argument(what);
}

double milliseconds(const json& value, const char* what) {
    need(value.is_number() && value.get<double>() >= 0, std::string(what) + " must be a number of milliseconds");
    return value.get<double>();
}

// [[x, y], ...] or [{"x": .., "y": .., "region": ..}, ...]
std::vector<Point> points_of(const json& value) {
    need(value.is_array() && !value.empty(), "a stroke is a list of points");
    std::vector<Point> points;
    for (const json& item : value) {
        Point point;
        if (item.is_array() && item.size() >= 2 && item[0].is_number() && item[1].is_number()) {
            point.x = item[0].get<uint16_t>();
            point.y = item[1].get<uint16_t>();
            if (item.size() > 2) point.region = item[2].get<uint8_t>();
        } else {
            need(item.is_object() && item.contains("x") && item["x"].is_number() && item.contains("y") &&
                     item["y"].is_number(),
                 "a point is [x, y] or {\"x\": .., \"y\": ..}");
            point.x = item["x"].get<uint16_t>();
            point.y = item["y"].get<uint16_t>();
            if (item.contains("region")) point.region = item["region"].get<uint8_t>();
        }
        points.push_back(point);
    }
    return points;
}

struct Strokes {
    std::vector<std::vector<Point>> strokes;
    double rate = kDefaultRate;
};

// Inline strokes, or {"file": NAME} naming a file of {"rate": .., "strokes": [..]}.
Strokes strokes_of(const json& step, const json& value, const std::string& dir) {
    Strokes out;
    json list = value;
    if (value.is_object()) {
        need(value.contains("file") && value["file"].is_string(), "strokes are a list or {\"file\": NAME}");
        const std::string name = value["file"].get<std::string>();
        const json recording = read_json(name[0] == '/' ? name : dir + name);
        need(recording.contains("strokes"), name + " has no strokes");
        list = recording["strokes"];
        if (recording.contains("rate")) out.rate = recording["rate"].get<double>();
    }
    need(list.is_array() && !list.empty(), "strokes are a list of strokes");
    for (const json& stroke : list) out.strokes.push_back(points_of(stroke));
    if (step.contains("rate")) out.rate = step["rate"].get<double>();
    need(out.rate > 0, "rate must be above 0 reports per second");
    return out;
}

// ---- actions ----------------------------------------------------------------

// Plays one stroke at `rate` reports per second; false when stopped.
bool play_stroke(Run& run, const std::vector<Point>& points, double rate) {
    Pad pad = run.current_pad();
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    auto next = Clock::now();
    for (const Bytes& report : stroke_reports(points)) {
        if (!run.sleep_until(next)) return false;
        next += interval;
        pad.inject(report);
    }
    return true;
}

bool wait_until(Run& run, const json& step, const std::function<bool()>& done, const std::string& what) {
    const double timeout = step.contains("timeout") ? milliseconds(step["timeout"], "timeout") : kDefaultTimeoutMs;
    const auto deadline = after_ms(timeout);
    while (!done()) {
        if (Clock::now() >= deadline) throw std::runtime_error("timed out waiting for " + what);
        if (!run.sleep_until(Clock::now() + kConditionPoll)) return false;
    }
    return true;
}

struct Action {
    const char* name;
    // Throws std::invalid_argument when the step is malformed.
    void (*check)(const json& step, const json& value, const std::string& dir);
    // Plays the step; false when the player was stopped meanwhile. Throws
    // std::runtime_error when the pad cannot do it.
    bool (*play)(Run& run, const json& step, const json& value);
};

const Action kActions[] = {
    {"wait", [](const json&, const json& value, const std::string&) { milliseconds(value, "wait"); },
     [](Run& run, const json&, const json& value) { return run.sleep_for(milliseconds(value, "wait")); }},
    {"waitFor",
     [](const json&, const json& value, const std::string&) {
         need(value == "open" || (value.is_object() && value.contains("region") &&
                                  (value["region"].is_string() || value["region"].is_number())),
              "waitFor is \"open\" or {\"region\": NUMBER or CAPTION}");
     },
     [](Run& run, const json& step, const json& value) {
         Pad pad = run.current_pad();
         if (value == "open")
             return wait_until(
                 run, step, [&] { return pad.open_descriptors() > 0; }, "the pad to be opened");
         const std::string region = text_of(value["region"]);
         return wait_until(
             run, step,
             [&] {
                 bool exists = false;
                 pad.with_model([&](PadModel& model) { exists = !model.touch_region(region).empty(); });
                 return exists;
             },
             "region " + region);
     }},
    {"stroke",
     [](const json& step, const json& value, const std::string& dir) { strokes_of(step, json::array({value}), dir); },
     [](Run& run, const json& step, const json& value) {
         const Strokes strokes = strokes_of(step, json::array({value}), run.dir);
         return play_stroke(run, strokes.strokes[0], strokes.rate);
     }},
    {"strokes",
     [](const json& step, const json& value, const std::string& dir) {
         strokes_of(step, value, dir);
         if (step.contains("gap")) milliseconds(step["gap"], "gap");
     },
     [](Run& run, const json& step, const json& value) {
         const Strokes strokes = strokes_of(step, value, run.dir);
         const double gap = step.contains("gap") ? milliseconds(step["gap"], "gap") : 0;
         for (size_t i = 0; i < strokes.strokes.size(); ++i) {
             if (i > 0 && !run.sleep_for(gap)) return false;
             if (!play_stroke(run, strokes.strokes[i], strokes.rate)) return false;
         }
         return true;
     }},
    {"press",
     [](const json&, const json& value, const std::string&) {
         need(value.is_string() || value.is_number_unsigned(), "press names a region by number or caption");
     },
     [](Run& run, const json&, const json& value) {
         if (run.current_pad().press(text_of(value)) < 0)
             throw std::runtime_error("the pad has no region " + text_of(value));
         return true;
     }},
    {"swipe",
     [](const json&, const json& value, const std::string&) {
         need(value.is_object(),
              "swipe is {\"track1\": .., \"track2\": .., \"track3\": .., \"format\": .., \"status\": [..]}");
         for (const char* track : {"track1", "track2", "track3"})
             need(!value.contains(track) || value[track].is_string(), std::string(track) + " must be text");
         need(!value.contains("status") || (value["status"].is_array() && value["status"].size() == 3),
              "status lists the three tracks' statuses");
     },
     [](Run& run, const json&, const json& value) {
         uint8_t status[3] = {0, 0, 0};
         if (value.contains("status"))
             for (int i = 0; i < 3; ++i) status[i] = value["status"][size_t(i)].get<uint8_t>();
         const auto track = [&](const char* name) { return value.value(name, std::string()); };
         run.current_pad().inject(
             card_report(value.value("format", uint8_t(1)), status, track("track1"), track("track2"), track("track3")));
         return true;
     }},
    {"unplug", [](const json&, const json&, const std::string&) {},
     [](Run& run, const json&, const json&) { return run.current_pad().unplug(), true; }},
    {"plug", [](const json&, const json&, const std::string&) {},
     [](Run& run, const json&, const json&) { return run.current_pad().replug(), true; }},
    {"busy",
     [](const json&, const json& value, const std::string&) {
         need(value.is_object() && value.contains("bit") && value["bit"].is_number_integer() &&
                  value["bit"].get<int>() >= 0 && value["bit"].get<int>() <= 5 && value.contains("polls") &&
                  value["polls"].is_number_integer(),
              "busy is {\"bit\": 0 to 5, \"polls\": N (-1: for ever, 0: clear)}");
     },
     [](Run& run, const json&, const json& value) {
         return run.current_pad().set_busy(value["bit"].get<int>(), value["polls"].get<int>()), true;
     }},
    {"input",
     [](const json&, const json& value, const std::string&) {
         need(value.is_string(), "input is a report in hex");
         from_hex(value.get<std::string>());
     },
     [](Run& run, const json&, const json& value) {
         return run.current_pad().inject(from_hex(value.get<std::string>())), true;
     }},
    {"field",
     [](const json&, const json& value, const std::string&) { need(value.is_object(), "field is {NAME: VALUE, ...}"); },
     [](Run& run, const json&, const json& value) {
         Pad pad = run.current_pad();
         for (const auto& item : value.items())
             if (!pad.set_field(item.key(), text_of(item.value())))
                 throw std::runtime_error("cannot set " + item.key() + " to " + text_of(item.value()));
         return true;
     }},
    {"snapshot",
     [](const json&, const json& value, const std::string&) { need(value.is_string(), "snapshot names a file"); },
     [](Run& run, const json&, const json& value) {
         return write_snapshot(run.current_pad(), value.get<std::string>()), true;
     }},
};

// Keys a step may carry beside its action.
bool modifier(const std::string& key) {
    return key == "pad" || key == "timeout" || key == "rate" || key == "gap" || key == "comment";
}

struct Step {
    const Action* action;
    json whole, value;
    int pad;
};

std::vector<Step> compile(const json& scenario, const std::string& dir) {
    need(scenario.is_object() && scenario.contains("steps") && scenario["steps"].is_array(),
         "a scenario is {\"steps\": [...]}");
    const int default_pad = scenario.value("pad", 0);
    std::vector<Step> steps;
    for (size_t i = 0; i < scenario["steps"].size(); ++i) {
        const json& step = scenario["steps"][i];
        const std::string where = "step " + std::to_string(i + 1);
        try {
            need(step.is_object(), "a step is an object");
            const Action* found = nullptr;
            for (const auto& item : step.items()) {
                if (modifier(item.key())) continue;
                const Action* action = nullptr;
                for (const Action& candidate : kActions)
                    if (item.key() == candidate.name) action = &candidate;
                need(action != nullptr, "unknown action \"" + item.key() + "\"");
                need(found == nullptr, "one action per step");
                found = action;
            }
            need(found != nullptr, "no action");
            found->check(step, step[found->name], dir);
            steps.push_back({found, step, step[found->name], step.value("pad", default_pad)});
        } catch (const std::exception& error) {
            throw std::runtime_error(where + ": " + error.what());
        }
    }
    return steps;
}

bool Run::sleep_until(Clock::time_point when) {
    std::unique_lock<std::mutex> lock(waits.mutex);
    waits.changed.wait_until(lock, when, [&] { return waits.stopping; });
    return !waits.stopping;
}

}  // namespace

struct ScenarioPlayer::Impl {
    Testbed& testbed;
    Waits waits;  // its mutex also guards the members below
    int playing = 0;
    std::string failure;
    std::vector<std::thread> threads;

    explicit Impl(Testbed& bed) : testbed(bed) {}
};

ScenarioPlayer::ScenarioPlayer(Testbed& testbed) : impl_(new Impl(testbed)) {}

ScenarioPlayer::~ScenarioPlayer() { stop(); }

void ScenarioPlayer::start(const std::string& file, std::function<void(const std::string& failure)> failed) {
    const std::string dir = file.find('/') == std::string::npos ? std::string() : file.substr(0, file.rfind('/') + 1);
    std::vector<Step> steps;
    try {
        steps = compile(read_json(file), dir);
    } catch (const std::exception& error) {
        throw std::runtime_error("scenario " + file + ": " + error.what());
    }
    std::lock_guard<std::mutex> lock(impl_->waits.mutex);
    ++impl_->playing;
    impl_->threads.emplace_back([this, file, dir, steps = std::move(steps), failed = std::move(failed)] {
        Run run{impl_->waits, impl_->testbed, file, dir};
        std::string failure;
        for (size_t i = 0; i < steps.size() && failure.empty(); ++i) {
            run.pad = steps[i].pad;
            try {
                if (!steps[i].action->play(run, steps[i].whole, steps[i].value)) break;  // stopped
            } catch (const std::exception& error) {
                failure = "scenario " + file + ": step " + std::to_string(i + 1) + " (" + steps[i].action->name +
                          "): " + error.what();
                fprintf(stderr, "tovarine-virtual-pad: %s\n", failure.c_str());
                if (failed) failed(failure);
            }
        }
        std::lock_guard<std::mutex> done(impl_->waits.mutex);
        if (impl_->failure.empty()) impl_->failure = failure;
        --impl_->playing;
        impl_->waits.changed.notify_all();
    });
}

std::string ScenarioPlayer::wait() {
    std::unique_lock<std::mutex> lock(impl_->waits.mutex);
    impl_->waits.changed.wait(lock, [&] { return impl_->playing == 0 || impl_->waits.stopping; });
    std::string failure;
    failure.swap(impl_->failure);
    return failure;
}

void ScenarioPlayer::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(impl_->waits.mutex);
        impl_->waits.stopping = true;
        threads.swap(impl_->threads);
    }
    impl_->waits.changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    std::lock_guard<std::mutex> lock(impl_->waits.mutex);
    impl_->waits.stopping = false;
}

ScenarioPlayer& ScenarioPlayer::instance(Testbed& testbed) {
    static ScenarioPlayer player(testbed);
    return player;
}

}  // namespace virtual_pad
