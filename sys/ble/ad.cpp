/*
 * Advertising data: the builder and the parser (ble/ad.h). AD types and
 * layout: research/radio-facts.md, 5; multi-byte values little endian.
 */
#include <cerrno>
#include <cstring>

#include "ble/ad.h"

namespace {

// Writes and reads advertising data as a run of fields, each a length byte, a type byte and a
// value. The ble_ad_add functions all end here: the field goes in at ad->len, which moves on only
// once the whole field is known to fit, so a refused field leaves the data unchanged. In the other
// direction ble_ad_next steps over one field per call, and ble_ad_parse loops on it to fill a
// struct whose pointers lead into the caller's bytes.
int append(ble_ad_t *ad, uint8_t type, const void *head, size_t head_len, const void *data,
           size_t len)
{
    if (ad == nullptr || (data == nullptr && len != 0)) {
        return -EINVAL;
    }
    const size_t value_len = head_len + len;
    // A field costs two bytes more than its value: with 3 bytes used, a 5-byte value brings the
    // length to 10, which must not pass BLE_AD_MAX.
    if (value_len > BLE_AD_MAX || ad->len + 2 + value_len > BLE_AD_MAX) {
        return -ENOSPC;
    }
    uint8_t *out = ad->data + ad->len;
    // The length byte counts the type and the value but not itself, so a one-byte flags field
    // stores 2.
    out[0] = static_cast<uint8_t>(1 + value_len);
    out[1] = type;
    // head is null when head_len is 0, and memcpy must not be given a null pointer even for no
    // bytes.
    if (head_len) {
        memcpy(out + 2, head, head_len);
    }
    if (len) {
        memcpy(out + 2 + head_len, data, len);
    }
    ad->len = static_cast<uint8_t>(ad->len + 2 + value_len);
    return 0;
}

int append_named(ble_ad_t *ad, uint16_t id, const void *data, size_t len, uint8_t type)
{
    // Low byte first: 0x1234 goes out as 0x34, 0x12.
    const uint8_t head[2] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    return append(ad, type, head, sizeof(head), data, len);
}

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

extern "C" {

void ble_ad_init(ble_ad_t *ad)
{
    ad->len = 0;
}

int ble_ad_add(ble_ad_t *ad, uint8_t type, const void *data, size_t len)
{
    return append(ad, type, nullptr, 0, data, len);
}

int ble_ad_add_flags(ble_ad_t *ad, uint8_t flags)
{
    return append(ad, BLE_AD_FLAGS, nullptr, 0, &flags, 1);
}

int ble_ad_add_name(ble_ad_t *ad, const char *name)
{
    if (name == nullptr || name[0] == '\0') {
        return -EINVAL;
    }
    return append(ad, BLE_AD_NAME_COMPLETE, nullptr, 0, name, strlen(name));
}

int ble_ad_add_short_name(ble_ad_t *ad, const char *name, size_t len)
{
    // A prefix of the name is enough, up to its full length; a longer len would read past the
    // terminator.
    if (name == nullptr || len == 0 || len > strlen(name)) {
        return -EINVAL;
    }
    return append(ad, BLE_AD_NAME_SHORT, nullptr, 0, name, len);
}

int ble_ad_add_tx_power(ble_ad_t *ad, int8_t dbm)
{
    return append(ad, BLE_AD_TX_POWER, nullptr, 0, &dbm, 1);
}

int ble_ad_add_manufacturer(ble_ad_t *ad, uint16_t company, const void *data, size_t len)
{
    return append_named(ad, company, data, len, BLE_AD_MANUFACTURER);
}

int ble_ad_add_service_data(ble_ad_t *ad, uint16_t uuid, const void *data, size_t len)
{
    return append_named(ad, uuid, data, len, BLE_AD_SERVICE_DATA);
}

int ble_ad_next(const uint8_t *data, size_t len, size_t *pos, uint8_t *type, const uint8_t **value,
                size_t *value_len)
{
    // A zero length byte ends the data early, like reaching len; pos then stays where it is.
    if (*pos >= len || data[*pos] == 0) {
        return 0;
    }
    const size_t field = data[*pos];
    // The field must end inside the data: at pos 3 of 5 bytes, a length of 2 would need 6 and is
    // refused before the outputs are touched.
    if (*pos + 1 + field > len) {
        return -EBADMSG;
    }
    *type = data[*pos + 1];
    *value = data + *pos + 2;
    *value_len = field - 1;
    *pos += 1 + field;
    return 1;
}

// fields is not cleared here, so the caller zeroes it first and may parse two buffers into the
// same struct. A later field of the same kind replaces an earlier one, and what was found before
// an error stays set.
int ble_ad_parse(const uint8_t *data, size_t len, ble_ad_fields_t *fields)
{
    size_t pos = 0;
    uint8_t type;
    const uint8_t *value;
    size_t n;
    int more;
    while ((more = ble_ad_next(data, len, &pos, &type, &value, &n)) == 1) {
        switch (type) {
        case BLE_AD_FLAGS:
            if (n < 1) {
                return -EBADMSG;
            }
            fields->has_flags = true;
            fields->flags = value[0];
            break;
        case BLE_AD_NAME_SHORT:
        case BLE_AD_NAME_COMPLETE:
            // The name is not terminated; it is valid only with name_len and while the data lives.
            fields->name = reinterpret_cast<const char *>(value);
            fields->name_len = static_cast<uint8_t>(n);
            fields->name_complete = type == BLE_AD_NAME_COMPLETE;
            break;
        case BLE_AD_TX_POWER:
            if (n < 1) {
                return -EBADMSG;
            }
            fields->has_tx_power = true;
            fields->tx_power = static_cast<int8_t>(value[0]);
            break;
        case BLE_AD_MANUFACTURER:
            // The two-byte identifier is required, but the data after it may be empty.
            if (n < 2) {
                return -EBADMSG;
            }
            fields->has_manufacturer = true;
            fields->company = le16(value);
            fields->manufacturer = value + 2;
            fields->manufacturer_len = static_cast<uint8_t>(n - 2);
            break;
        case BLE_AD_SERVICE_DATA:
            if (n < 2) {
                return -EBADMSG;
            }
            fields->has_service_data = true;
            fields->service_uuid = le16(value);
            fields->service_data = value + 2;
            fields->service_data_len = static_cast<uint8_t>(n - 2);
            break;
        default:
            break;
        }
    }
    // 0 when the data ended properly, -EBADMSG when a field ran past it.
    return more;
}
}
