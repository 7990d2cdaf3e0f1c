// The store as a log of records over flash pages (format: doc/kvstore.md).
// Every change appends a record; the newest record of a key is its state.
// Pages are ordered by the sequence number in their header. When the page
// being written is full, the next free page is opened, and when only one
// page is free the oldest page's live records are copied into it and the
// oldest page is erased. A page is never trusted blank: it is erased and
// checked before use, because a cut erase leaves arbitrary content.
//
// What a power cut can leave, and how mount answers it:
// - a record cut while written: its CRC fails; it is skipped, and its page
//   takes no more records (its length may be torn, so nothing after it is
//   trusted);
// - a page cut while opened: its header's CRC fails, so it is free;
// - a collection cut while copying (its target's done mark unset and its
//   source still there): the target holds only copies; it is erased;
// - a collection cut after copying (done mark set, source there): the
//   source is erased, as the collection would have done. A done mark that
//   reads unset once the source is gone was cut while written, after the
//   copy had finished: it is written again.
#include "kvstore.h"

#include <errno.h>
#include <string.h>

#include "crc32.h"
#include "periph/flash.h"

namespace {

constexpr uint32_t kPage = FLASH_PAGE_SIZE;
constexpr uint32_t kMagic = 0xA7C3E15Bu;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kErased = 0xFFFFFFFFu;
constexpr uint32_t kNoSource = kErased; // gc_source of a page opened for new records
constexpr uint32_t kDone = 0;

struct PageHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t seq;
    uint32_t gc_source; // the seq of the page a collection copies from, or kNoSource
    uint32_t crc;       // of the four words above
    uint32_t gc_done;   // kDone once a collection's copy is complete
    uint32_t reserved[2];
};
constexpr uint32_t kHeaderSize = sizeof(PageHeader);
constexpr uint32_t kHeaderCrcBytes = offsetof(PageHeader, crc);
static_assert(kHeaderSize == 32 && offsetof(PageHeader, gc_done) == 20);

// A record: a tag word (kind << 24 | key length << 16 | value length), the
// CRC of the tag, key and value, then key and value bytes, padded with ones
// to a whole word.
constexpr uint32_t kRecordHeader = 8;
constexpr uint8_t kValue = 0xA5, kDeleted = 0x5A;

constexpr uint32_t record_size(uint32_t key_len, uint32_t value_len)
{
    return kRecordHeader + ((key_len + value_len + 3) & ~3u);
}
constexpr uint32_t kRecordMax = record_size(KVSTORE_KEY_MAX, KVSTORE_VALUE_MAX);
constexpr uint32_t kDeleteMax = record_size(KVSTORE_KEY_MAX, 0);
static_assert(kHeaderSize + kRecordMax <= kPage);

uint32_t load_word(const uint8_t *p)
{
    uint32_t word;
    memcpy(&word, p, sizeof(word));
    return word;
}

struct Record {
    unsigned page;
    uint32_t offset;
    uint8_t kind;
    uint8_t key_len;
    uint16_t value_len;
    const uint8_t *start;

    const uint8_t *key() const
    {
        return start + kRecordHeader;
    }
    const uint8_t *value() const
    {
        return key() + key_len;
    }
    uint32_t size() const
    {
        return record_size(key_len, value_len);
    }
    bool has_key(const char *k, size_t len) const
    {
        return key_len == len && memcmp(key(), k, len) == 0;
    }
    bool same(const Record &other) const
    {
        return page == other.page && offset == other.offset;
    }
};

const uint8_t *page_at(const kvstore_t *s, unsigned page)
{
    return reinterpret_cast<const uint8_t *>(s->base + uintptr_t(page) * kPage);
}

// Whether the page holds a header with a good CRC; fills `header` then.
bool read_header(const kvstore_t *s, unsigned page, PageHeader &header)
{
    memcpy(&header, page_at(s, page), sizeof(header));
    return header.magic == kMagic && header.crc == crc32_update(0, &header, kHeaderCrcBytes);
}

// A page of the store is one with a good header of this format version.
bool in_use(const kvstore_t *s, unsigned page, PageHeader &header)
{
    return read_header(s, page, header) && header.version == kVersion;
}

// The page in use whose seq is the smallest above `seq` (or the largest
// below it, with `older`); s->pages when there is none.
unsigned next_page(const kvstore_t *s, uint32_t seq, bool older)
{
    unsigned found = s->pages;
    uint32_t best = 0;
    for (unsigned p = 0; p < s->pages; ++p) {
        PageHeader h;
        if (!in_use(s, p, h) || (older ? h.seq >= seq : h.seq <= seq)) {
            continue;
        }
        if (found == s->pages || (older ? h.seq > best : h.seq < best)) {
            found = p;
            best = h.seq;
        }
    }
    return found;
}

uint32_t seq_of(const kvstore_t *s, unsigned page)
{
    PageHeader h;
    read_header(s, page, h);
    return h.seq;
}

// Calls each(record) for the page's intact records in order, while it
// returns true; only for those `wants` (a cheap test before the CRC's: a
// lookup checks the CRC of its key's records alone). Returns where the next
// record may go: past the last one when the rest of the page is blank, else
// kPage (nothing more is added to a page with a cut or corrupt record, whose
// length cannot be trusted). Counts corrupt records in *corrupt when it is
// given, which only a walk that wants every record sees all of.
template <typename Each, typename Wants>
uint32_t walk_page(const kvstore_t *s, unsigned page, unsigned *corrupt, Each each, Wants wants)
{
    const uint8_t *base = page_at(s, page);
    uint32_t offset = kHeaderSize;
    bool sound = true;
    auto found_corrupt = [&] {
        sound = false;
        if (corrupt != nullptr) {
            ++*corrupt;
        }
    };
    while (offset + kRecordHeader <= kPage) {
        const uint32_t tag = load_word(base + offset);
        if (tag == kErased) {
            break;
        }
        const Record r{page,          offset,       uint8_t(tag >> 24), uint8_t(tag >> 16),
                       uint16_t(tag), base + offset};
        const bool plausible = (r.kind == kValue || (r.kind == kDeleted && r.value_len == 0)) &&
                               r.key_len >= 1 && r.key_len <= KVSTORE_KEY_MAX &&
                               r.value_len <= KVSTORE_VALUE_MAX && offset + r.size() <= kPage;
        if (!plausible) {
            found_corrupt();
            return kPage;
        }
        if (!wants(r)) {
            offset += r.size();
            continue;
        }
        const uint32_t crc =
            crc32_update(crc32_update(0, &tag, sizeof(tag)), r.key(), r.key_len + r.value_len);
        if (crc != load_word(base + offset + 4)) {
            found_corrupt();
        }
        else if (!each(r)) {
            return kPage;
        }
        offset += r.size();
    }
    for (uint32_t rest = offset; rest < kPage; rest += 4) {
        if (load_word(base + rest) != kErased) {
            found_corrupt();
            break;
        }
    }
    return sound ? offset : kPage;
}

template <typename Each>
uint32_t walk_page(const kvstore_t *s, unsigned page, unsigned *corrupt, Each each)
{
    return walk_page(s, page, corrupt, each, [](const Record &) { return true; });
}

// The newest intact record of the key, leaving out page `skip`.
bool find_latest(const kvstore_t *s, const char *key, size_t key_len, unsigned skip, Record &latest)
{
    bool found = false;
    for (unsigned p = next_page(s, kErased, true); p < s->pages && !found;
         p = next_page(s, seq_of(s, p), true)) {
        if (p == skip) {
            continue;
        }
        walk_page(
            s, p, nullptr,
            [&](const Record &r) {
                latest = r;
                found = true;
                return true;
            },
            [&](const Record &r) { return r.has_key(key, key_len); });
    }
    return found;
}

// A record that is a key's value now (not deleted, not replaced).
bool is_live(const kvstore_t *s, const Record &r, unsigned skip)
{
    Record latest;
    return r.kind == kValue &&
           find_latest(s, reinterpret_cast<const char *>(r.key()), r.key_len, skip, latest) &&
           latest.same(r);
}

template <typename Each> void walk_live(const kvstore_t *s, unsigned skip, Each each)
{
    bool more = true;
    for (unsigned p = next_page(s, 0, false); p < s->pages && more;
         p = next_page(s, seq_of(s, p), false)) {
        if (p == skip) {
            continue;
        }
        walk_page(s, p, nullptr, [&](const Record &r) {
            if (is_live(s, r, skip)) {
                more = each(r);
            }
            return more;
        });
    }
}

unsigned free_pages(const kvstore_t *s, unsigned *first_after_active)
{
    unsigned count = 0;
    *first_after_active = s->pages;
    for (unsigned i = 1; i <= s->pages; ++i) {
        const unsigned p = (s->active + i) % s->pages;
        PageHeader h;
        if (!in_use(s, p, h)) {
            if (count++ == 0) {
                *first_after_active = p;
            }
        }
    }
    return count;
}

int erase(const kvstore_t *s, unsigned page)
{
    const uint8_t *base = page_at(s, page);
    int rc = flash_erase_page(uintptr_t(base));
    for (uint32_t offset = 0; rc == 0 && offset < kPage; offset += 4) {
        if (load_word(base + offset) != kErased) {
            rc = -EIO;
        }
    }
    return rc;
}

int write_flash(const kvstore_t *s, unsigned page, uint32_t offset, const void *data, size_t len)
{
    return flash_write(uintptr_t(page_at(s, page)) + offset, data, len) == 0 ? 0 : -EIO;
}

// Erases `page` and makes it the one records are added to.
int open_page(kvstore_t *s, unsigned page, uint32_t gc_source)
{
    int rc = erase(s, page);
    if (rc != 0) {
        return rc;
    }
    PageHeader h{kMagic, kVersion, s->next_seq, gc_source, 0, kErased, {kErased, kErased}};
    h.crc = crc32_update(0, &h, kHeaderCrcBytes);
    rc = write_flash(s, page, 0, &h, offsetof(PageHeader, gc_done));
    if (rc == 0) {
        ++s->next_seq;
        s->active = page;
        s->write_offset = kHeaderSize;
    }
    return rc;
}

int mark_done(const kvstore_t *s, unsigned page)
{
    return write_flash(s, page, offsetof(PageHeader, gc_done), &kDone, sizeof(kDone));
}

// Copies the oldest page's live records into the free page `target`, then
// erases the oldest page.
int collect(kvstore_t *s, unsigned target)
{
    const unsigned oldest = next_page(s, 0, false);
    int rc = open_page(s, target, seq_of(s, oldest));
    walk_page(s, oldest, nullptr, [&](const Record &r) {
        if (rc == 0 && is_live(s, r, target)) {
            rc = write_flash(s, target, s->write_offset, r.start, r.size());
            s->write_offset += r.size();
        }
        return rc == 0;
    });
    if (rc == 0) {
        rc = mark_done(s, target);
    }
    return rc == 0 ? erase(s, oldest) : rc;
}

uint32_t live_bytes(const kvstore_t *s)
{
    uint32_t total = 0;
    walk_live(s, s->pages, [&](const Record &r) {
        total += r.size();
        return true;
    });
    return total;
}

// The live bytes up to which a record of `size` bytes always finds room: a
// collection of each page in turn leaves one page with room for it, unless
// every page's live records leave less than `size` bytes free.
uint32_t room_for(const kvstore_t *s, uint32_t size)
{
    return (s->pages - 1) * (kPage - kHeaderSize - size);
}

// Makes room for `size` bytes in the page written to.
int make_room(kvstore_t *s, uint32_t size)
{
    for (unsigned attempt = 0; attempt <= s->pages; ++attempt) {
        if (s->active < s->pages && s->write_offset + size <= kPage) {
            return 0;
        }
        unsigned page;
        const unsigned free = free_pages(s, &page);
        if (free == 0) {
            return -EIO;
        }
        const int rc = free >= 2 ? open_page(s, page, kNoSource) : collect(s, page);
        if (rc != 0) {
            return rc;
        }
    }
    return -ENOSPC;
}

// Holds a lock for its scope (a power cut on the host's stand-in flash
// leaves through an exception).
class Locked {
  public:
    explicit Locked(mutex_t *lock) : lock_(lock)
    {
        mutex_lock(lock_);
    }
    ~Locked()
    {
        mutex_unlock(lock_);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

  private:
    mutex_t *lock_;
};

// The record being appended: too large for a frame the stack guard
// catches, and shared by every store, so it has a lock of its own.
uint32_t pending_record[kRecordMax / 4];
mutex_t pending_record_lock = MUTEX_INIT;

int append(kvstore_t *s, uint8_t kind, const char *key, size_t key_len, const void *value,
           size_t len)
{
    Locked locked(&pending_record_lock);
    const uint32_t size = record_size(key_len, len);
    auto *bytes = reinterpret_cast<uint8_t *>(pending_record);
    memset(bytes, 0xFF, size);
    pending_record[0] = uint32_t(kind) << 24 | uint32_t(key_len) << 16 | uint32_t(len);
    memcpy(bytes + kRecordHeader, key, key_len);
    if (len != 0) { /* a deletion carries no value, and may pass none */
        memcpy(bytes + kRecordHeader + key_len, value, len);
    }
    pending_record[1] =
        crc32_update(crc32_update(0, &pending_record[0], 4), bytes + kRecordHeader, key_len + len);
    int rc = make_room(s, size);
    if (rc == 0) {
        rc = write_flash(s, s->active, s->write_offset, pending_record, size);
        s->write_offset += size;
    }
    return rc;
}

// The key's length, or 0 when it is empty or too long.
size_t key_length(const char *key)
{
    size_t len = 0;
    while (key != nullptr && len <= KVSTORE_KEY_MAX && key[len] != '\0') {
        ++len;
    }
    return len <= KVSTORE_KEY_MAX ? len : 0;
}

// The key's value record, when it has a value.
bool find_value(const kvstore_t *s, const char *key, size_t key_len, Record &r)
{
    return find_latest(s, key, key_len, s->pages, r) && r.kind == kValue;
}

// Finishes or undoes an interrupted collection (see the top of the file).
int repair_collections(kvstore_t *s)
{
    for (unsigned p = 0; p < s->pages; ++p) {
        PageHeader target;
        if (!in_use(s, p, target) || target.gc_source == kNoSource) {
            continue;
        }
        unsigned source = s->pages;
        for (unsigned q = 0; q < s->pages; ++q) {
            PageHeader h;
            if (q != p && in_use(s, q, h) && h.seq == target.gc_source) {
                source = q;
            }
        }
        const bool done = target.gc_done == kDone;
        int rc = 0;
        if (source < s->pages) {
            rc = erase(s, done ? source : p);
        }
        else if (!done) {
            rc = mark_done(s, p);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

} // namespace

extern "C" int kvstore_mount(kvstore_t *store, uintptr_t base, unsigned pages)
{
    if (base % kPage != 0 || pages < KVSTORE_PAGES_MIN) {
        return -EINVAL;
    }
    *store = kvstore_t{base, pages, MUTEX_INIT, 1, pages, kPage, 0, 0};
    for (unsigned p = 0; p < pages; ++p) {
        PageHeader h;
        if (read_header(store, p, h) && h.version != kVersion) {
            return -EPROTO;
        }
    }
    int rc = repair_collections(store);
    if (rc != 0) {
        return rc;
    }
    unsigned unused;
    if (free_pages(store, &unused) == 0) {
        return -EIO; // cannot happen: every step keeps a page free but a collection, repaired above
    }
    const unsigned newest = next_page(store, kErased, true);
    if (newest < pages) {
        store->active = newest;
        store->next_seq = seq_of(store, newest) + 1;
    }
    for (unsigned p = 0; p < pages; ++p) {
        PageHeader h;
        if (in_use(store, p, h)) {
            const uint32_t end =
                walk_page(store, p, &store->corrupt, [](const Record &) { return true; });
            if (p == newest) {
                store->write_offset = end;
            }
        }
    }
    store->live = live_bytes(store);
    return int(store->corrupt);
}

extern "C" int kvstore_write(kvstore_t *store, const char *key, const void *value, size_t len)
{
    const size_t key_len = key_length(key);
    if (key_len == 0 || len > KVSTORE_VALUE_MAX || (value == nullptr && len != 0)) {
        return -EINVAL;
    }
    Locked locked(&store->lock);
    Record r;
    const bool had = find_value(store, key, key_len, r);
    if (had && r.value_len == len && memcmp(r.value(), value, len) == 0) {
        return 0; // unchanged: spare the flash
    }
    // The old value stays live until the new record is in; a deletion must
    // stay possible afterwards.
    const uint32_t size = record_size(key_len, len);
    const uint32_t live = store->live - (had ? r.size() : 0) + size;
    if (store->live > room_for(store, size) || live > room_for(store, kDeleteMax)) {
        return -ENOSPC;
    }
    const int rc = append(store, kValue, key, key_len, value, len);
    if (rc == 0) {
        store->live = live;
    }
    return rc;
}

extern "C" int kvstore_read(kvstore_t *store, const char *key, void *buf, size_t size)
{
    const size_t key_len = key_length(key);
    if (key_len == 0) {
        return -EINVAL;
    }
    Locked locked(&store->lock);
    Record r;
    if (!find_value(store, key, key_len, r)) {
        return -ENOENT;
    }
    memcpy(buf, r.value(), size < r.value_len ? size : r.value_len);
    return r.value_len;
}

extern "C" int kvstore_delete(kvstore_t *store, const char *key)
{
    const size_t key_len = key_length(key);
    if (key_len == 0) {
        return -EINVAL;
    }
    Locked locked(&store->lock);
    Record r;
    if (!find_value(store, key, key_len, r)) {
        return -ENOENT;
    }
    if (store->live > room_for(store, kDeleteMax)) {
        return -ENOSPC;
    }
    const int rc = append(store, kDeleted, key, key_len, nullptr, 0);
    if (rc == 0) {
        store->live -= r.size();
    }
    return rc;
}

extern "C" int kvstore_foreach(kvstore_t *store, kvstore_visit_t visit, void *arg)
{
    Locked locked(&store->lock);
    int result = 0;
    walk_live(store, store->pages, [&](const Record &r) {
        char key[KVSTORE_KEY_MAX + 1];
        memcpy(key, r.key(), r.key_len);
        key[r.key_len] = '\0';
        result = visit(key, r.value(), r.value_len, arg);
        return result == 0;
    });
    return result;
}
