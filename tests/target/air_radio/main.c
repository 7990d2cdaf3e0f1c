/*
 * Several boards on one air: each board runs this image and is told its part
 * on the console. "tx COUNT ID PERIOD_MS" waits ID ms, then sends COUNT
 * advertising packets (ADV_NONCONN_IND on channel 37, from the random
 * address C0:00:00:00:00:ID, with a counter in its manufacturer data) every
 * PERIOD_MS; "rx MS" listens for MS ms and prints every packet it hears,
 * with its RSSI and CRC status, then the counts; "count MS" prints only the
 * counts, which the handler keeps however fast packets come; "id" prints
 * the chip's factory address (FICR DEVICEADDR[0]) and its first random byte. Raw RADIO registers, the advertising
 * settings of research/radio-facts.md (2), so that the air is tested from
 * the firmware without a radio driver.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cpu.h"
#include "irq.h"
#include "sema.h"
#include "timer.h"

/* The RADIO registers this test uses, at their offsets in the register map. */
typedef struct {
    volatile uint32_t TASKS_TXEN;    /* 0x000 */
    volatile uint32_t TASKS_RXEN;    /* 0x004 */
    volatile uint32_t TASKS_START;   /* 0x008 */
    volatile uint32_t TASKS_STOP;    /* 0x00C */
    volatile uint32_t TASKS_DISABLE; /* 0x010 */
    volatile uint32_t RESERVED0[59];
    volatile uint32_t EVENTS_READY;    /* 0x100 */
    volatile uint32_t EVENTS_ADDRESS;  /* 0x104 */
    volatile uint32_t EVENTS_PAYLOAD;  /* 0x108 */
    volatile uint32_t EVENTS_END;      /* 0x10C */
    volatile uint32_t EVENTS_DISABLED; /* 0x110 */
    volatile uint32_t RESERVED1[59];
    volatile uint32_t SHORTS; /* 0x200 */
    volatile uint32_t RESERVED2[64];
    volatile uint32_t INTENSET; /* 0x304 */
    volatile uint32_t INTENCLR; /* 0x308 */
    volatile uint32_t RESERVED3[61];
    volatile uint32_t CRCSTATUS; /* 0x400 */
    volatile uint32_t RESERVED4[64];
    volatile uint32_t PACKETPTR;   /* 0x504 */
    volatile uint32_t FREQUENCY;   /* 0x508 */
    volatile uint32_t TXPOWER;     /* 0x50C */
    volatile uint32_t MODE;        /* 0x510 */
    volatile uint32_t PCNF0;       /* 0x514 */
    volatile uint32_t PCNF1;       /* 0x518 */
    volatile uint32_t BASE0;       /* 0x51C */
    volatile uint32_t BASE1;       /* 0x520 */
    volatile uint32_t PREFIX0;     /* 0x524 */
    volatile uint32_t PREFIX1;     /* 0x528 */
    volatile uint32_t TXADDRESS;   /* 0x52C */
    volatile uint32_t RXADDRESSES; /* 0x530 */
    volatile uint32_t CRCCNF;      /* 0x534 */
    volatile uint32_t CRCPOLY;     /* 0x538 */
    volatile uint32_t CRCINIT;     /* 0x53C */
    volatile uint32_t RESERVED5[2];
    volatile uint32_t RSSISAMPLE; /* 0x548 */
    volatile uint32_t RESERVED6[2];
    volatile uint32_t DATAWHITEIV; /* 0x554 */
} test_radio_t;

_Static_assert(offsetof(test_radio_t, EVENTS_READY) == 0x100, "RADIO event offsets");
_Static_assert(offsetof(test_radio_t, SHORTS) == 0x200, "RADIO SHORTS offset");
_Static_assert(offsetof(test_radio_t, CRCSTATUS) == 0x400, "RADIO CRCSTATUS offset");
_Static_assert(offsetof(test_radio_t, PACKETPTR) == 0x504, "RADIO PACKETPTR offset");
_Static_assert(offsetof(test_radio_t, RSSISAMPLE) == 0x548, "RADIO RSSISAMPLE offset");
_Static_assert(offsetof(test_radio_t, DATAWHITEIV) == 0x554, "RADIO DATAWHITEIV offset");

#define RADIO ((test_radio_t *)0x40001000UL)

#define SHORTS_READY_START       (1u << 0)
#define SHORTS_END_DISABLE       (1u << 1)
#define SHORTS_ADDRESS_RSSISTART (1u << 4)
#define SHORTS_END_START         (1u << 5)
#define INT_END                  (1u << 3)
#define INT_DISABLED             (1u << 4)

#define PDU_ADV_NONCONN_IND 0x02
#define PDU_TXADD_RANDOM    0x40

static uint8_t tx_pdu[2 + 37];
static uint8_t rx_pdu[2 + 37];

/* What the handler took from a packet received, for the thread to print. */
typedef struct {
    uint8_t pdu[2 + 37];
    uint8_t rssi;
    uint8_t crc_ok;
} heard_t;

#define HEARD_SLOTS 32
static heard_t heard[HEARD_SLOTS];
static volatile unsigned heard_in, heard_out, heard_errors;
static volatile uint8_t senders[256]; /* packets with a good CRC, by sender */
static sema_t radio_done;

void isr_radio(void)
{
    if (RADIO->EVENTS_END) {
        RADIO->EVENTS_END = 0;
        if (RADIO->SHORTS & SHORTS_END_START) {
            heard_t *slot = &heard[heard_in % HEARD_SLOTS];
            memcpy(slot->pdu, rx_pdu, sizeof rx_pdu);
            slot->rssi = (uint8_t)RADIO->RSSISAMPLE;
            slot->crc_ok = (uint8_t)RADIO->CRCSTATUS;
            heard_in = heard_in + 1;
            if (slot->crc_ok) {
                senders[slot->pdu[2]] = senders[slot->pdu[2]] + 1;
            }
            else {
                heard_errors = heard_errors + 1;
            }
            sema_post(&radio_done);
        }
    }
    if (RADIO->EVENTS_DISABLED) {
        RADIO->EVENTS_DISABLED = 0;
        sema_post(&radio_done);
    }
    irq_handler_end();
}

/* Channel 37 with the advertising access address, CRC and whitening. */
static void radio_setup(void)
{
    NRF_CLOCK->EVENTS_HFCLKSTARTED = 0;
    NRF_CLOCK->TASKS_HFCLKSTART = 1;
    while (!NRF_CLOCK->EVENTS_HFCLKSTARTED) {
    }
    RADIO->MODE = 3;                              /* BLE 1 Mbit */
    RADIO->FREQUENCY = 2;                         /* 2402 MHz */
    RADIO->PCNF0 = 8u | (1u << 8);                /* LFLEN 8 bits, S0 one byte */
    RADIO->PCNF1 = 37u | (3u << 16) | (1u << 25); /* MAXLEN 37, BALEN 3, WHITEEN */
    RADIO->BASE0 = 0x89BED600u;
    RADIO->PREFIX0 = 0x8Eu;
    RADIO->TXADDRESS = 0;
    RADIO->RXADDRESSES = 1;
    RADIO->CRCCNF = 3u | (1u << 8); /* three bytes, address skipped */
    RADIO->CRCPOLY = 0x00065Bu;
    RADIO->CRCINIT = 0x555555u;
    RADIO->DATAWHITEIV = 37;
    RADIO->INTENSET = INT_END | INT_DISABLED;
    NVIC_EnableIRQ(RADIO_IRQn);
}

static void send(unsigned count, unsigned id, unsigned period_ms)
{
    static const uint8_t adva[6] = {0, 0, 0, 0, 0, 0xC0};
    uint64_t next_us = timer_now_us() + 1000u * id;
    for (unsigned n = 0; n < count; n++) {
        timer_sleep_until(next_us);
        next_us += 1000u * period_ms;
        tx_pdu[0] = PDU_ADV_NONCONN_IND | PDU_TXADD_RANDOM;
        tx_pdu[1] = 6 + 5;
        memcpy(&tx_pdu[2], adva, 6);
        tx_pdu[2] = (uint8_t)id;
        /* Manufacturer data of the test company 0xFFFF: the counter. */
        const uint8_t ad[5] = {4, 0xFF, 0xFF, 0xFF, (uint8_t)n};
        memcpy(&tx_pdu[8], ad, sizeof ad);
        RADIO->PACKETPTR = (uint32_t)tx_pdu;
        RADIO->SHORTS = SHORTS_READY_START | SHORTS_END_DISABLE;
        RADIO->TASKS_TXEN = 1;
        sema_wait(&radio_done);
    }
    printf("sent %u\n", count);
}

static void listen(unsigned ms, int print_each)
{
    heard_in = heard_out = heard_errors = 0;
    memset((void *)senders, 0, sizeof senders);
    RADIO->PACKETPTR = (uint32_t)rx_pdu;
    RADIO->SHORTS = SHORTS_READY_START | SHORTS_END_START | SHORTS_ADDRESS_RSSISTART;
    RADIO->TASKS_RXEN = 1;
    const uint64_t until_us = timer_now_us() + 1000u * ms;
    for (;;) {
        const uint64_t now_us = timer_now_us();
        if (now_us >= until_us || sema_wait_timeout(&radio_done, until_us - now_us) != 0) {
            break;
        }
        const heard_t *h = &heard[heard_out % HEARD_SLOTS];
        heard_out = heard_out + 1;
        if (!print_each) {
            continue;
        }
        if (heard_in - heard_out >= HEARD_SLOTS) {
            printf("too many packets to print them all\n");
            print_each = 0;
        }
        else if (!h->crc_ok) {
            printf("heard a packet with a CRC error, rssi -%u\n", h->rssi);
        }
        else {
            printf("heard from %u #%u rssi -%u\n", h->pdu[2], h->pdu[12], h->rssi);
        }
    }
    RADIO->SHORTS = 0;
    RADIO->TASKS_DISABLE = 1;
    sema_wait(&radio_done);
    unsigned from = 0;
    for (unsigned id = 0; id < sizeof senders; id++) {
        from += senders[id] != 0;
    }
    printf("heard %u, %u with a CRC error, from %u senders\n", heard_in, heard_errors, from);
}

#define FICR_DEVICEADDR0 (*(const volatile uint32_t *)0x100000A4UL)

static void identify(void)
{
    NRF_RNG->EVENTS_VALRDY = 0;
    NRF_RNG->TASKS_START = 1;
    while (!NRF_RNG->EVENTS_VALRDY) {
    }
    NRF_RNG->TASKS_STOP = 1;
    printf("deviceaddr %08lx random %02lx\n", (unsigned long)FICR_DEVICEADDR0,
           (unsigned long)NRF_RNG->VALUE);
}

/* The numbers after the command word, up to `max`: how many. */
static unsigned numbers(const char *text, unsigned *out, unsigned max)
{
    unsigned count = 0;
    while (*text && *text != ' ') {
        text++;
    }
    while (count < max) {
        while (*text == ' ') {
            text++;
        }
        if (*text < '0' || *text > '9') {
            break;
        }
        unsigned value = 0;
        while (*text >= '0' && *text <= '9') {
            value = value * 10 + (unsigned)(*text++ - '0');
        }
        out[count++] = value;
    }
    return count;
}

int main(void)
{
    sema_init(&radio_done, 0, 1000);
    radio_setup();
    char line[40];
    while (fgets(line, sizeof line, stdin)) {
        unsigned n[3];
        if (strncmp(line, "tx ", 3) == 0 && numbers(line, n, 3) == 3) {
            send(n[0], n[1], n[2]);
        }
        else if (strncmp(line, "rx ", 3) == 0 && numbers(line, n, 1) == 1) {
            listen(n[0], 1);
        }
        else if (strncmp(line, "count ", 6) == 0 && numbers(line, n, 1) == 1) {
            listen(n[0], 0);
        }
        else if (strncmp(line, "id", 2) == 0) {
            identify();
        }
        else {
            printf("? %s", line);
        }
    }
    return 0;
}
