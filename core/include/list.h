/*
 * Plain intrusive singly linked list: the head's `next` is the first element,
 * the last element's `next` is null. Mutex wait lists are built from it.
 */
#ifndef LIST_H
#define LIST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct list_node {
    struct list_node *next;
} list_node_t;

/* Unlinks and returns the first element, or null for an empty list. */
static inline list_node_t *list_remove_head(list_node_t *list)
{
    list_node_t *head = list->next;
    if (head != NULL) {
        list->next = head->next;
    }
    return head;
}

/* Unlinks `node` wherever it is in the list; returns it, or null when the
 * list does not hold it. */
static inline list_node_t *list_remove(list_node_t *list, list_node_t *node)
{
    for (list_node_t *prev = list; prev->next != NULL; prev = prev->next) {
        if (prev->next == node) {
            prev->next = node->next;
            return node;
        }
    }
    return NULL;
}

#ifdef __cplusplus
}
#endif

#endif /* LIST_H */
