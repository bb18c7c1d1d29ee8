// The doubly linked list behind every registry and queue. It never owns its
// elements and takes no locks: callers serialise access themselves.
#include <cstdlib>

#include "tovarine/core.h"

extern "C" {

// The zeroed record is already a valid empty list. Null when memory runs out.
tovarine_list* tovarine_create_list(void) { return static_cast<tovarine_list*>(calloc(1, sizeof(tovarine_list))); }

// Appends at the tail without looking for duplicates. Null means no list or no memory, and the
// list is then unchanged.
tovarine_list_node* tovarine_list_add(tovarine_list* list, void* element) {
    if (!list) return nullptr;
    auto* node = static_cast<tovarine_list_node*>(calloc(1, sizeof(tovarine_list_node)));
    if (!node) return nullptr;
    node->data = element;
    node->prev = list->tail;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    return node;
}

// The node must belong to this list, which is not checked. Removing a sole node leaves head and
// tail null.
int tovarine_list_remove(tovarine_list* list, tovarine_list_node* node) {
    if (!list || !node) return 0;
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    if (list->head == node) list->head = node->next;
    if (list->tail == node) list->tail = node->prev;
    // The node is gone after this, so a caller walking the list must fetch next beforehand.
    free(node);
    return 1;
}

// Compares addresses, not contents, and returns the first match.
tovarine_list_node* tovarine_list_find(tovarine_list* list, void* element) {
    if (!list) return nullptr;
    for (tovarine_list_node* node = list->head; node; node = node->next)
        if (node->data == element) return node;
    return nullptr;
}

// Removes one occurrence at most; 0 means it was not found.
int tovarine_list_remove_ptr(tovarine_list* list, void* element) {
    tovarine_list_node* node = tovarine_list_find(list, element);
    return node ? tovarine_list_remove(list, node) : 0;
}

uint32_t tovarine_list_count(tovarine_list* list) {
    uint32_t count = 0;
    if (list)
        for (tovarine_list_node* node = list->head; node; node = node->next) ++count;
    return count;
}

void tovarine_list_free(tovarine_list* list) {
    if (!list) return;
    tovarine_list_node* node = list->head;
    while (node) {
        // Read before the node is freed.
        tovarine_list_node* next = node->next;
        free(node);
        node = next;
    }
    free(list);
}

}  // extern "C"
