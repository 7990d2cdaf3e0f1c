/*
 * On-target tests that run one case per run: the case's name is the first
 * line of console input (header only, for applications that include this
 * directory without linking its module).
 */
#ifndef NAMED_CASE_H
#define NAMED_CASE_H

#include <stdio.h>
#include <string.h>

typedef struct {
    const char *name;
    void (*run)(void);
} named_case_t;

/*
 * Reads the name, prints "case: <name>" and runs that case of `cases`
 * (`count` of them). Returns 1 once the case has returned, 0 when there is
 * no such case or no line (after saying so).
 */
static inline int named_case_run(const named_case_t *cases, unsigned count)
{
    char name[32];
    if (fgets(name, sizeof(name), stdin) == NULL) {
        puts("no case given");
        return 0;
    }
    name[strcspn(name, "\n")] = '\0';
    for (unsigned i = 0; i < count; i++) {
        if (strcmp(name, cases[i].name) == 0) {
            printf("case: %s\n", name);
            cases[i].run();
            return 1;
        }
    }
    printf("unknown case: %s\n", name);
    return 0;
}

#endif /* NAMED_CASE_H */
