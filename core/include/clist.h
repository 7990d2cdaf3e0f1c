/*
 * Circular intrusive list, the form of the run queues. The head's `next`
 * points to the last element and the last element's `next` to the first, so
 * both ends are one step away; an empty list has a null head.
 */
#ifndef CLIST_H
#define CLIST_H

#include <stddef.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef list_node_t clist_node_t;

/* Appends `new_node`, which becomes the last element. */
static inline void clist_rpush(clist_node_t *list, clist_node_t *new_node)
{
    if (list->next != NULL) {
        new_node->next = list->next->next;
        list->next->next = new_node;
    }
    else {
        new_node->next = new_node;
    }
    list->next = new_node;
}

/* Prepends `new_node`, which becomes the first element. */
static inline void clist_lpush(clist_node_t *list, clist_node_t *new_node)
{
    clist_node_t *last = list->next;
    clist_rpush(list, new_node);
    if (last != NULL) {
        list->next = last;
    }
}

/* Unlinks and returns the first element, or null for an empty list. */
static inline clist_node_t *clist_lpop(clist_node_t *list)
{
    if (list->next == NULL) {
        return NULL;
    }
    clist_node_t *first = list->next->next;
    if (first == list->next) {
        list->next = NULL;
    }
    else {
        list->next->next = first->next;
    }
    return first;
}

/* Moves the first element to the end; a list of one or none stays as it is. */
static inline void clist_lpoprpush(clist_node_t *list)
{
    if (list->next != NULL) {
        list->next = list->next->next;
    }
}

/* Unlinks `node` wherever it is; returns it, or null when the list does not
 * hold it. Walks the list: not for the scheduler's fast paths. */
static inline clist_node_t *clist_remove(clist_node_t *list, clist_node_t *node)
{
    if (list->next == NULL) {
        return NULL;
    }
    clist_node_t *prev = list->next;
    do {
        if (prev->next == node) {
            if (node == prev) {
                list->next = NULL;
            }
            else {
                prev->next = node->next;
                if (list->next == node) {
                    list->next = prev;
                }
            }
            return node;
        }
        prev = prev->next;
    } while (prev != list->next);
    return NULL;
}

#ifdef __cplusplus
}
#endif

#endif /* CLIST_H */
