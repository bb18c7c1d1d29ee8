// Stored resources: the resource index, resource chunks (read and write),
// resource information, deletion and the pad's free space.
//
// A resource travels as a series of chunk reports with no offset, each with
// the whole resource's number, type, size and crc and its own slice of up
// to 1024 bytes; the pad takes the slices in the order they come. These
// calls move one chunk each; the caller runs the loop.

#include "display/screens_wire.h"
#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/protocol.h"
#include "tovarine/screens.h"

namespace {

using tovarine::protocol::report_field;
using tovarine::protocol::report_layout;
using namespace tovarine::screens;

// Sizes and check values are 32-bit on the wire, sign-extended into the records.
namespace resource {
using record = tovarine_hid_feature_resource;
// Byte 0 is the report ID, so the offsets start at 1. `chunk_length` fills bytes 19 and 20, and
// `data` follows at 21 with a fixed size, so a short last slice does not shorten the report.
// Because of the sign extension, a wire crc of 0xFFFFFFFE reads as -2; compare it by its low 32
// bits.
constexpr report_field fields[] = {
    TOVARINE_FIELD(number, 1, 1, nullptr),
    TOVARINE_FIELD(type, 2, 1, nullptr),
    TOVARINE_FIELD(reserved1, 3, 1, nullptr),
    TOVARINE_FIELD(reserved2, 4, 1, nullptr),
    TOVARINE_FIELD(size, 5, 4, nullptr).sign(),
    TOVARINE_FIELD(crc, 9, 4, nullptr).sign(),
    TOVARINE_FIELD(reserved3, 13, 1, nullptr),
    TOVARINE_FIELD(reserved4, 14, 1, nullptr),
    TOVARINE_FIELD(reserved5, 15, 1, nullptr),
    TOVARINE_FIELD(reserved6, 16, 1, nullptr),
    TOVARINE_FIELD(reserved7, 17, 1, nullptr),
    TOVARINE_FIELD(reserved8, 18, 1, nullptr),
    TOVARINE_FIELD(chunk_length, 19, 2, nullptr),
    TOVARINE_FIELD(data, 21, TOVARINE_RESOURCE_CHUNK_SIZE, nullptr).bytes(),
};
// The last field starts at byte 21, so the report length has to cover those 21 bytes plus a whole
// chunk. Change the table and the length together.
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_RESOURCE_LENGTH);
constexpr report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_RESOURCE, TOVARINE_RESOURCE_LENGTH, nullptr, 0, fields);
}  // namespace resource
// One layout serves both the read and the write of a chunk, so moving an offset moves it in both
// directions.
TOVARINE_CATALOG(resource::layout, "resource", get_set);

namespace resource_info {
using record = tovarine_hid_feature_resource_info;
// Only one reserved byte follows `type` here, against two in the chunk report, so `size` and `crc`
// sit at 4 and 8 instead of 5 and 9. The two tables therefore can't be shared.
constexpr report_field fields[] = {
    TOVARINE_FIELD(number, 1, 1, nullptr),     TOVARINE_FIELD(type, 2, 1, nullptr),
    TOVARINE_FIELD(reserved1, 3, 1, nullptr),  TOVARINE_FIELD(size, 4, 4, nullptr).sign(),
    TOVARINE_FIELD(crc, 8, 4, nullptr).sign(), TOVARINE_FIELD(reserved2, 12, 1, nullptr),
    TOVARINE_FIELD(reserved3, 13, 1, nullptr), TOVARINE_FIELD(reserved4, 14, 1, nullptr),
    TOVARINE_FIELD(reserved5, 15, 1, nullptr), TOVARINE_FIELD(reserved6, 16, 1, nullptr),
    TOVARINE_FIELD(reserved7, 17, 1, nullptr), TOVARINE_FIELD(reserved8, 18, 1, nullptr),
    TOVARINE_FIELD(reserved9, 19, 1, nullptr),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_RESOURCE_INFO_LENGTH);
constexpr report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_RESOURCE_INFO, TOVARINE_RESOURCE_INFO_LENGTH, nullptr, 0, fields);
}  // namespace resource_info
TOVARINE_CATALOG(resource_info::layout, "resource_info", get);

namespace resource_availability {
using record = tovarine_hid_feature_resource_availability;
// `bytes_available` takes bytes 2 to 5 with no padding before it, and the reserved bytes run from
// 6 to 17. A wire value with its top bit set comes out negative.
constexpr report_field fields[] = {
    TOVARINE_FIELD(available, 1, 1, nullptr),   TOVARINE_FIELD(bytes_available, 2, 4, nullptr).sign(),
    TOVARINE_FIELD(reserved1, 6, 1, nullptr),   TOVARINE_FIELD(reserved2, 7, 1, nullptr),
    TOVARINE_FIELD(reserved3, 8, 1, nullptr),   TOVARINE_FIELD(reserved4, 9, 1, nullptr),
    TOVARINE_FIELD(reserved5, 10, 1, nullptr),  TOVARINE_FIELD(reserved6, 11, 1, nullptr),
    TOVARINE_FIELD(reserved7, 12, 1, nullptr),  TOVARINE_FIELD(reserved8, 13, 1, nullptr),
    TOVARINE_FIELD(reserved9, 14, 1, nullptr),  TOVARINE_FIELD(reserved10, 15, 1, nullptr),
    TOVARINE_FIELD(reserved11, 16, 1, nullptr), TOVARINE_FIELD(reserved12, 17, 1, nullptr),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_RESOURCE_AVAILABILITY_LENGTH);
constexpr report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_RESOURCE_AVAILABILITY, TOVARINE_RESOURCE_AVAILABILITY_LENGTH, nullptr, 0, fields);
}  // namespace resource_availability
TOVARINE_CATALOG(resource_availability::layout, "resource_availability", get);

}  // namespace

extern "C" {

// The index is one byte, 0 to 255, and the wider signed result leaves -1 free for a failed read.
int32_t tovarine_get_resource_idx(tovarine_device* device) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(read_byte_report(device, TOVARINE_REPORT_RESOURCE_INDEX, no_interlock));
}

// Goes out without waiting on the interlock, unlike the chunk write and the delete below.
int tovarine_set_resource_idx(tovarine_device* device, uint8_t index) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(send_byte_report(device, TOVARINE_REPORT_RESOURCE_INDEX, index, no_interlock));
}

// In each pair only the _ref function names the layout. The by-value getter goes through it, so
// both forms read the same fields.
TOVARINE_DEFINE_REPORT_QUIET_REF(tovarine_get_resource_info_ref, tovarine_hid_feature_resource_info,
                                 resource_info::layout)
TOVARINE_DEFINE_REPORT_GET_VIA_REF(tovarine_get_resource_info, tovarine_hid_feature_resource_info,
                                   tovarine_get_resource_info_ref)
TOVARINE_DEFINE_REPORT_QUIET_REF(tovarine_get_resource_ref, tovarine_hid_feature_resource, resource::layout)
TOVARINE_DEFINE_REPORT_GET_VIA_REF(tovarine_get_resource, tovarine_hid_feature_resource, tovarine_get_resource_ref)
TOVARINE_DEFINE_REPORT_QUIET_REF(tovarine_get_resource_availability_ref, tovarine_hid_feature_resource_availability,
                                 resource_availability::layout)
TOVARINE_DEFINE_REPORT_GET_VIA_REF(tovarine_get_resource_availability, tovarine_hid_feature_resource_availability,
                                   tovarine_get_resource_availability_ref)

int tovarine_set_resource(tovarine_device* device, const tovarine_hid_feature_resource* chunk) {
    TOVARINE_ENTER();
    // The wait comes before the send, so when it fails the chunk has not gone out.
    if (!wait_for_interlock(device, interlock_polls, TOVARINE_INTERLOCK_RESOURCES)) TOVARINE_RETURN(0);
    // Any result other than 1 becomes 0, so the caller can't tell a failed wait from a failed send
    // by the return value alone. Nothing is kept between calls, so after a 0 the caller has to
    // decide how to go on with the series.
    TOVARINE_RETURN(tovarine::protocol::send_report(device, resource::layout, chunk) == 1 ? 1 : 0);
}

int tovarine_delete_resource(tovarine_device* device, uint8_t resource_number) {
    TOVARINE_ENTER();
    // The wait on the resource interlock happens inside send_byte_report, which sends nothing if
    // it fails.
    TOVARINE_RETURN(
        send_byte_report(device, TOVARINE_REPORT_DELETE_RESOURCE, resource_number, TOVARINE_INTERLOCK_RESOURCES));
}

}  // extern "C"
