// The error-correction table and the device UUID derived from it.
#include "protocol/error_correction.h"

#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/protocol.h"

namespace tovarine::protocol {
namespace {

using record = tovarine_hid_feature_error_correction_table;
// The correction data follows the ID directly, from wire byte 1 to the end of its fixed size. The
// UUID is computed from this field alone.
constexpr report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(data, 1, TOVARINE_ERROR_CORRECTION_DATA_SIZE, "%02x ").hex_dump(20).column(9),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_ERROR_CORRECTION_TABLE_LENGTH);

// The pad may still be applying a table it was just sent.
constexpr uint32_t read_polls = 100;

}  // namespace

// The extern declaration in error_correction.h gives this constant external linkage. Without that
// include, constexpr would make it local to this file, and other users of the header could not
// link to it.
constexpr report_layout error_correction_table_layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_ERROR_CORRECTION_TABLE, TOVARINE_ERROR_CORRECTION_TABLE_LENGTH,
                    "tovarine_hid_feature_error_correction_table structure:", 10, fields);
TOVARINE_CATALOG(error_correction_table_layout, "error_correction_table", get_set);

}  // namespace tovarine::protocol

using tovarine::protocol::error_correction_table_layout;

extern "C" {

tovarine_hid_feature_error_correction_table tovarine_get_error_correction_table(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_hid_feature_error_correction_table result;
    // Cleared before the wait because a pad that stays busy makes the function return before
    // anything is read. The caller then sees report_id 0.
    std::memset(&result, 0, sizeof result);
    if (!wait_for_interlock(device, tovarine::protocol::read_polls, TOVARINE_INTERLOCK_ERROR_CORRECTION))
        TOVARINE_RETURN(result);
    TOVARINE_READ_REPORT(device, error_correction_table_layout, result);
    TOVARINE_RETURN(result);
}
TOVARINE_DEFINE_REPORT_GET_REF(tovarine_get_error_correction_table_ref, tovarine_hid_feature_error_correction_table,
                               tovarine_get_error_correction_table)
TOVARINE_DEFINE_REPORT_PRINT(tovarine_print_error_correction_table, tovarine_hid_feature_error_correction_table,
                             error_correction_table_layout)

uint8_t* tovarine_get_device_uuid(tovarine_device* device) {
    TOVARINE_ENTER();
    // Each call fetches the whole table from the pad again, including the wait for the interlock;
    // nothing is cached.
    const tovarine_hid_feature_error_correction_table table = tovarine_get_error_correction_table(device);
    // Without this check, the zeroed record of a failed read would be hashed, and every pad that
    // could not be read would get the same UUID.
    if (table.report_id == 0) TOVARINE_RETURN(nullptr);
    // The caller owns the buffer and releases it with tovarine_free_device_uuid. A null result
    // means either a failed read or a failed allocation.
    uint8_t* uuid = static_cast<uint8_t*>(std::malloc(TOVARINE_DEVICE_UUID_SIZE));
    if (!uuid) TOVARINE_RETURN(nullptr);
        // The low-level MD5 calls are deprecated in OpenSSL 3 but are the
        // library's documented dependency and give the same digest.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    MD5_CTX context;
    MD5_Init(&context);
    // The report ID stays out of the hash. The UUID therefore depends on the table contents alone,
    // and writing a different table to the pad changes it.
    MD5_Update(&context, table.data, sizeof table.data);
    // MD5 writes 16 bytes, so the buffer must hold at least that many. The digest is used as it
    // is, with no UUID version or variant bits set.
    MD5_Final(uuid, &context);
#pragma GCC diagnostic pop
    TOVARINE_RETURN(uuid);
}

void tovarine_free_device_uuid(uint8_t* uuid) {
    TOVARINE_ENTER();
    // A null pointer is accepted, as free ignores it.
    std::free(uuid);
    TOVARINE_RETURN();
}

void tovarine_print_device_uuid(const uint8_t* uuid) {
    TOVARINE_ENTER();
    std::puts("Device UUID:");
    if (!uuid) {
        std::puts("  NULL");
        TOVARINE_RETURN();
    }
    // Bytes are printed in memory order with no swapping: 00 01 02 up to 0f prints as
    // 00010203-0405-0607-0809-0a0b0c0d0e0f.
    std::printf("   uuid = %02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x\n", uuid[0], uuid[1],
                uuid[2], uuid[3], uuid[4], uuid[5], uuid[6], uuid[7], uuid[8], uuid[9], uuid[10], uuid[11], uuid[12],
                uuid[13], uuid[14], uuid[15]);
    TOVARINE_RETURN();
}

}  // extern "C"
