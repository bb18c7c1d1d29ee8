/*
 * Exercises the library's doubly linked list of untyped pointers: adding, removing by node or by
 * stored pointer, finding, counting and calls with null. The elements are addresses of three
 * file-level ints, so they are distinct and need no freeing. Contents are compared through a
 * helper that walks the list in both directions, so a removal that mends only one set of links is
 * caught. A test that creates a list also frees it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tovarine/core.h"

namespace {

int a, b, c;

// The backward walk inserts at the front, so both vectors end up in head-to-tail order and can be
// compared directly.
std::vector<void*> elements(tovarine_list* list) {
    std::vector<void*> forward, backward;
    for (auto* n = list->head; n; n = n->next) forward.push_back(n->data);
    for (auto* n = list->tail; n; n = n->prev) backward.insert(backward.begin(), n->data);
    EXPECT_EQ(forward, backward) << "prev links disagree with next links";
    return forward;
}

struct RemovalCase {
    const char* name;
    std::vector<void*> initial;
    int remove_index;
    std::vector<void*> expected;
};

class ListRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(ListRemoval, RelinksNeighboursAndEnds) {
    const RemovalCase& tc = GetParam();
    tovarine_list* list = tovarine_create_list();
    std::vector<tovarine_list_node*> nodes;
    // Nodes are kept in insertion order, so remove_index picks the node to take out.
    for (void* e : tc.initial) nodes.push_back(tovarine_list_add(list, e));
    EXPECT_EQ(tovarine_list_remove(list, nodes[tc.remove_index]), 1);
    EXPECT_EQ(elements(list), tc.expected);
    // An emptied list has null ends, so the neighbour checks in the other branch must not
    // dereference them.
    if (tc.expected.empty()) {
        EXPECT_EQ(list->head, nullptr);
        EXPECT_EQ(list->tail, nullptr);
    } else {
        EXPECT_EQ(list->head->prev, nullptr);
        EXPECT_EQ(list->tail->next, nullptr);
    }
    tovarine_list_free(list);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListRemoval,
                         ::testing::Values(RemovalCase{"only", {&a}, 0, {}},
                                           RemovalCase{"head_of_two", {&a, &b}, 0, {&b}},
                                           RemovalCase{"tail_of_two", {&a, &b}, 1, {&a}},
                                           RemovalCase{"middle", {&a, &b, &c}, 1, {&a, &c}},
                                           RemovalCase{"head_of_three", {&a, &b, &c}, 0, {&b, &c}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(List, NullListsAndNodesAreIgnored) {
    EXPECT_EQ(tovarine_list_add(nullptr, &a), nullptr);
    EXPECT_EQ(tovarine_list_remove(nullptr, nullptr), 0);
    EXPECT_EQ(tovarine_list_find(nullptr, &a), nullptr);
    EXPECT_EQ(tovarine_list_remove_ptr(nullptr, &a), 0);
    EXPECT_EQ(tovarine_list_count(nullptr), 0u);
    tovarine_list_free(nullptr);
    tovarine_list* list = tovarine_create_list();
    EXPECT_EQ(tovarine_list_remove(list, nullptr), 0);
    tovarine_list_free(list);
}

// Finding and removing by pointer both act on the first match: from a, b, a the removal leaves b,
// a. Removing a pointer that is not in the list returns 0 and changes nothing.
TEST(List, DuplicatesAreKeptAndRemovedOneAtATime) {
    tovarine_list* list = tovarine_create_list();
    auto* first = tovarine_list_add(list, &a);
    tovarine_list_add(list, &b);
    tovarine_list_add(list, &a);
    EXPECT_EQ(tovarine_list_count(list), 3u);
    EXPECT_EQ(tovarine_list_find(list, &a), first);
    EXPECT_EQ(tovarine_list_remove_ptr(list, &c), 0);
    EXPECT_EQ(elements(list), (std::vector<void*>{&a, &b, &a}));
    EXPECT_EQ(tovarine_list_remove_ptr(list, &a), 1);
    EXPECT_EQ(elements(list), (std::vector<void*>{&b, &a}));
    tovarine_list_free(list);
}

}  // namespace
