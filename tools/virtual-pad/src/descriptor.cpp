// The HID report descriptor: one vendor-defined application collection with
// every report the pad speaks, each as a run of 8-bit fields.
#include "model_internal.h"

namespace virtual_pad {

const std::vector<DeclaredReport>& default_reports() {
    using T = DeclaredReport;
    static const std::vector<DeclaredReport> reports = {
        // input
        {1, T::Input, 6},
        {2, T::Input, 7},
        {3, T::Input, 11},
        {12, T::Input, 231},
        {254, T::Input, 22},
        // identity and status
        {0x0B, T::Feature, 65},
        {0x0D, T::Feature, 73},
        {0x10, T::Feature, 2},
        {0x15, T::Feature, 2},
        {0x16, T::Feature, 9},
        {0x17, T::Feature, 9},
        {0x1A, T::Feature, 2049},
        {0x1B, T::Feature, 35},
        {0x28, T::Feature, 5},
        {0x64, T::Feature, 10},
        {0x82, T::Feature, 2},
        // parameters, output, peripheral and calibration
        {0x0F, T::Feature, 3},
        {0x14, T::Feature, 4},
        {0x29, T::Feature, 6},
        {0x2B, T::Feature, 9},
        {0x2C, T::Feature, 3},
        {0x32, T::Feature, 18},
        {0x3C, T::Feature, 22},
        {0x5B, T::Feature, 10},
        {0x5C, T::Feature, 17},
        {0x66, T::Feature, 7},
        {0x83, T::Feature, 49},
        // commands and firmware
        {0x02, T::Feature, 2},
        {0x0A, T::Feature, 2},
        {0x1C, T::Feature, 2},
        {0x2A, T::Feature, 2},
        {0x19, T::Feature, 134},
        {0x1D, T::Feature, 3},
        {0xE6, T::Feature, 69},
        {0xFD, T::Feature, 67},
        // regions (sized for the default 16 regions of 20-character captions)
        {0x6E, T::Feature, 1 + 16 * 49},
        {0x6F, T::Feature, 1 + 16 * 49},
        {0x70, T::Feature, 50},
        {0x71, T::Feature, 12},
        {0x72, T::Feature, 2},
        {0x73, T::Feature, 2},
        {0x96, T::Feature, 2},
        {0x98, T::Feature, 54},
        {0x99, T::Feature, 2},
        {0xAA, T::Feature, 25},
        // screens, resources, display content
        {0xA0, T::Feature, 2},
        {0xA2, T::Feature, 80},
        {0xA3, T::Feature, 2},
        {0xA4, T::Feature, 13},
        {0xAB, T::Feature, 2},
        {0xAC, T::Feature, 2},
        {0x8C, T::Feature, 2},
        {0x8D, T::Feature, 20},
        {0x8E, T::Feature, 1045},
        {0x8F, T::Feature, 2},
        {0x90, T::Feature, 18},
        {0x65, T::Feature, 2},
        {0x67, T::Feature, 2049},
        {0x68, T::Feature, 5},
        {0x69, T::Feature, 1031},
    };
    return reports;
}

Bytes build_report_descriptor(const std::vector<DeclaredReport>& reports) {
    Bytes d = {0x06, 0x00, 0xff,  // Usage Page (vendor defined 0xFF00)
               0x09, 0x01,        // Usage (1)
               0xa1, 0x01,        // Collection (Application)
               0x15, 0x00,        // Logical Minimum (0)
               0x26, 0xff, 0x00,  // Logical Maximum (255)
               0x75, 0x08};       // Report Size (8)
    for (const DeclaredReport& report : reports) {
        const unsigned count = report.length > 1 ? report.length - 1u : 1u;
        d.insert(d.end(), {0x85, report.id, 0x09, report.id});  // Report ID, Usage
        if (count < 256)
            d.insert(d.end(), {0x95, uint8_t(count)});  // Report Count
        else
            d.insert(d.end(), {0x96, uint8_t(count), uint8_t(count >> 8)});
        const uint8_t main_item = report.type == DeclaredReport::Input    ? 0x81
                                  : report.type == DeclaredReport::Output ? 0x91
                                                                          : 0xb1;
        d.insert(d.end(), {main_item, 0x02});  // Data, Variable, Absolute
    }
    d.push_back(0xc0);  // End Collection
    return d;
}

}  // namespace virtual_pad
