// Runs one generated instruction stream and prints what it left behind:
// r0-r12, the APSR and a checksum of the data it loaded from and stored to.
#include <stdint.h>
#include <stdio.h>

#define STREAM_DATA_WORDS 256

void stream_run(uint32_t results[14]);
extern uint32_t stream_data[STREAM_DATA_WORDS];

int main(void) {
    uint32_t results[14];
    stream_run(results);
    for (int i = 0; i < 13; i++) printf("r%d=%08x%c", i, (unsigned)results[i], i % 4 == 3 ? '\n' : ' ');
    printf("\napsr=%08x\n", (unsigned)results[13]);
    uint32_t sum = 0;
    for (int i = 0; i < STREAM_DATA_WORDS; i++) sum = (sum << 5 | sum >> 27) ^ stream_data[i];
    printf("data=%08x\n", (unsigned)sum);
    return 0;
}
