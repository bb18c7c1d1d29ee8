// Firmware download against the pad's model: the page bytes, checksums,
// a whole image from memory and from a file, and what stops a download.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using strings = std::vector<std::string>;

tovarine_hid_feature_firmware_page page_of(uint32_t address, uint8_t fill, uint8_t checksum) {
    tovarine_hid_feature_firmware_page page{};
    page.report_id = 0x55;  // ignored
    page.address = address;
    for (uint8_t& b : page.data) b = fill;
    page.checksum = checksum;
    return page;
}

// An image of `pages` pages whose bytes differ from page to page.
Bytes build_image(size_t pages) {
    Bytes image(pages * 128);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + i / 128);
    return image;
}

struct checksum_case {
    uint32_t address;
    uint8_t fill;  // every data byte
    bool ramp;     // data bytes 0, 1, ..., 127 instead
    uint8_t expected;
};

class Checksum : public testing::TestWithParam<checksum_case> {};

TEST_P(Checksum, TopAddressByteMinusTheRest) {
    const checksum_case& c = GetParam();
    uint8_t data[128];
    for (int i = 0; i < 128; ++i) data[i] = c.ramp ? uint8_t(i) : c.fill;
    EXPECT_EQ(tovarine_firmware_page_checksum(c.address, data), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Firmware, Checksum,
                         testing::Values(checksum_case{0x00012345, 0, false, 0x97},
                                         checksum_case{0x01000000, 0, false, 0x01},
                                         checksum_case{0x00000000, 1, false, 0x80},
                                         checksum_case{0x00000080, 0, true, 0xC0},
                                         checksum_case{0xFF000000, 0xFF, false, 0x7F}));

struct page_case {
    const char* name;
    tovarine_hid_feature_firmware_page page;
    bool taken;  // by the model: aligned, inside its flash, right checksum
};
void PrintTo(const page_case& c, std::ostream* os) { *os << c.name; }

const page_case page_cases[] = {
    {"AlignedWithItsChecksum", page_of(0x00012380, 0x00, 0x5C), true},
    {"AddressBytesLeastSignificantFirst", page_of(0x00012345, 0x00, 0x97), false},  // not on a page boundary
    {"WrongChecksum", page_of(0x00012380, 0x00, 0x5D), false},
    {"OutsideTheFlash", page_of(0x01000000, 0x00, 0x01), false},
    {"DataAndChecksumAsGiven", page_of(0x00000100, 0x02, 0xFF), true},
};

class FirmwarePage : public CommandTest, public testing::WithParamInterface<page_case> {};

TEST_P(FirmwarePage, GoesOutUnchangedWithoutAnInterlock) {
    const page_case& c = GetParam();
    keep_busy(0x3F);  // nothing waits during a download
    EXPECT_EQ(tovarine_set_firmware(device_, c.page), c.taken ? 1 : 0);
    Image expected(0x19, 134);
    expected.le32(1, c.page.address).fill(5, 133, c.page.data[0]).u8(133, c.page.checksum);
    EXPECT_EQ(sent(0x19), expected.bytes());
    EXPECT_EQ(sequence(), strings{c.taken ? "set:19" : "set:19!"});
    EXPECT_EQ(in_state([](virtual_pad::CommandState& s) { return s.firmware.pages.size(); }), c.taken ? 1u : 0u);
    const strings warnings = c.taken ? strings{} : strings{"Unable to set report: " + send_failure(0x19, EPIPE)};
    EXPECT_EQ(warnings_of("tovarine_set_firmware"), warnings);
}

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwarePage, testing::ValuesIn(page_cases),
                         [](const testing::TestParamInfo<page_case>& info) { return info.param.name; });

TEST_F(CommandTest, DownloadStatusBytes) {
    tovarine_hid_feature_firmware_download_status status{};
    status.status = 0x1234;
    ASSERT_EQ(tovarine_set_firmware_download_status(device_, status), 1) << last_error();
    EXPECT_EQ(sent(0x1D), Image(0x1D, 3).le16(1, 0x1234).bytes());
    // Completing with no page taken is refused by the pad.
    pad_.clear_log();
    status.status = 0;
    EXPECT_EQ(tovarine_set_firmware_download_status(device_, status), 0);
    EXPECT_EQ(sequence(), strings{"set:1d!"});
}

// A download with a hole in it is not completed by the pad.
TEST_F(CommandTest, ThePadRefusesToCompleteADownloadWithAGap) {
    ASSERT_EQ(tovarine_set_firmware(device_, page_of(0x00000000, 0, 0x00)), 1);
    ASSERT_EQ(tovarine_set_firmware(device_, page_of(0x00000100, 0, 0xFF)), 1);
    EXPECT_EQ(tovarine_set_firmware_download_status(device_, {}), 0);
    EXPECT_EQ(in_state([](virtual_pad::CommandState& s) { return s.firmware.completed; }), 0u);
}

class FirmwareDownload : public CommandTest {
public:
    void SetUp() override {
        CommandTest::SetUp();
        char pattern[] = "/tmp/tovarine-firmware-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
        CommandTest::TearDown();
    }
    std::string file(const std::string& name, const Bytes& content) {
        const std::string path = track(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        return path;
    }
    std::string track(const std::string& name) {
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }
    // What the pad installed, and from which address.
    std::pair<Bytes, uint32_t> installed() {
        return in_state([](virtual_pad::CommandState& s) {
            return std::make_pair(s.firmware.installed, s.firmware.installed_base);
        });
    }
    void expect_installed(const Bytes& image, uint32_t base) {
        EXPECT_EQ(installed(), std::make_pair(image, base));
        strings expected(image.size() / 128, "set:19");
        expected.push_back("set:1d");
        EXPECT_EQ(sequence(), expected);  // no status poll anywhere
        EXPECT_EQ(traffic_of(0x1D).back().bytes, Image(0x1D, 3).bytes());
    }
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(FirmwareDownload, AnImageFromMemoryIsInstalledPageByPage) {
    const Bytes image = build_image(5);
    ASSERT_EQ(tovarine_download_firmware(device_, image.data(), uint32_t(image.size()), 0x4000), 1) << last_error();
    expect_installed(image, 0x4000);
    // The first page on the wire, its checksum worked out by hand: the top
    // address byte (0) minus 0x40 minus the data.
    Image first(0x19, 134);
    first.le32(1, 0x4000);
    uint8_t checksum = uint8_t(0x00 - 0x40);
    for (size_t i = 0; i < 128; ++i) {
        first.u8(5 + i, image[i]);
        checksum = uint8_t(checksum - image[i]);
    }
    EXPECT_EQ(traffic_of(0x19).at(0).bytes, first.u8(133, checksum).bytes());
    EXPECT_EQ(count_messages("Firmware downloaded: 5 pages from address 0x00004000"), 1);
}

TEST_F(FirmwareDownload, AFileIsReadOnlyAndInstalled) {
    const Bytes image = build_image(3);
    const std::string path = file("image.bin", image);
    chmod(path.c_str(), 0444);  // read access is all the download needs
    ASSERT_EQ(tovarine_download_firmware_file(device_, path.c_str(), 0x0800), 1) << last_error();
    expect_installed(image, 0x0800);
}

// Busy flags do not hold a download up: it sends without any status poll.
TEST_F(FirmwareDownload, BusyFlagsDoNotHoldItUp) {
    keep_busy(0x3F);
    const Bytes image = build_image(2);
    ASSERT_EQ(tovarine_download_firmware(device_, image.data(), uint32_t(image.size()), 0), 1) << last_error();
    expect_installed(image, 0);
}

// The pad's flash ends after two pages: the third is refused, nothing is completed.
TEST_F(FirmwareDownload, StopsAtTheFirstPageThePadRefuses) {
    change_state([](virtual_pad::CommandState& s) { s.firmware.flash_size = 256; });
    const Bytes image = build_image(4);
    EXPECT_EQ(tovarine_download_firmware(device_, image.data(), uint32_t(image.size()), 0), 0);
    EXPECT_EQ(sequence(), (strings{"set:19", "set:19", "set:19!"}));
    EXPECT_EQ(last_error(), "Firmware page at address 0x00000100 was not taken: " + send_failure(0x19, EPIPE));
    EXPECT_EQ(installed().first, Bytes());
}

TEST_F(FirmwareDownload, AFailedCompletionFailsTheDownload) {
    pad_.set_fault(0x1D, virtual_pad::FaultOn::Set, EIO);
    const Bytes image = build_image(1);
    EXPECT_EQ(tovarine_download_firmware(device_, image.data(), uint32_t(image.size()), 0), 0);
    EXPECT_EQ(sequence(), (strings{"set:19", "set:1d!"}));
    EXPECT_EQ(last_error(), "Firmware download was not completed: " + send_failure(0x1D, EIO));
}

struct image_case {
    const char* name;
    size_t length;
    bool null_image;
    uint32_t base;
    std::string reason;
};
void PrintTo(const image_case& c, std::ostream* os) { *os << c.name; }

const std::string length_rule = "it must be a positive multiple of 128 bytes of at most 1048576.";
const std::string base_rule = "it must be a multiple of 128 with the image below 4 GiB.";
const image_case image_cases[] = {
    {"Empty", 0, false, 0, "Firmware image of 0 bytes refused: " + length_rule},
    {"NotWholePages", 200, false, 0, "Firmware image of 200 bytes refused: " + length_rule},
    {"TooLarge", 1048576 + 128, false, 0, "Firmware image of 1048704 bytes refused: " + length_rule},
    {"Missing", 128, true, 0, "Firmware image of 0 bytes refused: " + length_rule},
    {"BaseOffAPage", 128, false, 0x10, "Firmware base address 0x00000010 refused: " + base_rule},
    {"PastTheAddressSpace", 256, false, 0xFFFFFF80, "Firmware base address 0xffffff80 refused: " + base_rule},
};

class FirmwareImageRefused : public CommandTest, public testing::WithParamInterface<image_case> {};

TEST_P(FirmwareImageRefused, BeforeAnyTraffic) {
    const image_case& c = GetParam();
    const Bytes image(c.length, 0);
    EXPECT_EQ(tovarine_download_firmware(device_, c.null_image ? nullptr : image.data(), uint32_t(c.length), c.base),
              0);
    EXPECT_EQ(last_error(), c.reason);
    EXPECT_TRUE(traffic().empty());
}

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareImageRefused, testing::ValuesIn(image_cases),
                         [](const testing::TestParamInfo<image_case>& info) { return info.param.name; });

struct file_case {
    const char* name;
    // Makes the file (or whatever the path names) and returns its path.
    std::string (*make)(FirmwareDownload&);
    // The reason, with "%s" standing for the path.
    std::string reason;
};

class FirmwareFileRefused : public FirmwareDownload, public testing::WithParamInterface<file_case> {};

std::string substitute(std::string text, const std::string& path) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

const std::string size_rule = " bytes: a firmware image is a positive multiple of 128 bytes of at most 1048576.";

TEST_P(FirmwareFileRefused, WithAClearReasonAndNoTraffic) {
    const std::string path = GetParam().make(*this);
    EXPECT_EQ(tovarine_download_firmware_file(device_, path.c_str(), 0), 0);
    EXPECT_EQ(last_error(), substitute(GetParam().reason, path));
    EXPECT_TRUE(traffic().empty());
}

std::string make_missing(FirmwareDownload& t) { return t.track("absent.bin"); }
std::string make_directory(FirmwareDownload& t) { return t.dir_; }
std::string make_fifo(FirmwareDownload& t) {
    const std::string path = t.track("pipe");
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;  // opening it must not wait for a writer
}
std::string make_empty(FirmwareDownload& t) { return t.file("empty.bin", {}); }
std::string make_odd(FirmwareDownload& t) { return t.file("odd.bin", Bytes(130)); }
std::string make_huge(FirmwareDownload& t) {
    const std::string path = t.file("huge.bin", {});
    EXPECT_EQ(truncate(path.c_str(), 1048576 + 128), 0);  // sparse: no disk used
    return path;
}
std::string make_nothing(FirmwareDownload&) { return std::string(); }

const file_case file_cases[] = {
    {"Missing", make_missing, "Unable to open firmware file %s (2): No such file or directory"},
    {"Directory", make_directory, "Firmware file %s is not a regular file."},
    {"Fifo", make_fifo, "Firmware file %s is not a regular file."},
    {"Empty", make_empty, "Firmware file %s has 0" + size_rule},
    {"NotWholePages", make_odd, "Firmware file %s has 130" + size_rule},
    {"TooLarge", make_huge, "Firmware file %s has 1048704" + size_rule},
    {"NoName", make_nothing, "Firmware file name is empty."},
};
void PrintTo(const file_case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareFileRefused, testing::ValuesIn(file_cases),
                         [](const testing::TestParamInfo<file_case>& info) { return info.param.name; });

}  // namespace
}  // namespace commands_test
