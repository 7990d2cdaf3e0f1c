/*
 * The 2.4 GHz radio in Bluetooth LE 1 Mbit mode (module periph_radio): one
 * packet sent or received at a time on a channel (0-39), with the chip's
 * own 150 us turnaround between a packet and its answer, and the events
 * handed to one callback, in interrupt context.
 *
 * An operation sends a packet (optionally listening for a reply right
 * after it) or listens until stopped. Starting one while another is under
 * way ends that one first: the new one starts once the radio is disabled.
 * A packet received while listening with RADIO_ANSWERABLE may be answered
 * from the callback, T_IFS after its end, with radio_answer().
 */
#ifndef PERIPH_RADIO_H
#define PERIPH_RADIO_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most payload a packet carries (the LENGTH field is 8 bits wide). */
#define RADIO_PAYLOAD_MAX 255

/* The access address and CRC preset of the advertising channels. */
#define RADIO_ADV_ACCESS_ADDRESS 0x8E89BED6UL
#define RADIO_ADV_CRC_INIT       0x555555UL

/* The inter-frame space between a packet and its answer, in us. */
#define RADIO_TIFS_US 150

/* A packet as it lies in RAM: the header byte, the length byte, then the
 * payload. The radio reads and writes it by EasyDMA, so it must be in RAM. */
typedef struct {
    uint8_t header;
    uint8_t length;
    uint8_t payload[RADIO_PAYLOAD_MAX];
} radio_packet_t;

/* What the callback is told. */
typedef enum {
    RADIO_EVENT_SENT,     /* a packet went out; with a reply asked for, the radio now listens */
    RADIO_EVENT_RECEIVED, /* a packet arrived: radio_rx_info() says how */
    RADIO_EVENT_TIMEOUT,  /* the reply window closed with nothing heard */
} radio_event_t;

/* Called from the radio's interrupt; it may start the next operation. */
typedef void (*radio_cb_t)(radio_event_t event, const radio_packet_t *packet, void *arg);

/* How the packet just received arrived. */
typedef struct {
    bool crc_ok;
    int8_t rssi; /* dBm */
    uint8_t channel;
} radio_rx_info_t;

/* Flags of an operation. */
enum {
    /* Each packet received may be answered from the callback (radio_answer). */
    RADIO_ANSWERABLE = 1U << 0,
};

/*
 * Powers the radio up in BLE 1 Mbit mode on the advertising access address
 * and CRC preset, and sets the callback. Returns 0, or -EINVAL for a null
 * callback. Thread code; calling it again resets the radio.
 */
int radio_init(radio_cb_t callback, void *arg);

/*
 * The access address (sent after the preamble) and the CRC's preset (24
 * bits) of later operations. Returns 0, or -EBUSY while an operation runs.
 */
int radio_set_access_address(uint32_t access_address, uint32_t crc_init);

/* Output power in dBm; the chip's nearest step at or below it is used
 * (+4 down to -40). */
void radio_set_tx_power(int dbm);

/*
 * Sends `packet` on `channel`. With `reply` not NULL, the radio then
 * listens for one packet into `reply`, starting T_IFS after the end of
 * `packet`; if no packet's address has begun within `window_us` of that
 * end, the listening ends with RADIO_EVENT_TIMEOUT. `flags` applies to
 * that listening. Returns 0, or -EINVAL for a channel above 39, a null
 * packet, a packet in flash, or a reply with no window.
 */
int radio_send(unsigned channel, const radio_packet_t *packet, radio_packet_t *reply,
               uint32_t window_us, unsigned flags);

/*
 * Listens on `channel` into `buffer`, packet after packet, until stopped or
 * replaced. Returns 0, or -EINVAL for a channel above 39 or a null buffer.
 */
int radio_listen(unsigned channel, radio_packet_t *buffer, unsigned flags);

/*
 * From the callback of RADIO_EVENT_RECEIVED while RADIO_ANSWERABLE: sends
 * `packet` T_IFS after the end of the packet received, as radio_send()
 * would (with its reply and window). Without an answer, the radio goes
 * back to listening. Returns 0, -EINVAL as radio_send(), or -EPERM when no
 * packet may be answered now.
 */
int radio_answer(const radio_packet_t *packet, radio_packet_t *reply, uint32_t window_us,
                 unsigned flags);

/* Ends any operation and disables the radio; no event follows. */
void radio_stop(void);

/* The packet last received: its CRC, RSSI and channel. */
radio_rx_info_t radio_rx_info(void);

/* The radio's frequency for a BLE channel (0-39), in MHz, or 0 for another. */
unsigned radio_channel_mhz(unsigned channel);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_RADIO_H */
