/*
 * SHT3x: 16-bit commands MSB first; a result is T_msb T_lsb CRC RH_msb
 * RH_lsb CRC, CRC-8 with polynomial 0x31 from 0xFF over each word; T =
 * -45 + 175 S / 65535 degC, RH = 100 S / 65535 % (research/
 * storage-buses-facts.md, 6.1). The part NACKs its address while it
 * measures, so a read that comes too early is tried again.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "sht3x.h"
#include "timer.h"

namespace {

constexpr uint8_t cmd_single_shot_high[] = {0x24, 0x00};
constexpr uint8_t cmd_read_status[] = {0xF3, 0x2D};
constexpr uint64_t measurement_us = 15000; /* high repeatability, 6.1 */
constexpr uint64_t retry_us = 1000;
constexpr unsigned retries = 5;

uint8_t crc8(const uint8_t *data)
{
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < 2; i++) {
        crc = crc ^ data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x31)
                               : static_cast<uint8_t>(crc << 1);
        }
    }
    return crc;
}

uint16_t word(const uint8_t *data)
{
    return static_cast<uint16_t>(data[0] << 8 | data[1]);
}

/* The scaled reading S * scale / 65535, rounded to nearest. */
int32_t scaled(uint16_t raw, int32_t scale)
{
    return static_cast<int32_t>((static_cast<int64_t>(raw) * scale + 32767) / 65535);
}

/* Reads `len` bytes once the sensor answers, as it does when a result waits. */
int read_result(const sht3x_t *dev, uint8_t *data, size_t len)
{
    int result = -ENXIO;
    for (unsigned attempt = 0; attempt <= retries; attempt++) {
        result = i2c_read(dev->bus, dev->addr, data, len);
        if (result != -ENXIO) {
            break;
        }
        timer_sleep(retry_us);
    }
    return result;
}

int measure(const sht3x_t *dev, sht3x_reading_t *reading)
{
    int result = i2c_write(dev->bus, dev->addr, cmd_single_shot_high, sizeof(cmd_single_shot_high));
    if (result != 0) {
        return result;
    }
    timer_sleep(measurement_us);
    uint8_t frame[6];
    result = read_result(dev, frame, sizeof(frame));
    if (result != 0) {
        return result;
    }
    if (crc8(&frame[0]) != frame[2] || crc8(&frame[3]) != frame[5]) {
        return -EBADMSG;
    }
    reading->temperature = scaled(word(&frame[0]), 17500) - 4500;
    reading->humidity = scaled(word(&frame[3]), 10000);
    return 0;
}

}

extern "C" {

int sht3x_init(sht3x_t *dev, i2c_t bus, uint8_t addr)
{
    if (dev == nullptr) {
        return -EINVAL;
    }
    dev->bus = bus;
    dev->addr = addr;
    dev->lock = mutex_t MUTEX_INIT;
    int result = i2c_write(bus, addr, cmd_read_status, sizeof(cmd_read_status));
    if (result != 0) {
        return result;
    }
    uint8_t status[3];
    result = i2c_read(bus, addr, status, sizeof(status));
    if (result != 0) {
        return result;
    }
    return crc8(status) == status[2] ? 0 : -EBADMSG;
}

int sht3x_measure(sht3x_t *dev, sht3x_reading_t *reading)
{
    if (dev == nullptr || reading == nullptr) {
        return -EINVAL;
    }
    mutex_lock(&dev->lock);
    const int result = measure(dev, reading);
    mutex_unlock(&dev->lock);
    return result;
}
}
