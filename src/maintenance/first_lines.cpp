/*
 * Provides two insert-only hash tables with linear probing that map a key to the line it was first
 * added with. CardLines packs card and line into one 64-bit slot. TextLines appends each key's
 * bytes and line to 1 MiB blocks and keeps in each slot the entry's offset plus one, so 0 can mark
 * a free slot. Both tables start at 1024 slots, double and rehash before passing 70% load, and
 * never remove an entry.
 */
#include "maintenance/first_lines.h"

#include <QHash>
#include <cstring>

namespace horalog {

namespace {

// This is a power of two, and doubling keeps it one, so "& (size - 1)" can stand in for a modulo.
constexpr std::size_t kFirstSlots = 1024;

// Linear probing stays quick below this load.
bool Full(std::size_t used, std::size_t capacity) {
    // For example, with 1024 slots, used 715 gives 7160 ≤ 7168 and does not grow, while used 716
    // gives 7170 > 7168 and grows. With no slots yet, the first add always grows.
    return (used + 1) * 10 > capacity * 7;
}

QByteArray KeyBytes(const QString& key) {
    // Keys are cut to 255 bytes so their length fits the one length byte of an entry; keys that
    // share their first 255 bytes count as the same key.
    return key.toUtf8().left(255);
}

}  // namespace

std::size_t CardLines::slotOf(int card) const {
    // The card's 32 bits are multiplied by a fixed constant, the high half is folded into the low
    // half, and the result is masked to the table size.
    std::uint64_t h = std::uint64_t(std::uint32_t(card)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return std::size_t(h) & (slots_.size() - 1);
}

int CardLines::lineOf(int card) const {
    if (slots_.empty()) return 0;
    // The loop always ends, because the load stays below 70%, which guarantees a free slot. Since
    // slots are never emptied, a free slot also means the card is absent.
    for (std::size_t i = slotOf(card);; i = (i + 1) & (slots_.size() - 1)) {
        const std::uint64_t s = slots_[i];
        if (s == 0) return 0;
        // The high half holds the card and the low half holds the line; card > 0 keeps a used slot
        // from ever reading as 0.
        if (std::uint32_t(s >> 32) == std::uint32_t(card)) return int(std::uint32_t(s));
    }
}

void CardLines::add(int card, int line) {
    if (Full(used_, slots_.size())) grow();
    std::size_t i = slotOf(card);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = std::uint64_t(std::uint32_t(card)) << 32 | std::uint32_t(line);
    ++used_;
}

void CardLines::grow() {
    // The doubled table is swapped in and the old entries are added again; these adds cannot grow
    // it, since at most 35% of it is filled.
    std::vector<std::uint64_t> old(std::max(kFirstSlots, slots_.size() * 2), 0);
    old.swap(slots_);
    used_ = 0;
    for (const std::uint64_t s : old)
        if (s != 0) add(int(s >> 32), int(std::uint32_t(s)));
}

QByteArrayView TextLines::keyAt(std::uint32_t offset) const {
    const char* p = blocks_[offset / kBlock].constData() + offset % kBlock;
    // The entry's layout is one length byte, then the 4-byte line, then the key, so the key starts
    // at byte 5.
    return QByteArrayView(p + 5, qsizetype(uchar(p[0])));
}

int TextLines::lineAt(std::uint32_t offset) const {
    std::int32_t line = 0;
    // memcpy reads the line, which may sit at any byte position, without an unaligned load.
    std::memcpy(&line, blocks_[offset / kBlock].constData() + offset % kBlock + 1, sizeof line);
    return line;
}

std::size_t TextLines::find(QByteArrayView key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = qHash(key) & mask;; i = (i + 1) & mask)
        if (slots_[i] == 0 || keyAt(slots_[i] - 1) == key) return i;
}

int TextLines::lineOf(const QString& key) const {
    if (slots_.empty()) return 0;
    // The key is cut just as add cut it, so long keys still match.
    const std::uint32_t s = slots_[find(KeyBytes(key))];
    return s == 0 ? 0 : lineAt(s - 1);
}

void TextLines::add(const QString& key, int line) {
    if (Full(used_, slots_.size())) grow();
    const QByteArray bytes = KeyBytes(key);
    const qsizetype need = 5 + bytes.size();
    // A new 1 MiB block is started when the entry would not fit in the current one, so no entry
    // spans two blocks. Reserving up front keeps appends from reallocating the block.
    if (blocks_.empty() || blocks_.back().size() + need > qsizetype(kBlock)) {
        blocks_.emplace_back();
        blocks_.back().reserve(kBlock);
    }
    QByteArray& block = blocks_.back();
    const auto offset = std::uint32_t((blocks_.size() - 1) * kBlock + std::size_t(block.size()));
    const std::int32_t l = line;
    block.append(char(bytes.size()));
    block.append(reinterpret_cast<const char*>(&l), sizeof l);
    block.append(bytes);
    // Because the key is not stored yet, find yields a free slot. Adding 1 means the very first
    // entry, at offset 0, is stored as 1.
    slots_[find(bytes)] = offset + 1;
    ++used_;
}

void TextLines::grow() {
    // Only the slot table is rebuilt, rehashing keys read back from the blocks; the blocks and
    // used_ stay as they are.
    std::vector<std::uint32_t> old(std::max(kFirstSlots, slots_.size() * 2), 0);
    old.swap(slots_);
    for (const std::uint32_t s : old)
        if (s != 0) slots_[find(keyAt(s - 1))] = s;
}

}  // namespace horalog
