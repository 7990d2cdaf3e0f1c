/*
 * The kernel's small records: the circular and plain intrusive lists, the
 * circular index record and the bit scan the scheduler uses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bitarithm.h"
#include "cib.h"
#include "clist.h"
#include "list.h"

namespace {

/* The list's elements from first to last, checking the circular links. */
std::vector<clist_node_t *> elements(const clist_node_t &list)
{
    std::vector<clist_node_t *> out;
    // An empty list has a null head, which must be caught before its next is followed.
    if (list.next == nullptr) {
        return out;
    }
    // The head points at the last element, whose successor is the first.
    clist_node_t *node = list.next->next;
    // The test comes after the step because the walk starts on the node it ends at. The limit of
    // 16 stops a broken ring that never returns to the first element.
    do {
        out.push_back(node);
        node = node->next;
    } while (node != list.next->next && out.size() < 16);
    EXPECT_EQ(out.back(), list.next) << "the head must point at the last element";
    return out;
}

// Each test gets a new fixture object, so the list starts empty and the nodes unlinked.
struct ClistTest : ::testing::Test {
    clist_node_t list{nullptr};
    clist_node_t a{}, b{}, c{};
};

TEST_F(ClistTest, LpopOnEmptyReturnsNullAndChangesNothing)
{
    EXPECT_EQ(clist_lpop(&list), nullptr);
    EXPECT_EQ(list.next, nullptr);
}

TEST_F(ClistTest, RpushOntoEmptyMakesTheElementItsOwnSuccessor)
{
    clist_rpush(&list, &a);
    EXPECT_EQ(list.next, &a);
    EXPECT_EQ(a.next, &a);
}

TEST_F(ClistTest, RpushAppendsAtTheEnd)
{
    clist_rpush(&list, &a);
    clist_rpush(&list, &b);
    clist_rpush(&list, &c);
    EXPECT_EQ(elements(list), (std::vector<clist_node_t *>{&a, &b, &c}));
    EXPECT_EQ(c.next, &a);
}

TEST_F(ClistTest, LpopTakesTheFirstAndEmptiesAQueueOfOne)
{
    clist_rpush(&list, &a);
    clist_rpush(&list, &b);
    EXPECT_EQ(clist_lpop(&list), &a);
    EXPECT_EQ(elements(list), (std::vector<clist_node_t *>{&b}));
    EXPECT_EQ(b.next, &b);
    // The last element is its own successor, so the pop has to clear the head instead of moving on
    // to b again.
    EXPECT_EQ(clist_lpop(&list), &b);
    EXPECT_EQ(list.next, nullptr);
}

TEST_F(ClistTest, LpoprpushRotatesTheFirstToTheEnd)
{
    // Rotating an empty list must leave it empty, and a list of one keeps its element.
    clist_lpoprpush(&list);
    EXPECT_EQ(list.next, nullptr);

    clist_rpush(&list, &a);
    clist_lpoprpush(&list);
    EXPECT_EQ(elements(list), (std::vector<clist_node_t *>{&a}));

    clist_rpush(&list, &b);
    clist_rpush(&list, &c);
    clist_lpoprpush(&list);
    // The ring a, b, c keeps its links; the head moves from c to a, which makes b the first.
    EXPECT_EQ(elements(list), (std::vector<clist_node_t *>{&b, &c, &a}));
}

TEST(List, RemoveHeadUnlinksInOrderAndReturnsNullWhenEmpty)
{
    // Declared back to front so that each node can take the address of its successor. Unlike the
    // ring above, this list ends in a null pointer.
    list_node_t second{nullptr};
    list_node_t first{&second};
    list_node_t head{&first};
    EXPECT_EQ(list_remove_head(&head), &first);
    EXPECT_EQ(head.next, &second);
    EXPECT_EQ(list_remove_head(&head), &second);
    EXPECT_EQ(head.next, nullptr);
    EXPECT_EQ(list_remove_head(&head), nullptr);
    EXPECT_EQ(head.next, nullptr);
}

TEST(Cib, InitForSizeZeroGivesAllOnesMask)
{
    // Non-zero start values show that cib_init() overwrites all three fields.
    cib_t cib{7, 9, 3};
    cib_init(&cib, 0);
    EXPECT_EQ(cib.read_count, 0u);
    EXPECT_EQ(cib.write_count, 0u);
    // The mask is the size less one, so 0 wraps round to all ones, and 8 gives 7 below.
    EXPECT_EQ(cib.mask, 0xFFFFFFFFu);

    cib_init(&cib, 8);
    EXPECT_EQ(cib.mask, 7u);
}

TEST(Bitarithm, LsbIsTheIndexOfTheLowestSetBit)
{
    // 0x0090 has bits 4 and 7 set, so the answer is 4. Zero is not among the cases, as it has no
    // set bit to find.
    const struct {
        unsigned int value;
        unsigned int lsb;
    } cases[] = {
        {0x1, 0}, {0x8000, 15}, {0x0090, 4}, {0xFFFF, 0}, {0x80000000u, 31}, {0x8100, 8},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bitarithm_lsb(c.value), c.lsb) << std::hex << c.value;
    }
}

}

// C linkage lets this name match the function compiled as C.
extern "C" int c_headers_check(void);

TEST(CHeaders, RecordsWorkFromC)
{
    // Any other result is the number of check lines that failed.
    EXPECT_EQ(c_headers_check(), 0);
}
