// How often a record is in the open-device registry, read under its lock:
// shared by the tests and the fuzz target of device calls.
#pragma once

#include <cstddef>

#include "tovarine/core.h"

namespace test_support {

inline size_t open_registry_entries(tovarine_device* device) {
    tovarine_lock_open_devices();
    size_t found = 0;
    tovarine_list* open = tovarine_get_open_devices();
    for (tovarine_list_node* node = open ? open->head : nullptr; node; node = node->next) found += node->data == device;
    tovarine_unlock_open_devices();
    return found;
}

}  // namespace test_support
