// The Bluetooth LE module's pure parts: the advertising data builder and
// parser, the channel map, addresses as text and the duplicate filter.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern "C" {
#include "ble/ad.h"
#include "ble/addr.h"
#include "dup_filter.h"
#include "periph/radio.h"
}

namespace {

// Only the first ad.len bytes are copied, so comparing two results checks the length as well as
// the content and ignores the unused tail of the buffer.
std::vector<uint8_t> bytes(const ble_ad_t &ad)
{
    return {ad.data, ad.data + ad.len};
}

TEST(BleAd, BuildsEachFieldAsLengthTypeValue)
{
    ble_ad_t ad = BLE_AD_INIT;
    const uint8_t counter[] = {1, 2, 3, 4};
    const uint8_t temp[] = {0x2A};
    ASSERT_EQ(ble_ad_add_flags(&ad, BLE_AD_FLAG_LE_GENERAL | BLE_AD_FLAG_NO_BREDR), 0);
    ASSERT_EQ(ble_ad_add_name(&ad, "TARN"), 0);
    // The power is one signed byte, so -4 goes out in two's complement as 0xFC.
    ASSERT_EQ(ble_ad_add_tx_power(&ad, -4), 0);
    ASSERT_EQ(ble_ad_add_manufacturer(&ad, BLE_COMPANY_TEST, counter, sizeof(counter)), 0);
    ASSERT_EQ(ble_ad_add_service_data(&ad, 0x181A, temp, sizeof(temp)), 0);
    // A length byte counts the type and the payload but not itself: "TARN" gives 4 + 1 = 5, and
    // the manufacturer field gives 1 + 2 for the company + 4 = 7. Multi-byte numbers go low byte
    // first, so 0x181A becomes 0x1A, 0x18.
    const std::vector<uint8_t> expected = {0x02, 0x01, 0x06, 0x05, 0x09, 'T',  'A',  'R', 'N',
                                           0x02, 0x0A, 0xFC, 0x07, 0xFF, 0xFF, 0xFF, 1,   2,
                                           3,    4,    0x04, 0x16, 0x1A, 0x18, 0x2A};
    EXPECT_EQ(bytes(ad), expected);
}

TEST(BleAd, RefusesWhatDoesNotFitAndKeepsWhatIsThere)
{
    ble_ad_t ad = BLE_AD_INIT;
    const uint8_t filler[27] = {};
    ASSERT_EQ(ble_ad_add(&ad, 0x20, filler, sizeof(filler)), 0); // 29 bytes used
    const std::vector<uint8_t> before = bytes(ad);
    EXPECT_EQ(ble_ad_add_name(&ad, "AB"), -ENOSPC);          // needs 4
    EXPECT_EQ(ble_ad_add_short_name(&ad, "AB", 1), -ENOSPC); // needs 3
    EXPECT_EQ(bytes(ad), before);
    // A null payload is fine when its length is zero. The two header bytes alone take the buffer
    // from 29 to 31.
    EXPECT_EQ(ble_ad_add(&ad, 0x20, nullptr, 0), 0); // exactly 31
    EXPECT_EQ(ad.len, BLE_AD_MAX);
    // Even the smallest field, a bare header, has no room in a full buffer.
    EXPECT_EQ(ble_ad_add(&ad, 0x20, nullptr, 0), -ENOSPC);

    ble_ad_t empty = BLE_AD_INIT;
    const uint8_t big[30] = {};
    EXPECT_EQ(ble_ad_add(&empty, 0x20, big, sizeof(big)), -ENOSPC); // 32 with its header
    EXPECT_EQ(ble_ad_add(&empty, 0x20, big, 29), 0);
}

TEST(BleAd, RefusesBadArguments)
{
    ble_ad_t ad = BLE_AD_INIT;
    EXPECT_EQ(ble_ad_add(nullptr, 0x20, nullptr, 0), -EINVAL);
    // Null is refused here because the length claims 3 bytes to read.
    EXPECT_EQ(ble_ad_add(&ad, 0x20, nullptr, 3), -EINVAL);
    EXPECT_EQ(ble_ad_add_name(&ad, ""), -EINVAL);
    EXPECT_EQ(ble_ad_add_name(&ad, nullptr), -EINVAL);
    // The length must lie between 1 and that of the name itself, so for "TARN" both 0 and 5 are
    // refused.
    EXPECT_EQ(ble_ad_add_short_name(&ad, "TARN", 0), -EINVAL);
    EXPECT_EQ(ble_ad_add_short_name(&ad, "TARN", 5), -EINVAL); // past the name's end
    EXPECT_EQ(ad.len, 0);
}

TEST(BleAd, ParsesWhatTheBuilderBuilt)
{
    ble_ad_t ad = BLE_AD_INIT, rsp = BLE_AD_INIT;
    const uint8_t counter[] = {9, 0, 0, 0};
    ble_ad_add_flags(&ad, BLE_AD_FLAG_NO_BREDR);
    // Only the first 4 characters are sent, under the short name's type, which is why
    // name_complete must come back false below.
    ble_ad_add_short_name(&ad, "TARN beacon", 4);
    ble_ad_add_manufacturer(&ad, 0x0059, counter, sizeof(counter));
    ble_ad_add_tx_power(&rsp, -20);
    // A UUID with nothing after it is still a valid field: the parser must report it as present
    // with a data length of 0.
    ble_ad_add_service_data(&rsp, 0xFEAA, nullptr, 0);

    // The fields start zeroed because the parser does not clear them: the flags found in the first
    // packet must still be there after the second is parsed.
    ble_ad_fields_t f = {};
    ASSERT_EQ(ble_ad_parse(ad.data, ad.len, &f), 0);
    ASSERT_EQ(ble_ad_parse(rsp.data, rsp.len, &f), 0); // adds to the same fields
    EXPECT_TRUE(f.has_flags);
    EXPECT_EQ(f.flags, BLE_AD_FLAG_NO_BREDR);
    EXPECT_EQ(std::string(f.name, f.name_len), "TARN");
    EXPECT_FALSE(f.name_complete);
    ASSERT_TRUE(f.has_manufacturer);
    EXPECT_EQ(f.company, 0x0059);
    EXPECT_EQ(std::vector<uint8_t>(f.manufacturer, f.manufacturer + f.manufacturer_len),
              std::vector<uint8_t>(counter, counter + 4));
    EXPECT_TRUE(f.has_tx_power);
    EXPECT_EQ(f.tx_power, -20);
    EXPECT_TRUE(f.has_service_data);
    EXPECT_EQ(f.service_uuid, 0xFEAA);
    EXPECT_EQ(f.service_data_len, 0);
}

TEST(BleAd, ParserStopsAtZeroLengthAndSkipsUnknownTypes)
{
    // The unknown type 0x42 is passed over by its length, 3 bytes after the length byte, which
    // leads to the power field. The zero then ends the data. The name behind it claims 5 bytes
    // where 2 are left, so a parser that read on would return an error instead of 0.
    const uint8_t data[] = {0x03, 0x42, 0xAA, 0xBB, 0x02, 0x0A, 0x05, 0x00, 0x05, 0x09, 'x'};
    ble_ad_fields_t f = {};
    EXPECT_EQ(ble_ad_parse(data, sizeof(data), &f), 0);
    EXPECT_TRUE(f.has_tx_power);
    EXPECT_EQ(f.tx_power, 5);
    EXPECT_EQ(f.name, nullptr); // after the terminating zero
}

TEST(BleAd, ParserFlagsMalformedData)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
    };
    // The first two cases break the framing: 5 bytes claimed with 3 left, and a sound power field
    // followed by a length of 4 with nothing behind it. The others are framed correctly but too
    // short for their type, such as one byte where a company or UUID needs two.
    const Case cases[] = {
        {"length past the end", {0x05, 0x09, 'a', 'b'}},
        {"length byte alone at the end", {0x02, 0x0A, 0x00, 0x04}},
        {"flags without their byte", {0x01, 0x01}},
        {"tx power without its byte", {0x01, 0x0A}},
        {"manufacturer without its company", {0x02, 0xFF, 0x01}},
        {"service data without its UUID", {0x02, 0x16, 0x01}},
    };
    for (const Case &c : cases) {
        ble_ad_fields_t f = {};
        EXPECT_EQ(ble_ad_parse(c.data.data(), c.data.size(), &f), -EBADMSG) << c.what;
    }
    // The fields before the fault are kept.
    const uint8_t data[] = {0x02, 0x0A, 0x07, 0x09, 0x09, 'x'};
    // The power field parses, then a length of 9 meets only 2 remaining bytes. The call fails, yet
    // the power of 7 stays in the result.
    ble_ad_fields_t f = {};
    EXPECT_EQ(ble_ad_parse(data, sizeof(data), &f), -EBADMSG);
    EXPECT_TRUE(f.has_tx_power);
    EXPECT_EQ(f.tx_power, 7);
}

TEST(BleChannels, MapToTheirFrequencies)
{
    // Channels 37, 38 and 39 sit at 2402, 2426 and 2480, so the others run around them: 0 to 10
    // climb from 2404 to 2424, and 11 to 36 from 2428 to 2478. Channel 40 does not exist and gives
    // 0.
    const struct {
        unsigned channel, mhz;
    } cases[] = {{37, 2402}, {0, 2404},  {10, 2424}, {38, 2426},
                 {11, 2428}, {36, 2478}, {39, 2480}, {40, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(radio_channel_mhz(c.channel), c.mhz) << "channel " << c.channel;
    // Every frequency from 2402 to 2480 MHz in 2 MHz steps, each once.
    std::vector<unsigned> seen;
    for (unsigned ch = 0; ch < 40; ++ch)
        seen.push_back(radio_channel_mhz(ch));
    // Once sorted, entry i must be 2402 + 2 * i, so a repeated or missing frequency shows up as a
    // mismatch.
    std::sort(seen.begin(), seen.end());
    for (unsigned i = 0; i < 40; ++i)
        EXPECT_EQ(seen[i], 2402 + 2 * i);
}

TEST(BleAddr, FormatsMostSignificantByteFirst)
{
    // The bytes are stored least significant first, the reverse of the text.
    const ble_addr_t a = {{0xF4, 0xE3, 0xD2, 0xC1, 0xB6, 0xC5}, BLE_ADDR_RANDOM};
    char text[BLE_ADDR_TEXT_SIZE];
    EXPECT_STREQ(ble_addr_format(&a, text), "C5:B6:C1:D2:E3:F4");
}

// Addresses made here differ only in their lowest byte and, if asked, their type, so the filter
// has to compare both to tell them apart.
ble_addr_t addr(uint8_t n, uint8_t type = BLE_ADDR_RANDOM)
{
    return {{n, 0, 0, 0, 0, 0xC0}, type};
}

TEST(BleDupFilter, ReportsAnAdvertiserAgainOnlyWhenItsDataChanges)
{
    ble_dup_filter_t filter;
    // The filter is an uninitialised local, so it must be cleared before its first use.
    ble_dup_filter_clear(&filter);
    const uint8_t one[] = {1}, two[] = {2};
    const uint32_t d1 = ble_dup_digest(2, one, 1), d2 = ble_dup_digest(2, two, 1);
    EXPECT_NE(d1, d2);
    EXPECT_NE(d1, ble_dup_digest(6, one, 1)); // the PDU type counts
    const ble_addr_t a = addr(1);
    EXPECT_FALSE(ble_dup_filter_seen(&filter, &a, d1));
    ble_dup_filter_remember(&filter, &a, d1);
    EXPECT_TRUE(ble_dup_filter_seen(&filter, &a, d1));
    EXPECT_FALSE(ble_dup_filter_seen(&filter, &a, d2));
    ble_dup_filter_remember(&filter, &a, d2); // replaces, in the same entry
    EXPECT_TRUE(ble_dup_filter_seen(&filter, &a, d2));
    // Only the latest digest is kept for an address, so data that changes back to an earlier value
    // counts as new again.
    EXPECT_FALSE(ble_dup_filter_seen(&filter, &a, d1));
    // Same bytes, other address type: another device.
    const ble_addr_t public_a = addr(1, BLE_ADDR_PUBLIC);
    EXPECT_FALSE(ble_dup_filter_seen(&filter, &public_a, d2));
}

TEST(BleDupFilter, ForgetsTheLeastRecentlyReportedWhenFull)
{
    ble_dup_filter_t filter;
    ble_dup_filter_clear(&filter);
    // n serves as both address byte and digest. It is 8 bits wide, so the loop ends only while
    // BLE_DUP_FILTER_SIZE is at most 255.
    for (uint8_t n = 0; n < BLE_DUP_FILTER_SIZE; ++n) {
        const ble_addr_t a = addr(n);
        ble_dup_filter_remember(&filter, &a, n);
    }
    const ble_addr_t first = addr(0);
    ble_dup_filter_remember(&filter, &first, 0); // now the most recent
    // Address 100 must not be among those already stored, or nothing would be pushed out. That
    // holds while the filter has at most 100 entries.
    const ble_addr_t extra = addr(100);
    ble_dup_filter_remember(&filter, &extra, 100);
    EXPECT_TRUE(ble_dup_filter_seen(&filter, &first, 0));
    const ble_addr_t second = addr(1);
    EXPECT_FALSE(ble_dup_filter_seen(&filter, &second, 1)); // the oldest went
    EXPECT_TRUE(ble_dup_filter_seen(&filter, &extra, 100));
    // Starting from 2 checks that the extra address displaced one entry and no more.
    for (uint8_t n = 2; n < BLE_DUP_FILTER_SIZE; ++n) {
        const ble_addr_t a = addr(n);
        EXPECT_TRUE(ble_dup_filter_seen(&filter, &a, n)) << int(n);
    }
}

} // namespace
