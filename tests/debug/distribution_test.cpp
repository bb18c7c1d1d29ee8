// Reading key=value files and choosing the distribution text from them.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "tovarine-debug/state.h"

namespace debug_test {
namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// Does not use DebugLogTest, since these tests call the readers directly with paths of their own
// and need neither the environment variables nor an initialized log.
class Distribution : public ::testing::Test {
protected:
    void SetUp() override { dir_ = make_temp_dir(); }
    void TearDown() override { remove_tree(dir_); }

    // Writing the same name again replaces the content, which lets a loop over rows reuse one
    // file.
    std::string file(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        write_file(path, content);
        return path;
    }
    // Creates nothing. The path lies in this test's fresh directory, so it is absent as long as
    // the test does not also pass that name to file().
    std::string missing(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// Copies the pairs in list order into strings of its own before the list is freed, so the result
// does not point into released memory. The reader's return value goes out through opened.
pairs read_pairs(const std::string& path, bool* opened) {
    tovarine_list* list = tovarine_create_list();
    *opened = read_key_value_pair_file(path.c_str(), list);
    pairs result;
    for (tovarine_list_node* node = list->head; node; node = node->next) {
        auto* pair = static_cast<tovarine_keypair*>(node->data);
        result.emplace_back(pair->key, pair->value);
    }
    free_keypair_list(list);
    return result;
}

// The pointer array borrows from the strings in files, which outlive the call. A null result is
// turned into "(null)" so that it fails the comparison with a readable message; building a
// std::string from null is undefined.
std::string walk(const std::vector<std::string>& files, const std::string& redhat) {
    std::vector<const char*> paths;
    for (const std::string& f : files) paths.push_back(f.c_str());
    char* text = tovarine::debug::distribution_from(paths.data(), paths.size(), redhat.c_str());
    std::string result = text ? text : "(null)";
    free(text);
    return result;
}

TEST_F(Distribution, KeyValueLinesAreSplitAtTheFirstEqualsSign) {
    const std::string long_value(3000, 'v');
    struct row {
        const char* name;
        std::string content;
        pairs expected;
    };
    // One newline is cut from the end, and a closing quote goes only if an opening one was there:
    // x" keeps its quote while "open loses it. Spaces, single quotes and a carriage return stay.
    // The long line arrives in pieces of 2047 characters: the first is "K=" and 2045 of the v's,
    // and the other 955 hold no equals sign, so they are skipped.
    const row rows[] = {
        {"quoted",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         {{"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"}}},
        {"quoted last line without newline",
         "ID=debian\nPRETTY_NAME=\"Debian\"",
         {{"ID", "debian"}, {"PRETTY_NAME", "Debian"}}},
        {"lines without equals skipped", "# comment\n\nNAME=x\njunk\n", {{"NAME", "x"}}},
        {"key kept untrimmed", " KEY = v\n", {{" KEY ", " v"}}},
        {"value keeps later equals signs", "A=b=c\n", {{"A", "b=c"}}},
        {"empty value", "A=\n", {{"A", ""}}},
        {"opening quote only", "A=\"open\n", {{"A", "open"}}},
        {"lone quote", "A=\"\n", {{"A", ""}}},
        {"closing quote alone stays", "A=x\"\n", {{"A", "x\""}}},
        {"single quotes stay", "A='x'\n", {{"A", "'x'"}}},
        {"only one newline removed", "A=b\r\n", {{"A", "b\r"}}},
        {"empty file", "", {}},
        {"long line read in pieces", "K=" + long_value + "\nL=1\n", {{"K", std::string(2045, 'v')}, {"L", "1"}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts as the opposite of the expected result, so a value that was never stored would be
        // noticed.
        bool opened = false;
        EXPECT_EQ(read_pairs(file("kv", r.content), &opened), r.expected);
        EXPECT_TRUE(opened);
    }
}

TEST_F(Distribution, MissingFileFailsAndAddsNothing) {
    bool opened = true;
    EXPECT_EQ(read_pairs(missing("none"), &opened), pairs{});
    EXPECT_FALSE(opened);
}

TEST_F(Distribution, FirstFileNamingTheDistributionWins) {
    const std::string lsb = file("lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_DESCRIPTION=\"Ubuntu 22.04.3 LTS\"\n");
    const std::string os = file("os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n");
    // Has both accepted keys, to show that their order in the file decides and neither key is
    // preferred.
    const std::string both = file("both", "DISTRIB_DESCRIPTION=first\nPRETTY_NAME=second\n");
    const std::string unnamed = file("unnamed", "ID=arch\nNAME=Arch\n");
    const std::string lowercase = file("lowercase", "pretty_name=lower\n");
    const std::string redhat = file("redhat-release", "Fedora release 38 (Thirty Eight)\nsecond line\n");
    // The first line is empty and the second has a name, so a reader that skipped blank lines
    // would wrongly answer "Fedora".
    const std::string empty_redhat = file("empty-redhat", "\nFedora\n");
    struct row {
        const char* name;
        std::vector<std::string> files;
        std::string redhat;
        std::string expected;
    };
    // Files are tried in the order given, and a missing one or one without an accepted key passes
    // the search on. The redhat file is read only after that, which is why {os} with a valid
    // redhat file still gives Debian. If its first line is empty too, the fixed text "Linux
    // (Unknown)" remains.
    const row rows[] = {
        {"earlier lsb-release beats a later PRETTY_NAME", {lsb, os}, missing("r"), "Ubuntu 22.04.3 LTS"},
        {"missing first file falls through", {missing("a"), os}, missing("r"), "Debian GNU/Linux 12"},
        {"file without a name falls through", {unnamed, lsb}, missing("r"), "Ubuntu 22.04.3 LTS"},
        {"first key in file order", {both}, missing("r"), "first"},
        {"keys compare exactly", {lowercase}, missing("r"), "Linux (Unknown)"},
        {"key-value files before redhat-release", {os}, redhat, "Debian GNU/Linux 12"},
        {"redhat-release first line", {missing("a"), unnamed}, redhat, "Fedora release 38 (Thirty Eight)"},
        {"empty redhat-release line", {}, empty_redhat, "Linux (Unknown)"},
        {"no distribution file at all", {missing("a"), missing("b"), missing("c")}, missing("r"), "Linux (Unknown)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(walk(r.files, r.redhat), r.expected);
    }
}

TEST_F(Distribution, RedhatLineIsCutAt2047Characters) {
    // 2047 characters and the terminator fill a buffer of 2048 bytes; the rest of the 3000 is
    // dropped, not returned in a second piece.
    const std::string path = file("redhat-release", std::string(3000, 'r') + "\n");
    char* line = tovarine::debug::first_line_of(path.c_str());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), std::string(2047, 'r'));
    free(line);
    EXPECT_EQ(tovarine::debug::first_line_of(missing("none").c_str()), nullptr);
}

}  // namespace
}  // namespace debug_test
