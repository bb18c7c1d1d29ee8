// The firmware model's dispatch: every feature transfer is logged, then
// answered from (in this order) a test's fault, a test's image, an extension
// handler, the model's own reports.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model_internal.h"
#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {

// Walks the descriptor's short items for Report ID (global, tag 8) as a
// kernel-independent check of which IDs the pad declares.
bool declares(const Bytes& descriptor, uint8_t id) {
    for (size_t i = 0; i < descriptor.size();) {
        const uint8_t prefix = descriptor[i];
        // The low two bits of a prefix give the data size, where 3 stands for 4 bytes. Prefix 0x85
        // therefore has one data byte and the walk moves on by 2.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // The mask drops the size bits, so a Report ID item matches with whatever size it was
        // written. Only its first data byte is compared.
        if ((prefix & 0xfc) == 0x84 && i + 1 < descriptor.size() && descriptor[i + 1] == id) return true;
        // Skipping the data as well keeps the walk on item boundaries; otherwise a data byte could
        // be taken for a prefix.
        i += 1 + size;
    }
    return false;
}

// Borrows a pointer into one of the model's images, so it holds only until that image is resized
// or removed. The field is a copy, which lets resolve() adjust its width without touching the
// shared table.
struct FieldRef {
    uint8_t* image = nullptr;
    size_t image_size = 0;
    Field field{};
};

}  // namespace

// Base 0 accepts "16", "0x10" and the octal "020" alike. A leading minus goes through the signed
// parser and wraps, so "-1" becomes all one bits. Trailing text or overflow returns false, but
// value may already have been overwritten by then.
bool parse_integer(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // The parsers set errno on overflow but do not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const bool negative = text[0] == '-';
    value = negative ? uint64_t(std::strtoll(text.c_str(), &end, 0)) : std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

// Members are initialised in the order the class declares them. As the descriptor is built from
// declared, declared has to come first there.
PadModel::PadModel(int seed) : declared(default_reports()), descriptor(build_report_descriptor(declared)) {
    fill_default_identity(*this, seed);
    fill_default_status(*this);
    install_parameter_reports(*this);
    install_command_reports(*this);
    install_screen_reports(*this);
    install_resource_reports(*this);
    install_display_reports(*this);
}

// The pointers lead into the concerns' own tables, so those lists must not change while a caller
// holds the result.
std::vector<const ReportTable*> concern_tables() {
    std::vector<const ReportTable*> all;
    for (const auto* list :
         {&parameter_tables(), &command_tables(), &screen_tables(), &resource_tables(), &display_tables()})
        for (const ReportTable& table : *list) all.push_back(&table);
    return all;
}

// Goes through the display information's text form, so a test that sets the field changes the
// count too. An unresolved field gives 0, and the cast keeps the low 8 bits of larger numbers.
uint8_t PadModel::region_count() const {
    const std::string value = get_field("display_info.region_count");
    return value.empty() ? 0 : uint8_t(std::stoul(value));
}

uint8_t PadModel::caption_length() const {
    const std::string value = get_field("display_info.max_caption_length");
    return value.empty() ? 0 : uint8_t(std::stoul(value));
}

// Needs at least one byte, the report ID, which get_feature has checked. A get handler fills the
// buffer itself and its result is passed on unchanged; the other branches choose an image that is
// copied at the end.
long PadModel::answer_get(uint8_t* buffer, size_t length) {
    const uint8_t id = buffer[0];
    Bytes image;
    if (auto it = overrides.find(id); it != overrides.end()) {
        image = it->second;
    } else if (auto handler = get_handlers.find(id); handler != get_handlers.end()) {
        return handler->second(*this, buffer, length);
    } else if (id == report_id::kDeviceStatus) {
        image = status_image();
    } else if (id == report_id::kCurrentRegions || id == report_id::kDefaultRegions) {
        image = region_list_image(id);
    } else if (auto stored = images.find(id); stored != images.end()) {
        image = stored->second;
    } else {
        return -EPIPE;  // the pad stalls a report it does not know
    }
    // A short image leaves the rest of the caller's buffer as it was. With a 64-byte buffer and a
    // 5-byte image, 5 bytes are copied and 5 is returned.
    const size_t count = std::min(length, image.size());
    std::memcpy(buffer, image.data(), count);
    return long(count);
}

long PadModel::get_feature(uint8_t* buffer, size_t length) {
    if (length == 0) return -EINVAL;
    // The request is copied before the answer overwrites the same buffer, so the log shows what
    // the host sent.
    LoggedReport entry{Direction::Get, buffer[0], Bytes(buffer, buffer + length), 0};
    long result;
    // Faults are stored as positive errno values and negated here. A faulted get never reaches the
    // handlers or images, yet it is still logged with its error.
    if (auto fault = get_faults.find(buffer[0]); fault != get_faults.end())
        result = -fault->second;
    else
        result = answer_get(buffer, length);
    entry.error = result < 0 ? int(-result) : 0;
    log.push_back(std::move(entry));
    return result;
}

long PadModel::apply_set(const uint8_t* buffer, size_t length) {
    const uint8_t id = buffer[0];
    if (auto handler = set_handlers.find(id); handler != set_handlers.end())
        return handler->second(*this, buffer, length);
    if (id == report_id::kDeviceStatus) return apply_status_set(*this, buffer, length);
    // -EPIPE means the ID is not a region list, so the search goes on; another result, success or
    // error, is final.
    if (long result = apply_region_set(*this, buffer, length); result != -EPIPE) return result;
    if (auto stored = images.find(id); stored != images.end()) {
        // Parameter-like reports: the pad keeps what it was sent and answers it.
        Bytes& image = stored->second;
        // Clearing everything after the ID keeps a short write from leaving old bytes behind. For
        // a 10-byte image and a 4-byte report, bytes 1 to 3 are new and 4 to 9 become zero. A
        // longer report is cut to the image.
        std::fill(image.begin() + 1, image.end(), 0);
        std::memcpy(image.data() + 1, buffer + 1, std::min(length, image.size()) - 1);
        return 0;
    }
    // A declared report without an image is accepted and its content kept only in the log.
    return declares(descriptor, id) ? 0 : -EPIPE;
}

long PadModel::set_feature(const uint8_t* buffer, size_t length) {
    if (length == 0) return -EINVAL;
    LoggedReport entry{Direction::Set, buffer[0], Bytes(buffer, buffer + length), 0};
    long result;
    if (auto fault = set_faults.find(buffer[0]); fault != set_faults.end())
        result = -fault->second;
    else
        result = apply_set(buffer, length);
    // Only a set that took effect starts the busy period, so a faulted one leaves busy_polls
    // alone. A mask of 0x05 loads the poll count into entries 0 and 2.
    if (result == 0) {
        if (auto busy = busy_after_set.find(buffer[0]); busy != busy_after_set.end())
            for (int bit = 0; bit < 6; ++bit)
                if (busy->second.mask & (1u << bit)) busy_polls[bit] = busy->second.polls;
        // Handlers report success as 0, while the host expects the number of bytes it sent.
        result = long(length);
    }
    entry.error = result < 0 ? int(-result) : 0;
    log.push_back(std::move(entry));
    return result;
}

// Output reports change nothing in the model; they are only logged and accepted in full.
long PadModel::output_report(const uint8_t* buffer, size_t length) {
    if (length == 0) return -EINVAL;
    log.push_back({Direction::Output, buffer[0], Bytes(buffer, buffer + length), 0});
    return long(length);
}

// Resolves "table.field" or "region.K.field" to a field of a wire image.
static bool resolve(PadModel& model, const std::string& name, FieldRef& ref) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    const std::string prefix = name.substr(0, dot), rest = name.substr(dot + 1);
    std::vector<Bytes>* regions = prefix == "region"             ? &model.regions()
                                  : prefix == "committed_region" ? &model.committed_regions()
                                  : prefix == "default_region"   ? &model.default_regions()
                                                                 : nullptr;
    if (regions) {
        const size_t dot2 = rest.find('.');
        uint64_t number = 0;
        if (dot2 == std::string::npos || !parse_integer(rest.substr(0, dot2), number)) return false;
        // Region numbers start at 1, so "region.1.…" means element 0. Zero and numbers past the
        // end are refused.
        if (number < 1 || number > regions->size()) return false;
        const Field* field = find_field(region_block_table(), rest.substr(dot2 + 1));
        if (!field) return false;
        Bytes& block = (*regions)[number - 1];
        ref = {block.data(), block.size(), *field};
        // Width 0 marks a field that runs to the end of the block: at offset 10 in a 40-byte block
        // it becomes 30.
        if (ref.field.width == 0) ref.field.width = uint16_t(block.size() - field->offset);
        return true;
    }
    // The lists are searched without stopping, so on equal names the last match wins and a
    // concern's table takes precedence.
    const ReportTable* table = nullptr;
    if (prefix == status_table().name) table = &status_table();
    for (const ReportTable& candidate : identity_tables())
        if (prefix == candidate.name) table = &candidate;
    for (const ReportTable* candidate : concern_tables())
        if (prefix == candidate->name) table = candidate;
    if (!table) return false;
    const Field* field = find_field(*table, rest);
    if (!field) return false;
    // Creates the image if the model has none and only ever grows it, keeping existing bytes. From
    // then on the ID has a stored image for transfers to find.
    Bytes& image = model.images[table->id];
    image.resize(std::max<size_t>(image.size(), table->length), 0);
    image[0] = table->id;
    ref = {image.data(), image.size(), *field};
    return true;
}

bool PadModel::set_field(const std::string& name, const std::string& value) {
    FieldRef ref;
    // A region block or image can be shorter than its table suggests, so the field's end is
    // compared with the real size before anything is written.
    if (!resolve(*this, name, ref) || ref.field.offset + ref.field.width > ref.image_size) return false;
    switch (ref.field.kind) {
        case Field::Int: {
            uint64_t number = 0;
            if (!parse_integer(value, number)) return false;
            write_field(ref.image, ref.field, number);
            return true;
        }
        case Field::Text:
            // Zeroing first removes what is left of a longer old text.
            std::memset(ref.image + ref.field.offset, 0, ref.field.width);
            std::memcpy(ref.image + ref.field.offset, value.data(), std::min<size_t>(value.size(), ref.field.width));
            return true;
        case Field::Raw: {
            Bytes bytes;
            try {
                // Decoding comes before the image is touched, so malformed hex leaves the field
                // unchanged.
                bytes = from_hex(value);
            } catch (const std::invalid_argument&) {
                return false;
            }
            std::memset(ref.image + ref.field.offset, 0, ref.field.width);
            std::memcpy(ref.image + ref.field.offset, bytes.data(), std::min<size_t>(bytes.size(), ref.field.width));
            return true;
        }
    }
    return false;
}

std::string PadModel::get_field(const std::string& name) const {
    // Resolving may shape the region tables or create a blank image: both are
    // what the next transfer would do anyway.
    FieldRef ref;
    // An unknown name and an empty text field both give an empty string, so callers cannot tell
    // them apart.
    if (!resolve(const_cast<PadModel&>(*this), name, ref) || ref.field.offset + ref.field.width > ref.image_size)
        return std::string();
    const uint8_t* begin = ref.image + ref.field.offset;
    switch (ref.field.kind) {
        case Field::Int: return std::to_string(read_field(ref.image, ref.field));
        case Field::Text:
            // A text that fills its field has no terminator, so the length is bounded by the
            // width.
            return std::string(reinterpret_cast<const char*>(begin),
                               strnlen(reinterpret_cast<const char*>(begin), ref.field.width));
        case Field::Raw: return to_hex(Bytes(begin, begin + ref.field.width));
    }
    return std::string();
}

}  // namespace virtual_pad
