/*
 * Several boards on one air: each board runs this image and is told its part
 * on the console. "tx COUNT ID PERIOD_MS" waits ID ms, then sends COUNT
 * advertising packets (ADV_NONCONN_IND on channel 37, from the random
 * address C0:00:00:00:00:ID, with a counter in its manufacturer data) every
 * PERIOD_MS; "rx MS" listens for MS ms and prints every packet it hears,
 * with its RSSI and CRC status, then the counts; "count MS" prints only the
 * counts, which the handler keeps however fast packets come; "id" prints
 * the chip's factory address (FICR DEVICEADDR[0]) and its first random byte. Raw RADIO registers (the device header's), the advertising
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
    if (NRF_RADIO->EVENTS_END) {
        NRF_RADIO->EVENTS_END = 0;
        if (NRF_RADIO->SHORTS & SHORTS_END_START) {
            heard_t *slot = &heard[heard_in % HEARD_SLOTS];
            memcpy(slot->pdu, rx_pdu, sizeof rx_pdu);
            slot->rssi = (uint8_t)NRF_RADIO->RSSISAMPLE;
            slot->crc_ok = (uint8_t)NRF_RADIO->CRCSTATUS;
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
    if (NRF_RADIO->EVENTS_DISABLED) {
        NRF_RADIO->EVENTS_DISABLED = 0;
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
    NRF_RADIO->MODE = 3;                              /* BLE 1 Mbit */
    NRF_RADIO->FREQUENCY = 2;                         /* 2402 MHz */
    NRF_RADIO->PCNF0 = 8u | (1u << 8);                /* LFLEN 8 bits, S0 one byte */
    NRF_RADIO->PCNF1 = 37u | (3u << 16) | (1u << 25); /* MAXLEN 37, BALEN 3, WHITEEN */
    NRF_RADIO->BASE0 = 0x89BED600u;
    NRF_RADIO->PREFIX0 = 0x8Eu;
    NRF_RADIO->TXADDRESS = 0;
    NRF_RADIO->RXADDRESSES = 1;
    NRF_RADIO->CRCCNF = 3u | (1u << 8); /* three bytes, address skipped */
    NRF_RADIO->CRCPOLY = 0x00065Bu;
    NRF_RADIO->CRCINIT = 0x555555u;
    NRF_RADIO->DATAWHITEIV = 37;
    NRF_RADIO->INTENSET = INT_END | INT_DISABLED;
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
        NRF_RADIO->PACKETPTR = (uint32_t)tx_pdu;
        NRF_RADIO->SHORTS = SHORTS_READY_START | SHORTS_END_DISABLE;
        NRF_RADIO->TASKS_TXEN = 1;
        sema_wait(&radio_done);
    }
    printf("sent %u\n", count);
}

static void listen(unsigned ms, int print_each)
{
    heard_in = heard_out = heard_errors = 0;
    memset((void *)senders, 0, sizeof senders);
    NRF_RADIO->PACKETPTR = (uint32_t)rx_pdu;
    NRF_RADIO->SHORTS = SHORTS_READY_START | SHORTS_END_START | SHORTS_ADDRESS_RSSISTART;
    NRF_RADIO->TASKS_RXEN = 1;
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
    NRF_RADIO->SHORTS = 0;
    NRF_RADIO->TASKS_DISABLE = 1;
    sema_wait(&radio_done);
    unsigned from = 0;
    for (unsigned id = 0; id < sizeof senders; id++) {
        from += senders[id] != 0;
    }
    printf("heard %u, %u with a CRC error, from %u senders\n", heard_in, heard_errors, from);
}

static void identify(void)
{
    NRF_RNG->EVENTS_VALRDY = 0;
    NRF_RNG->TASKS_START = 1;
    while (!NRF_RNG->EVENTS_VALRDY) {
    }
    NRF_RNG->TASKS_STOP = 1;
    printf("deviceaddr %08lx random %02lx\n", (unsigned long)NRF_FICR->DEVICEADDR[0],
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
