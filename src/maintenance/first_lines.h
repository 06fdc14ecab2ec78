#pragma once
// The line of a file each card number or name was first seen on, for the duplicate checks of
// an import that reads its file row by row. Kept compact, with no object per row: a card costs
// about 12 bytes, a name its UTF-8 bytes and 9 more, so a file of a million rows costs tens of
// megabytes where hash maps of strings took hundreds.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

namespace horalog {

class CardLines {
public:
    // The line the card was added with; 0 when it was not.
    int lineOf(int card) const;
    // card > 0, not added yet; line > 0
    void add(int card, int line);

private:
    std::size_t slotOf(int card) const;
    void grow();

    std::vector<std::uint64_t> slots_;  // card << 32 | line; 0 free
    std::size_t used_ = 0;
};

class TextLines {
public:
    int lineOf(const QString& key) const;
    // key of at most 255 UTF-8 bytes, not added yet; line > 0
    void add(const QString& key, int line);

private:
    static constexpr std::uint32_t kBlock = 1 << 20;  // bytes; an entry never spans two
    // An entry: its length, its line (4 bytes), its bytes; at offset block * kBlock + position.
    QByteArrayView keyAt(std::uint32_t offset) const;
    int lineAt(std::uint32_t offset) const;
    std::size_t find(QByteArrayView key) const;  // its slot, or the free slot it would take
    void grow();

    std::vector<QByteArray> blocks_;
    std::vector<std::uint32_t> slots_;  // offset + 1; 0 free
    std::size_t used_ = 0;
};

}  // namespace horalog
