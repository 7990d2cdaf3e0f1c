/*
 * The pending timers' AVL tree. A timer goes right of every timer with its
 * deadline, and rotations keep the in-order sequence, so that order is the
 * firing order. The earliest timer is kept at hand for the alarm.
 */
#include "timer_queue.h"

#include <stdint.h>

namespace {

tarn_timer_t *root;
tarn_timer_t *first;

/* Every timer ever listed lies in [lowest, highest]: a link outside it, or
 * misaligned, cannot be one, and is not followed. */
uintptr_t lowest = UINTPTR_MAX;
uintptr_t highest;

int height(const tarn_timer_t *node)
{
    return node == nullptr ? 0 : node->height;
}

void update_height(tarn_timer_t *node)
{
    const int left = height(node->left);
    const int right = height(node->right);
    node->height = static_cast<uint8_t>(1 + (left > right ? left : right));
}

void replace_child(tarn_timer_t *parent, const tarn_timer_t *old_child, tarn_timer_t *new_child)
{
    if (parent == nullptr) {
        root = new_child;
    }
    else if (parent->left == old_child) {
        parent->left = new_child;
    }
    else {
        parent->right = new_child;
    }
    if (new_child != nullptr) {
        new_child->parent = parent;
    }
}

tarn_timer_t *rotate_left(tarn_timer_t *node)
{
    tarn_timer_t *up = node->right;
    node->right = up->left;
    if (up->left != nullptr) {
        up->left->parent = node;
    }
    replace_child(node->parent, node, up);
    up->left = node;
    node->parent = up;
    update_height(node);
    update_height(up);
    return up;
}

tarn_timer_t *rotate_right(tarn_timer_t *node)
{
    tarn_timer_t *up = node->left;
    node->left = up->right;
    if (up->right != nullptr) {
        up->right->parent = node;
    }
    replace_child(node->parent, node, up);
    up->right = node;
    node->parent = up;
    update_height(node);
    update_height(up);
    return up;
}

/* From `node` up to the root: heights, and a rotation where one side has
 * grown two levels taller than the other. */
void rebalance(tarn_timer_t *node)
{
    while (node != nullptr) {
        update_height(node);
        const int balance = height(node->left) - height(node->right);
        if (balance > 1) {
            if (height(node->left->left) < height(node->left->right)) {
                (void)rotate_left(node->left);
            }
            node = rotate_right(node);
        }
        else if (balance < -1) {
            if (height(node->right->right) < height(node->right->left)) {
                (void)rotate_right(node->right);
            }
            node = rotate_left(node);
        }
        node = node->parent;
    }
}

tarn_timer_t *leftmost(tarn_timer_t *node)
{
    while (node->left != nullptr) {
        node = node->left;
    }
    return node;
}

bool plausible(const tarn_timer_t *node)
{
    const auto at = reinterpret_cast<uintptr_t>(node);
    return at >= lowest && at <= highest && at % alignof(tarn_timer_t) == 0;
}

}

void timer_queue_insert(tarn_timer_t *timer)
{
    timer->left = nullptr;
    timer->right = nullptr;
    timer->height = 1;
    tarn_timer_t *parent = nullptr;
    tarn_timer_t **link = &root;
    while (*link != nullptr) {
        parent = *link;
        link = timer->deadline < parent->deadline ? &parent->left : &parent->right;
    }
    timer->parent = parent;
    *link = timer;
    if (first == nullptr || timer->deadline < first->deadline) {
        first = timer;
    }
    const auto at = reinterpret_cast<uintptr_t>(timer);
    lowest = at < lowest ? at : lowest;
    highest = at > highest ? at : highest;
    rebalance(parent);
}

void timer_queue_remove(tarn_timer_t *timer)
{
    if (timer == first) {
        first = timer_queue_next(timer);
    }
    tarn_timer_t *parent = timer->parent;
    if (timer->left != nullptr && timer->right != nullptr) {
        /* Its successor, which has no left child, takes its place. */
        tarn_timer_t *successor = leftmost(timer->right);
        tarn_timer_t *from = successor;
        if (successor->parent != timer) {
            from = successor->parent;
            from->left = successor->right;
            if (successor->right != nullptr) {
                successor->right->parent = from;
            }
            successor->right = timer->right;
            timer->right->parent = successor;
        }
        successor->left = timer->left;
        timer->left->parent = successor;
        replace_child(parent, timer, successor);
        successor->height = timer->height;
        rebalance(from);
    }
    else {
        replace_child(parent, timer, timer->left != nullptr ? timer->left : timer->right);
        rebalance(parent);
    }
    timer->left = nullptr;
    timer->right = nullptr;
    timer->parent = nullptr;
}

bool timer_queue_contains(const tarn_timer_t *timer)
{
    if (timer == nullptr || root == nullptr) {
        return false;
    }
    if (timer == root) {
        return true;
    }
    const tarn_timer_t *parent = timer->parent;
    return plausible(timer) && plausible(parent) &&
           (parent->left == timer || parent->right == timer);
}

tarn_timer_t *timer_queue_first()
{
    return first;
}

tarn_timer_t *timer_queue_next(const tarn_timer_t *timer)
{
    if (timer->right != nullptr) {
        return leftmost(timer->right);
    }
    while (timer->parent != nullptr && timer->parent->right == timer) {
        timer = timer->parent;
    }
    return timer->parent;
}
