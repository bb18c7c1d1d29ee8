// Firmware download: pages of 128 bytes with their address and checksum,
// then the download status that completes the download. The pages go out
// without an interlock: the pad's busy flags mean nothing while it is taking
// new firmware, and pads without them are driven the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/commands_internal.h"
#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"

namespace {

using namespace tovarine::protocol;

namespace page {
using record = tovarine_hid_feature_firmware_page;
// The ID, 4 address bytes and 128 data bytes fill wire bytes 0 to 132, which puts the checksum at
// 133. A different page size would move it.
constexpr report_field fields[] = {
    TOVARINE_FIELD(address, 1, 4, "0x%08x"),
    TOVARINE_FIELD(data, 5, TOVARINE_FIRMWARE_PAGE_SIZE, "%02x").bytes(),
    TOVARINE_FIELD(checksum, 133, 1, "0x%02x"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_FIRMWARE_PAGE_LENGTH);
constexpr report_layout layout = TOVARINE_LAYOUT(TOVARINE_REPORT_FIRMWARE_PAGE, TOVARINE_FIRMWARE_PAGE_LENGTH,
                                                 "tovarine_hid_feature_firmware_page structure:", 10, fields);
}  // namespace page
TOVARINE_CATALOG(page::layout, "firmware_page", set);

namespace download_status {
using record = tovarine_hid_feature_firmware_download_status;
constexpr report_field fields[] = {
    TOVARINE_FIELD(status, 1, 2, "%hu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_FIRMWARE_DOWNLOAD_STATUS_LENGTH);
constexpr report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_FIRMWARE_DOWNLOAD_STATUS, TOVARINE_FIRMWARE_DOWNLOAD_STATUS_LENGTH,
                    "tovarine_hid_feature_firmware_download_status structure:", 9, fields);
}  // namespace download_status
TOVARINE_CATALOG(download_status::layout, "firmware_download_status", set);

// This thread's last-error text without the driver's closing newline, to quote it.
std::string last_error_line() {
    // This is a copy, and callers must take it before they use TOVARINE_FAIL, which sets a new
    // last error.
    std::string text = tovarine_get_thread_last_error();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool acceptable_length(uint64_t length) {
    // The parameter is 64 bits wide so that a file size is tested before it is narrowed: 4 GiB +
    // 128 bytes would otherwise look like 128. A negative size converts to a huge value and is
    // refused too. 256 passes, while 0 and 200 do not.
    return length > 0 && length % TOVARINE_FIRMWARE_PAGE_SIZE == 0 && length <= TOVARINE_FIRMWARE_IMAGE_MAX;
}

// Reads exactly `length` bytes; false on an error or an early end.
bool read_fully(int fd, uint8_t* into, size_t length, int& error) {
    size_t done = 0;
    while (done < length) {
        // read may deliver less than was asked for, so each round continues behind the bytes
        // already received.
        const ssize_t got = read(fd, into + done, length - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // An error of 0 marks an early end of file, which lets the caller tell a shortened
            // file from a failed read.
            error = got < 0 ? errno : 0;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

extern "C" {

int tovarine_set_firmware(tovarine_device* device, tovarine_hid_feature_firmware_page firmware_page) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(TOVARINE_SEND_RECORD(device, page::layout, firmware_page));
}

int tovarine_set_firmware_download_status(tovarine_device* device,
                                          tovarine_hid_feature_firmware_download_status status) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(TOVARINE_SEND_RECORD(device, download_status::layout, status));
}

uint8_t tovarine_firmware_page_checksum(uint32_t address, const uint8_t* data) {
    TOVARINE_ENTER();
    // The top address byte is added and the three lower ones are subtracted, modulo 256. Address
    // 0x00001080 gives 0 - 0x80 - 0x10 - 0 = -0x90, which is stored as 0x70.
    uint8_t sum =
        static_cast<uint8_t>((address >> 24) - (address & 0xFF) - ((address >> 8) & 0xFF) - ((address >> 16) & 0xFF));
    // With null data the result covers the address alone. Continuing from 0x70, a page of 128
    // bytes of 0x01 gives 0x70 - 0x80 = 0xF0.
    if (data)
        for (uint32_t i = 0; i < TOVARINE_FIRMWARE_PAGE_SIZE; ++i) sum = static_cast<uint8_t>(sum - data[i]);
    TOVARINE_RETURN(sum);
}

int tovarine_download_firmware(tovarine_device* device, const uint8_t* image, uint32_t length, uint32_t base_address) {
    TOVARINE_ENTER();
    if (!image || !acceptable_length(length)) {
        TOVARINE_FAIL_AS(
            TOVARINE_ERROR_INVALID_ARGUMENT,
            "Firmware image of %u bytes refused: it must be a positive multiple of %u bytes of at most %u.",
            image ? length : 0u, TOVARINE_FIRMWARE_PAGE_SIZE, TOVARINE_FIRMWARE_IMAGE_MAX);
        TOVARINE_RETURN(0);
    }
    if (base_address % TOVARINE_FIRMWARE_PAGE_SIZE != 0 || uint64_t(base_address) + length > 0x100000000ull) {
        TOVARINE_FAIL_AS(
            TOVARINE_ERROR_INVALID_ARGUMENT,
            "Firmware base address 0x%08x refused: it must be a multiple of %u with the image below 4 GiB.",
            base_address, TOVARINE_FIRMWARE_PAGE_SIZE);
        TOVARINE_RETURN(0);
    }
    for (uint32_t offset = 0; offset < length; offset += TOVARINE_FIRMWARE_PAGE_SIZE) {
        tovarine_hid_feature_firmware_page firmware_page;
        std::memset(&firmware_page, 0, sizeof firmware_page);
        firmware_page.address = base_address + offset;
        std::memcpy(firmware_page.data, image + offset, TOVARINE_FIRMWARE_PAGE_SIZE);
        firmware_page.checksum = tovarine_firmware_page_checksum(firmware_page.address, firmware_page.data);
        if (!tovarine_set_firmware(device, firmware_page)) {
            const std::string reason = last_error_line();
            TOVARINE_FAIL_AGAIN("Firmware page at address 0x%08x was not taken: %s", firmware_page.address,
                                reason.c_str());
            TOVARINE_RETURN(0);
        }
    }
    tovarine_hid_feature_firmware_download_status complete;
    std::memset(&complete, 0, sizeof complete);
    complete.status = TOVARINE_FIRMWARE_DOWNLOAD_COMPLETE;
    if (!tovarine_set_firmware_download_status(device, complete)) {
        const std::string reason = last_error_line();
        TOVARINE_FAIL_AGAIN("Firmware download was not completed: %s", reason.c_str());
        TOVARINE_RETURN(0);
    }
    TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Firmware downloaded: %u pages from address 0x%08x",
                 length / TOVARINE_FIRMWARE_PAGE_SIZE, base_address);
    TOVARINE_RETURN(1);
}

int tovarine_download_firmware_file(tovarine_device* device, const char* path, uint32_t base_address) {
    TOVARINE_ENTER();
    if (!path || !*path) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Firmware file name is empty.");
        TOVARINE_RETURN(0);
    }
    // Non-blocking, so that a FIFO or a device node named by mistake is
    // refused by the checks below instead of hanging the open.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        TOVARINE_FAIL_SYSTEM("open", error, "Unable to open firmware file %s (%i): %s", path, error, strerror(error));
        TOVARINE_RETURN(0);
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Firmware file %s is not a regular file.", path);
        TOVARINE_RETURN(0);
    }
    if (!acceptable_length(static_cast<uint64_t>(info.st_size))) {
        close(fd);
        TOVARINE_FAIL_AS(
            TOVARINE_ERROR_INVALID_ARGUMENT,
            "Firmware file %s has %lld bytes: a firmware image is a positive multiple of %u bytes of at most %u.", path,
            static_cast<long long>(info.st_size), TOVARINE_FIRMWARE_PAGE_SIZE, TOVARINE_FIRMWARE_IMAGE_MAX);
        TOVARINE_RETURN(0);
    }
    std::vector<uint8_t> image(static_cast<size_t>(info.st_size) + 1);
    const size_t length = static_cast<size_t>(info.st_size);
    int error = 0;
    const bool complete = read_fully(fd, image.data(), length, error);
    // One byte more than the size read a moment ago: the file is growing.
    ssize_t extra = 0;
    if (complete) {
        do extra = read(fd, image.data() + length, 1);
        while (extra < 0 && errno == EINTR);
        if (extra < 0) error = errno;
    }
    close(fd);
    if (!complete || extra != 0) {
        if (error)
            TOVARINE_FAIL_SYSTEM("read", error, "Unable to read firmware file %s (%i): %s", path, error,
                                 strerror(error));
        else
            TOVARINE_FAIL("Firmware file %s changed while it was read.", path);
        TOVARINE_RETURN(0);
    }
    TOVARINE_RETURN(tovarine_download_firmware(device, image.data(), static_cast<uint32_t>(length), base_address));
}

}  // extern "C"
