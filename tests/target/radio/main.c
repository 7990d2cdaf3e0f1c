/*
 * The radio driver and the advertiser on a board alone: nobody answers, so
 * every packet sent raises its events and every reply window closes. Times
 * come from the core's cycle counter and are checked against the ramp-up
 * and air time they must take (research/radio-facts.md, 3), allowing a few
 * microseconds for the interrupt's entry.
 */
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ble/adv.h"
#include "ble/scan.h"
#include "cpu.h"
#include "cycle_counter.h"
#include "periph/radio.h"
#include "timer.h"

/* Exercises the radio driver and then the advertiser on top of it, printing results and yes/NO
   verdicts without stopping at a mismatch. The callback on_radio stamps each event with the cycle
   counter and stores it; a timed check zeroes the count, starts an operation, waits in
   wait_records for the events it expects and then judges kinds and times. The cycle counter has to
   run before any of this, since both the timestamps and the wait's limit come from it. The
   refusals come first because they also install on_radio, which the later radio checks depend on. */
#define CYCLES_PER_US   64U
#define FAST_RAMP_UP_US 40U
#define LATENCY_US      8U /* the call and the interrupt: 5 us on the emulated board */
#define REPLY_WINDOW_US 192U

_Static_assert(offsetof(radio_packet_t, length) == 1, "S0 is one byte");
_Static_assert(offsetof(radio_packet_t, payload) == 2, "LENGTH is one byte, S1 none");

typedef struct {
    radio_event_t event;
    uint32_t cycle;
} record_t;

/* Shared between the radio callback and the waiting thread, hence volatile. Zeroing recorded makes
   the slots reusable but leaves their old contents in place. */
static volatile record_t records[8];
static volatile unsigned recorded;
static radio_packet_t packet, reply;
/* Const data is placed in flash, which the radio's DMA cannot read; refusals passes it to
   radio_send for that reason. */
static const radio_packet_t in_flash = {0x42, 6, {0}};

static void on_radio(radio_event_t event, const radio_packet_t *p, void *arg)
{
    (void)p;
    (void)arg;
    /* Events past the eighth are dropped, so the array cannot be overrun. */
    if (recorded < 8) {
        records[recorded].event = event;
        records[recorded].cycle = cycle_counter_now();
        /* Raised only after the slot is filled, so a waiter that sees the new count finds a
           complete record. */
        recorded = recorded + 1;
    }
}

/* Gives up silently after 10 ms (640000 cycles), so callers look at recorded themselves. The
   unsigned subtraction stays right when the counter wraps. */
static void wait_records(unsigned n)
{
    const uint32_t start = cycle_counter_now();
    while (recorded < n && cycle_counter_now() - start < 10000U * CYCLES_PER_US) {
    }
}

/* Preamble, access address, header, payload and CRC at 1 Mbit. */
static uint32_t air_time_us(unsigned length)
{
    /* One bit takes 1 us, and the 2 added to length is the header and length bytes. A payload of
       10 gives 8 + 32 + 96 + 24 = 160 us. */
    return 8 + 32 + 8 * (2 + length) + 24;
}

static const char *within(uint32_t cycles, uint32_t expected_us)
{
    /* The division drops the fraction, and being early fails as well as being late. For 200 us
       expected, 12800 to 13375 cycles pass and 12799 does not. */
    const uint32_t us = cycles / CYCLES_PER_US;
    return us >= expected_us && us <= expected_us + LATENCY_US ? "yes" : "NO";
}

static void refusals(void)
{
    printf("init(NULL): %d (EINVAL %d)\n", radio_init(NULL, NULL), -EINVAL);
    radio_init(on_radio, NULL);
    /* Channel numbers end at 39, so 40 is the first one out of range. */
    printf("send on 40: %d, listen on 40: %d\n", radio_send(40, &packet, NULL, 0, 0),
           radio_listen(40, &reply, 0));
    printf("send from flash: %d, null packet: %d, reply without window: %d\n",
           radio_send(37, &in_flash, NULL, 0, 0), radio_send(37, NULL, NULL, 0, 0),
           radio_send(37, &packet, &reply, 0, 0));
    printf("answer outside a reception: %d (EPERM %d)\n", radio_answer(&packet, NULL, 0, 0),
           -EPERM);
}

static void registers(void)
{
    printf("MODE %lu PCNF0 0x%08lx PCNF1 0x%08lx MODECNF0 0x%08lx\n",
           (unsigned long)NRF_RADIO->MODE, (unsigned long)NRF_RADIO->PCNF0,
           (unsigned long)NRF_RADIO->PCNF1, (unsigned long)NRF_RADIO->MODECNF0);
    printf("BASE0 0x%08lx PREFIX0 0x%08lx TXADDRESS %lu RXADDRESSES 0x%lx\n",
           (unsigned long)NRF_RADIO->BASE0, (unsigned long)NRF_RADIO->PREFIX0,
           (unsigned long)NRF_RADIO->TXADDRESS, (unsigned long)NRF_RADIO->RXADDRESSES);
    printf("CRCCNF 0x%03lx CRCPOLY 0x%06lx CRCINIT 0x%06lx TIFS %lu\n",
           (unsigned long)NRF_RADIO->CRCCNF, (unsigned long)NRF_RADIO->CRCPOLY,
           (unsigned long)NRF_RADIO->CRCINIT, (unsigned long)NRF_RADIO->TIFS);
}

/* Each channel's frequency and whitening, and the time from the call to
 * the end of the packet: the fast ramp-up, then the packet on air. */
static void channels(void)
{
    /* The three advertising channels, then data channels at the ends of their range and on both
       sides of channel 38: 10 is at 2424 MHz and 11 at 2428, around its 2426. */
    static const unsigned list[] = {37, 38, 39, 0, 10, 11, 36};
    packet.header = 0x42;
    packet.length = 10;
    for (unsigned i = 0; i < packet.length; i++) {
        packet.payload[i] = (uint8_t)i;
    }
    for (unsigned i = 0; i < sizeof(list) / sizeof(list[0]); i++) {
        recorded = 0;
        /* Taken before the call, so the call's own cost counts towards LATENCY_US. */
        const uint32_t start = cycle_counter_now();
        radio_send(list[i], &packet, NULL, 0, 0);
        /* Copied right after the call and printed only after the wait, which keeps the slow output
           out of the measured time. */
        const unsigned long frequency = NRF_RADIO->FREQUENCY, iv = NRF_RADIO->DATAWHITEIV;
        const int reads_packet = NRF_RADIO->PACKETPTR == (uint32_t)&packet;
        wait_records(1);
        /* The count is tested first because after a wait that ran out records[0] would still hold
           the previous channel's event. Ten bytes should take 40 + 160 = 200 us, so 200 to 208
           pass. */
        printf("channel %2u: %lu MHz, DATAWHITEIV 0x%02lx, PACKETPTR the packet: %s, SENT in "
               "ramp-up + air time: %s\n",
               list[i], 2400 + frequency, iv, reads_packet ? "yes" : "NO",
               recorded == 1 && records[0].event == RADIO_EVENT_SENT
                   ? within(records[0].cycle - start, FAST_RAMP_UP_US + air_time_us(packet.length))
                   : "NO");
        timer_sleep(100);
    }
}

static void reply_window(void)
{
    recorded = 0;
    radio_send(37, &packet, &reply, REPLY_WINDOW_US, 0);
    wait_records(2);
    /* The window is measured from one event to the next, so ramp-up and air time drop out of it. */
    printf("reply window: %u events, SENT then TIMEOUT: %s, after the window: %s\n", recorded,
           records[0].event == RADIO_EVENT_SENT && records[1].event == RADIO_EVENT_TIMEOUT ? "yes"
                                                                                           : "NO",
           within(records[1].cycle - records[0].cycle, REPLY_WINDOW_US));
    timer_sleep(100);
    printf("then STATE %lu\n", (unsigned long)NRF_RADIO->STATE);
}

static void stop_and_replace(void)
{
    recorded = 0;
    radio_listen(38, &reply, 0);
    timer_sleep(200);
    printf("listening: STATE %lu, access address change: %d (EBUSY %d)\n",
           (unsigned long)NRF_RADIO->STATE,
           radio_set_access_address(RADIO_ADV_ACCESS_ADDRESS, RADIO_ADV_CRC_INIT), -EBUSY);
    radio_stop();
    timer_sleep(100);
    /* The count was zeroed before the listen, so it shows whether listening or stopping raised an
       event. */
    printf("stopped: STATE %lu, %u events\n", (unsigned long)NRF_RADIO->STATE, recorded);
    radio_listen(39, &reply, RADIO_ANSWERABLE);
    timer_sleep(200);
    radio_send(37, &packet, NULL, 0, 0);
    wait_records(1);
    /* The frequency tells the two operations apart: channel 37 is 2402 MHz, the replaced listen's
       channel 39 is 2480. */
    printf("send replacing a listen: %u event, SENT %s, on %lu MHz\n", recorded,
           records[0].event == RADIO_EVENT_SENT ? "yes" : "NO",
           2400 + (unsigned long)NRF_RADIO->FREQUENCY);
    timer_sleep(100);
}

static volatile uint64_t event_end_us[6];

static void on_adv_event(uint32_t events, void *arg)
{
    (void)arg;
    /* The count is used as starting at 1, so events 1 to 6 fill slots 0 to 5 and later ones are
       ignored. */
    if (events <= 6) {
        event_end_us[events - 1] = timer_now_us();
    }
}

static void advertiser(void)
{
    static ble_ad_t data = BLE_AD_INIT;
    ble_ad_add_name(&data, "radio test");
    /* Each attempt below gets one setting wrong, and that setting is put right before the next, so
       a refusal can be traced to a single cause. */
    ble_adv_params_t params = {BLE_PDU_ADV_NONCONN_IND,
                               BLE_ADV_INTERVAL_MIN_US - 1,
                               &data,
                               NULL,
                               on_adv_event,
                               NULL,
                               NULL};
    printf("adv interval 19.999 ms: %d", ble_adv_start(&params));
    params.interval_us = BLE_ADV_INTERVAL_MAX_US + 1;
    printf(", 10.240001 s: %d", ble_adv_start(&params));
    params.interval_us = BLE_ADV_INTERVAL_MIN_US;
    params.pdu_type = BLE_PDU_ADV_IND;
    printf(", ADV_IND: %d", ble_adv_start(&params));
    params.pdu_type = BLE_PDU_ADV_NONCONN_IND;
    params.scan_rsp = &data;
    printf(", non-connectable with a scan response: %d", ble_adv_start(&params));
    params.scan_rsp = NULL;
    const ble_addr_t public_addr = {{1, 2, 3, 4, 5, 6}, BLE_ADDR_PUBLIC};
    params.addr = &public_addr;
    printf(", a public address: %d\n", ble_adv_start(&params));
    params.addr = NULL;
    /* Two statements rather than two printf arguments, whose order of evaluation C leaves open:
       the second start must meet a running advertiser. */
    const int first = ble_adv_start(&params);
    const int again = ble_adv_start(&params);
    printf("start: %d, again: %d (EBUSY %d)", first, again, -EBUSY);
    const ble_scan_params_t scan = {false, false, 100000, 100000};
    printf(", scanning meanwhile: %d\n", ble_scan_start(&scan));

    /* Read through the radio's own packet pointer, so the check sees the PDU the hardware was
       given: six address bytes, then the advertising data. */
    const radio_packet_t *pdu = (const radio_packet_t *)NRF_RADIO->PACKETPTR;
    const ble_addr_t own = ble_addr_own();
    char text[BLE_ADDR_TEXT_SIZE];
    printf(
        "PDU header 0x%02x length %u, AdvA %s: %s, data as built: %s\n", pdu->header, pdu->length,
        ble_addr_format(&own, text), memcmp(pdu->payload, own.bytes, 6) == 0 ? "yes" : "NO",
        pdu->length == 6 + data.len && memcmp(pdu->payload + 6, data.data, data.len) == 0 ? "yes"
                                                                                          : "NO");
    /* A static random address has the two highest bits of its most significant byte set; that byte
       is stored last, at index 5. */
    printf("own address: random %s, top bits set %s\n", own.type == BLE_ADDR_RANDOM ? "yes" : "NO",
           (own.bytes[5] & 0xC0) == 0xC0 ? "yes" : "NO");
    /* Gaps of 30 ms put six events within 150 ms, and gaps of 20 ms put the tenth at 180 ms, which
       is where the 6-10 range below comes from. */
    timer_sleep(6 * 32000);
    ble_adv_stop();
    unsigned in_range = 0;
    for (unsigned i = 1; i < 6; i++) {
        /* A slot left at zero by a missing event makes the unsigned gap either huge or zero, and
           neither is counted. */
        const uint64_t gap = event_end_us[i] - event_end_us[i - 1];
        /* interval + advDelay (0-10 ms), give or take the timer's tick */
        in_range += gap + 31 >= 20000 && gap <= 30000 + 31;
    }
    const ble_adv_stats_t stats = ble_adv_stats();
    printf("after 192 ms: %s events, 5 gaps within interval + 0-10 ms: %u\n",
           stats.events >= 6 && stats.events <= 10 ? "6-10" : "other", in_range);
    /* The same request as during advertising, repeated to show the effect of the stop. */
    printf("stopped, scanning now: %d\n", ble_scan_start(&scan));
    ble_scan_stop();
}

int main(void)
{
    cycle_counter_start();
    refusals();
    registers();
    channels();
    reply_window();
    stop_and_replace();
    advertiser();
    puts("radio: done");
    return 0;
}
