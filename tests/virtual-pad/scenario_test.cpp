// Scenario files played against the testbed: each step sends what a pad
// sends, in order; a malformed file plays nothing; a failing step says which.
#include "virtual_pad/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "hidraw_helpers.h"

namespace {

using namespace vp_test;
using virtual_pad::Pad;
using virtual_pad::ScenarioPlayer;
using virtual_pad::Testbed;

class VirtualPadScenario : public ::testing::Test {
protected:
    void SetUp() override { bed.reset(); }
    void TearDown() override {
        player.stop();
        bed.reset();
        for (const std::string& file : files) std::remove(file.c_str());
    }
    // Writes `text` as a scenario file and returns its path.
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "-" + name;
        std::ofstream(path) << text;
        files.push_back(path);
        return path;
    }
    Testbed& bed = Testbed::instance();
    ScenarioPlayer player{bed};
    std::vector<std::string> files;
};

TEST_F(VirtualPadScenario, StepsSendWhatThePadSendsInOrder) {
    Pad pad = bed.add_pad();
    file("strokes.json", R"({"rate": 1000, "strokes": [[{"x": 5, "y": 6}], [[7, 8]]]})");
    const std::string scenario = file("session.json", R"({"steps": [
      {"waitFor": "open"},
      {"field": {"region.3.type": 1, "region.3.x1": 0, "region.3.x2": 9, "region.3.y1": 0, "region.3.y2": 9,
                 "region.3.visible": 1, "region.3.in_use": 1, "region.3.caption": "Done"}},
      {"stroke": [[1, 2], {"x": 3, "y": 4, "region": 2}], "rate": 2000},
      {"strokes": {"file": ")" + std::to_string(getpid()) +
                                                          R"(-strokes.json"}, "gap": 5},
      {"press": "Done"},
      {"swipe": {"format": 1, "track1": "%B1^X?", "track2": ";1=?", "status": [0, 1, 0]}},
      {"input": "0301020304050607080900"},
      {"busy": {"bit": 2, "polls": 1}},
      {"wait": 1}
  ]})");
    player.start(scenario);
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    const uint8_t card_status[3] = {0, 1, 0};
    const std::vector<Bytes> expected = {
        {0x02, 0x01, 1, 0, 2, 0, 0},
        {0x02, 0x01, 3, 0, 4, 0, 2},
        {0x02, 0x00, 3, 0, 4, 0, 2},
        {0x02, 0x01, 5, 0, 6, 0, 0},
        {0x02, 0x00, 5, 0, 6, 0, 0},
        {0x02, 0x01, 7, 0, 8, 0, 0},
        {0x02, 0x00, 7, 0, 8, 0, 0},
        // region 3 spans pixels 0-9: its centre (4, 4) is digitizer (45, 45)
        {0x02, 0x01, 45, 0, 45, 0, 3},
        {0x02, 0x00, 45, 0, 45, 0, 3},
        virtual_pad::card_report(1, card_status, "%B1^X?", ";1=?", ""),
        {0x03, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00},
    };
    for (const Bytes& report : expected) EXPECT_EQ(read_report(node.fd, 5000), report);
    EXPECT_EQ(player.wait(), "");
    EXPECT_EQ(get_feature(node.fd, 0x0D, 73).bytes[3], 0x04);  // busy for one status read
    EXPECT_EQ(get_feature(node.fd, 0x0D, 73).bytes[3], 0x00);
}

TEST_F(VirtualPadScenario, MalformedFilesPlayNothing) {
    Pad pad = bed.add_pad();
    struct Case {
        const char* text;
        const char* message;
    } const cases[] = {
        {"{\"steps\": [", "session.json: "},
        {"{\"step\": []}", "a scenario is {\"steps\": [...]}"},
        {"{\"steps\": [{\"plug\": true}, {\"jump\": 1}]}", "step 2: unknown action \"jump\""},
        {"{\"steps\": [{\"press\": \"OK\", \"wait\": 5}]}", "step 1: one action per step"},
        {"{\"steps\": [{\"pad\": 0}]}", "step 1: no action"},
        {"{\"steps\": [{\"stroke\": [[1]]}]}", "step 1: a point is"},
        {"{\"steps\": [{\"strokes\": {\"file\": \"missing.json\"}}]}", "step 1: cannot read"},
        {"{\"steps\": [{\"busy\": {\"bit\": 6, \"polls\": 1}}]}", "step 1: busy is"},
        {"{\"steps\": [{\"input\": \"0g\"}]}", "step 1:"},
        {"{\"steps\": [{\"waitFor\": \"closed\"}]}", "step 1: waitFor is"},
    };
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file("session.json", std::string("{\"steps\": [{\"input\": \"0101\"}]}"));
        std::ofstream(path) << c.text;
        try {
            player.start(path);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(player.wait(), "");
    EXPECT_TRUE(read_report(node.fd, 50).empty());
}

// The parsed document is copied by recursion: a file nested 100,000 deep
// (in a comment, which nothing else looks at) is refused before that.
TEST_F(VirtualPadScenario, AFileNestedTooDeepIsRefused) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& text : {R"({"steps": [{"wait": 1, "comment": )" + deep + "}]}", deep}) {
        try {
            player.start(file("deep.json", text));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("nested deeper than 64 levels"), std::string::npos)
                << error.what();
        }
    }
    // A recording of strokes is read the same way.
    file("deep-strokes.json", R"({"strokes": )" + deep + "}");
    try {
        player.start(file("uses-deep.json", R"({"steps": [{"strokes": {"file": ")" + std::to_string(getpid()) +
                                                R"(-deep-strokes.json"}}]})"));
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("step 1: "), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("nested deeper than 64 levels"), std::string::npos) << error.what();
    }
}

// Waits far beyond the clock's range last (until the region comes, or
// until stopped) instead of ending at once.
TEST_F(VirtualPadScenario, AVeryLongTimeOutIsAWaitThatLasts) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    player.start(file("long.json", R"({"steps": [{"waitFor": {"region": "OK"}, "timeout": 9e18},
                                                 {"input": "010100030004"}]})"));
    EXPECT_TRUE(read_report(node.fd, 200).empty()) << "the wait ended before the region came";
    ASSERT_TRUE(pad.set_field("region.3.caption", "OK"));
    for (const char* field : {"region.3.type", "region.3.visible", "region.3.in_use"}) pad.set_field(field, "1");
    EXPECT_EQ(read_report(node.fd, 2000), Bytes({0x01, 0x01, 0x00, 0x03, 0x00, 0x04}));
    EXPECT_EQ(player.wait(), "");

    for (const char* wait : {"9e18", "1e300"}) {
        player.start(
            file("long-wait.json", std::string(R"({"steps": [{"wait": )") + wait + R"(}, {"input": "0101"}]})"));
        EXPECT_TRUE(read_report(node.fd, 200).empty()) << wait << ": the wait ended at once";
        player.stop();
        EXPECT_EQ(player.wait(), "");
    }
}

TEST_F(VirtualPadScenario, AFailingStepEndsTheScenarioAndSaysWhich) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    player.start(file("session.json",
                      R"({"steps": [{"input": "010100010001"}, {"press": "Cancel"}, {"input": "010100020002"}]})"));
    const std::string failure = player.wait();
    EXPECT_NE(failure.find("step 2 (press): the pad has no region Cancel"), std::string::npos) << failure;
    EXPECT_EQ(read_report(node.fd, 1000), Bytes({0x01, 0x01, 0x00, 0x01, 0x00, 0x01}));
    EXPECT_TRUE(read_report(node.fd, 50).empty());  // the third step never ran
    // A wait that times out fails the same way.
    player.start(file("wait.json", R"({"steps": [{"waitFor": {"region": "OK"}, "timeout": 20}]})"));
    EXPECT_NE(player.wait().find("step 1 (waitFor): timed out waiting for region OK"), std::string::npos);
}

TEST_F(VirtualPadScenario, StopCutsWaitsShortAndUnplugReplugPlays) {
    Pad pad = bed.add_pad();
    player.start(
        file("session.json", R"({"steps": [{"unplug": true}, {"plug": true}, {"unplug": true}, {"wait": 600000}]})"));
    // The scenario reaches its long wait with the pad unplugged.
    for (int i = 0; i < 500 && pad.plugged(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(pad.plugged());
    player.stop();  // returns at once, not after ten minutes (the test's time-out is the guard)
    EXPECT_EQ(player.wait(), "");
}

}  // namespace
