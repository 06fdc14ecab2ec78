/*
 * Imports card holders from a table file or a list of records, and exports them. ImportHolderRows
 * takes a RowWalk that feeds each record to a sink, and it walks the rows twice. The first walk
 * reads the header with ReadHeader and checks every row: the card, names repeated in the file
 * through CardLines and TextLines, names already held by another card in the StaffTable, the
 * group, the COM rights and the profile. Only with no problems does the second walk, inside one
 * transaction, update holders found by card or append new ones, creating groups when allowed and
 * writing an audit entry for each change. A fingerprint comparison refuses a file that changed
 * between the walks. ImportHolders and ImportHolderRecords differ only in the RowWalk they pass.
 */
#include "maintenance/holder_import.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <functional>
#include <optional>
#include <utility>

#include "maintenance/first_lines.h"
#include "maintenance/table_file.h"
#include "people/door_rights.h"
#include "people/holders.h"
#include "people/time_profiles.h"
#include "storage/audit.h"
#include "storage/lookups.h"
#include "storage/staff_table.h"

namespace horalog {

namespace {

// Group names longer than this are refused in the check and treated as a change in the write.
constexpr int kGroupNameMaxLength = 20;

// Where each known column is in the file; -1 when absent.
struct Columns {
    int card = -1, name = -1, group = -1, memo = -1, profile = -1;
    // com[p - 1] holds the column of COMp.
    std::array<int, 8> com{-1, -1, -1, -1, -1, -1, -1, -1};
    bool bad = false;  // the header has problems
    // Rights are read only when at least one COM column exists; otherwise an existing holder's
    // rights are kept.
    bool anyCom() const {
        for (int c : com)
            if (c >= 0) return true;
        return false;
    }
};

// An empty cell counts as false, so an empty COM cell clears that right. Any other text gives
// nullopt and becomes a row problem.
std::optional<bool> RightValue(const QString& text) {
    const QString v = text.trimmed().toLower();
    if (v.isEmpty() || v == "0" || v == "no" || v == "false" || v == "n") return false;
    if (v == "1" || v == "yes" || v == "true" || v == "y" || v == "x") return true;
    return std::nullopt;
}

QString Field(const CsvRecord& r, int column) {
    // The field is not trimmed here; callers trim every field except MEMO, which is kept as
    // written.
    return column >= 0 && column < r.fields.size() ? r.fields[column] : QString();
}

// A row's fields as the import reads them, before any lookup in the store.
struct RowValues {
    int line = 0;
    QString cardText;
    bool cardNumber = false;  // cardText is a whole number
    qint64 card = 0;
    QString name;
    QString group;  // upper case; empty: the default group for a new holder, kept otherwise
    std::optional<QString> memo;
    std::optional<DoorRights> rights;
    QStringList badRights;  // why COM cells are neither 1 nor 0
    QString profile;        // a time profile's name; empty: kept
};

RowValues ValuesOf(const CsvRecord& r, const Columns& cols) {
    RowValues v;
    v.line = r.line;
    v.cardText = Field(r, cols.card).trimmed();
    // The card is read as 64 bits, so a number too large for int fails IsHolderCard instead of
    // wrapping. cardNumber is false for non-numeric text.
    v.card = v.cardText.toLongLong(&v.cardNumber);
    v.name = Field(r, cols.name).trimmed();
    v.group = Field(r, cols.group).trimmed().toUpper();
    // The memo is set only when the column exists; an empty cell then clears the memo of an
    // existing holder.
    if (cols.memo >= 0) v.memo = Field(r, cols.memo);
    if (cols.anyCom()) {
        // Rights start all false, so when only some COM columns exist, the missing ones become
        // false rather than keeping their stored value.
        DoorRights rights{};
        for (int p = 1; p <= 8; ++p) {
            const int c = cols.com[std::size_t(p - 1)];
            if (c < 0) continue;
            if (const auto right = RightValue(Field(r, c)))
                rights[std::size_t(p - 1)] = *right;
            else
                v.badRights
                    << QString("COM%1 is \"%2\", not 1 or 0").arg(p).arg(Field(r, c).trimmed());
        }
        v.rights = rights;
    }
    if (cols.profile >= 0) v.profile = Field(r, cols.profile).trimmed();
    return v;
}

// What the checking reading found of the row without the store: the writing reading finds
// the same unless the file changed in between.
bool Writable(const RowValues& v) {
    // These are only the checks that need neither the store nor other rows. A row that fails them
    // in the second reading passed them in the first, which means the file changed.
    return v.cardNumber && IsHolderCard(v.card) && !v.name.isEmpty() &&
           v.name.size() <= kHolderNameMaxLength && v.group.size() <= kGroupNameMaxLength &&
           v.badRights.isEmpty();
}

Columns ReadHeader(const CsvRecord& header,
                   const std::function<void(int, const QString&)>& problem) {
    Columns cols;
    bool bad = false;
    auto refuse = [&](const QString& why) {
        problem(header.line, why);
        bad = true;
    };
    for (int i = 0; i < header.fields.size(); ++i) {
        const QString h = header.fields[i].trimmed().toUpper();
        int* slot = nullptr;
        // Headers are trimmed and matched in upper case, so "cardno" also finds the card column.
        if (h == "CARDNO")
            slot = &cols.card;
        else if (h == "NAME")
            slot = &cols.name;
        else if (h == "GROUP")
            slot = &cols.group;
        else if (h == "MEMO")
            slot = &cols.memo;
        else if (h == "PROFILE")
            slot = &cols.profile;
        else if (h.size() == 4 && h.startsWith("COM") && h[3] >= u'1' && h[3] <= u'8')
            slot = &cols.com[std::size_t(h[3].unicode() - u'1')];
        else if (h.isEmpty())
            continue;
        if (!slot) {
            refuse("unknown column " + header.fields[i].trimmed());
            continue;
        }
        // A repeated column is refused, yet the later position is still recorded; this is
        // harmless, because cols.bad stops all row checks.
        if (*slot >= 0) refuse("column " + h + " appears twice");
        *slot = i;
    }
    if (cols.card < 0) refuse("no CARDNO column");
    if (cols.name < 0) refuse("no NAME column");
    // A bad header stops row checks, but reading continues so that a read error can still take
    // precedence.
    cols.bad = bad;
    return cols;
}

// A lookup by name kept for the rows to come, within bounds whatever the file names.
int CachedId(QHash<QString, int>& cache, const QString& name,
             const std::function<int(const QString&)>& lookUp) {
    if (auto it = cache.constFind(name); it != cache.constEnd()) return *it;
    // The cache is emptied at 1000 names to bound its memory, whatever the file names; a name
    // dropped this way is simply looked up again.
    if (cache.size() >= 1000) cache.clear();
    const int id = lookUp(name);
    cache.insert(name, id);
    return id;
}

using RowWalk = std::function<bool(const std::function<void(CsvRecord&&)>&, QString&)>;

HolderImportResult ImportHolderRows(Connection& src, const RowWalk& walk,
                                    const HolderImportOptions& options, const QString& source) {
    HolderImportResult result;
    // At most kListedBadRows problems are stored; the rest are only counted in unlisted.
    auto problem = [&](int line, const QString& why) {
        if (int(result.problems.size()) < kListedBadRows)
            result.problems.push_back({line, why});
        else
            ++result.unlisted;
    };

    // First reading: every row is checked before anything is written.
    StaffTable staff(src);
    std::optional<Columns> cols;
    // Only rows that pass every check are recorded, so a repeat of a rejected row is reported for
    // its own faults, not as a repeat.
    CardLines lineOfCard;
    TextLines lineOfName;
    RecordsFingerprint checked;
    QString error;
    const bool read = walk(
        [&](CsvRecord&& r) {
            checked.add(r);
            if (!cols) {
                cols = ReadHeader(r, problem);
                return;
            }
            if (cols->bad) return;  // read on all the same: a fault of the file comes first
            const RowValues v = ValuesOf(r, *cols);
            const int card = int(v.card);
            QStringList why;
            // The duplicate-card lookup runs only for a valid card, since int(v.card) is
            // meaningful only then.
            if (!v.cardNumber || !IsHolderCard(v.card))
                why << QString("card number \"%1\" is not a whole number from %2 to %3")
                           .arg(v.cardText)
                           .arg(kMinHolderCard)
                           .arg(kMaxHolderCard);
            else if (const int first = lineOfCard.lineOf(card))
                why << QString("card %1 is also on line %2").arg(card).arg(first);
            // Names are compared within the file through HolderNameKey, not as written.
            if (v.name.isEmpty())
                why << "the name is empty";
            else if (v.name.size() > kHolderNameMaxLength)
                why << QString("the name is longer than %1 characters").arg(kHolderNameMaxLength);
            else if (const int first = lineOfName.lineOf(HolderNameKey(v.name)))
                why << QString("the name %1 is also on line %2").arg(v.name).arg(first);
            else if (v.cardNumber) {
                // The store is consulted only for a numeric card. A name held by the same card is
                // allowed, which lets a row update that holder.
                const auto other = staff.byName(v.name);
                if (other && other->cardno != card)
                    why << QString("the name %1 belongs to card %2").arg(v.name).arg(other->cardno);
            }
            if (v.group.size() > kGroupNameMaxLength)
                why << QString("the group name is longer than %1 characters")
                           .arg(kGroupNameMaxLength);
            else if (!v.group.isEmpty() && !options.createGroups && GroupIdOf(src, v.group) == 0)
                why << "there is no group " + v.group;
            why << v.badRights;
            // ProfileIdOf returns a negative id for an unknown profile name.
            if (!v.profile.isEmpty() && ProfileIdOf(src, v.profile) < 0)
                why << "there is no time profile " + v.profile;
            if (!why.isEmpty()) {
                // All reasons for one row are joined into a single problem line.
                problem(v.line, why.join("; "));
                return;
            }
            lineOfCard.add(card, v.line);
            lineOfName.add(HolderNameKey(v.name), v.line);
        },
        error);
    // When the file cannot be read, only the read error is reported; problems found so far are
    // dropped.
    if (!read) {
        result.problems.clear();
        result.unlisted = 0;
        result.error = error;
        return result;
    }
    if (!cols) problem(1, "the file has no header row");
    // Any problem, in the header or in any row, leaves the database untouched.
    if (!result.problems.empty()) return result;
    // Their work is done: the writing reading has the store's page cache to itself.
    lineOfCard = CardLines();
    lineOfName = TextLines();

    // Second reading: one transaction for the whole file.
    const auto refuse = [&](const QString& why) {
        // The counts are zeroed because the uncommitted transaction undoes everything they
        // counted, including any groups added.
        result.added = result.updated = result.groupsAdded = 0;
        result.error = why;
        return result;
    };
    try {
        // All groups, holders and audit entries go into this one transaction; a return or
        // exception before t.commit() leaves it uncommitted.
        Transaction t(src);
        AuditLog audit(src);
        // This is the rights a new holder gets when the file has no COM columns.
        const DoorRights newRights = NewHolderRights();
        QHash<QString, int> groupIds, profileIds;
        auto groupId = [&](const QString& name) {
            return CachedId(groupIds, name, [&](const QString& n) {
                int id = GroupIdOf(src, n);
                // A missing group is created only here; the first reading allowed that only with
                // createGroups. The cache makes sure each new name is inserted once.
                if (id == 0) {
                    auto q = src.prepare("INSERT INTO gid (DESCX) VALUES (?)");
                    q.bindAll(n);
                    q.exec();
                    // The new group's id is taken from the row just inserted.
                    id = int(src.lastInsertId());
                    ++result.groupsAdded;
                    audit.write(audit::kGroupAdded, n, QString(), "group added by an import");
                }
                return id;
            });
        };
        RecordsFingerprint written;
        bool header = true, changed = false;
        const bool again = walk(
            [&](CsvRecord&& r) {
                written.add(r);
                // The first record is the header and is skipped. After a change is detected, every
                // later row is skipped too.
                if (std::exchange(header, false) || changed) return;
                const RowValues row = ValuesOf(r, *cols);
                // An empty PROFILE gives 0 and means the profile is kept; profile ids are cached
                // like group ids.
                const int profile = row.profile.isEmpty()
                                        ? 0
                                        : CachedId(profileIds, row.profile, [&](const QString& n) {
                                              return ProfileIdOf(src, n);
                                          });
                // A row, or a profile, that passed the first reading but fails now means the file
                // changed.
                if (!Writable(row) || profile < 0) {
                    changed = true;
                    return;
                }
                const int card = int(row.card);
                auto before = staff.byCard(card);
                // For an existing holder, only what the row supplies is overwritten: an empty
                // group or profile is kept, and memo and rights change only when their columns
                // exist.
                if (before) {
                    HolderRecord after = *before;
                    after.name = row.name;
                    if (!row.group.isEmpty()) after.workgrp = groupId(row.group);
                    if (row.memo) after.memo = MemoFromText(*row.memo);
                    if (row.rights) after.com = *row.rights;
                    if (!row.profile.isEmpty()) after.accessgrp = profile;
                    // A row that changes nothing writes nothing, writes no audit entry and is not
                    // counted as updated.
                    if (after.name == before->name && after.workgrp == before->workgrp &&
                        after.memo == before->memo && after.com == before->com &&
                        after.accessgrp == before->accessgrp)
                        return;
                    // The row is updated by SEQ, the key read from the existing record.
                    auto u = src.prepare(
                        "UPDATE staffs SET NAME = ?, WORKGRP = ?, MEMO = ?, COM1 = ?, COM2 = ?, "
                        "COM3 = ?, COM4 = ?, COM5 = ?, COM6 = ?, COM7 = ?, COM8 = ?, "
                        "ACCESSGRP = ? WHERE SEQ = ?");
                    u.bindAll(after.name, after.workgrp, after.memo, after.com[0], after.com[1],
                              after.com[2], after.com[3], after.com[4], after.com[5], after.com[6],
                              after.com[7], after.accessgrp, after.seq);
                    u.exec();
                    audit.write(audit::kHolderChanged, HolderSubject(after),
                                HolderAuditText(src, *before), HolderAuditText(src, after));
                    ++result.updated;
                } else {
                    HolderRecord h;
                    h.cardno = card;
                    h.name = row.name;
                    // An empty group gives a new holder group id 1, the default group the
                    // RowValues comment speaks of.
                    h.workgrp = row.group.isEmpty() ? 1 : groupId(row.group);
                    h.memo = row.memo ? MemoFromText(*row.memo) : QString();
                    h.com = row.rights ? *row.rights : newRights;
                    // With no profile given, a new holder gets kAlwaysProfile.
                    h.accessgrp = row.profile.isEmpty() ? kAlwaysProfile : profile;
                    staff.append(h);
                    audit.write(audit::kHolderAdded, HolderSubject(h), QString(),
                                HolderAuditText(src, h));
                    ++result.added;
                }
            },
            error);
        if (!again) return refuse(error);
        // Even when every row went through, differing fingerprints mean the two readings did not
        // see the same records.
        if (changed || written != checked) return refuse("the file changed while it was read");
        // The summary is built from a temporary result marked ok, so it reads "Added n, updated
        // m". It is written before the commit, so it lands in the same transaction.
        audit.write(audit::kHoldersImported, source, QString(),
                    HolderImportSummary(HolderImportResult{
                        true, result.added, result.updated, result.groupsAdded, {}, {}, 0}));
        t.commit();
    } catch (const DbError& e) {
        // A database error at any step, including the commit, drops the whole import.
        return refuse(e.text());
    }
    result.ok = true;
    return result;
}

}  // namespace

QStringList HolderFileColumns() {
    // These 13 columns are CARDNO, NAME, GROUP, MEMO, COM1 to COM8 and PROFILE, so in the export
    // the card is index 0 and the rights are indexes 4 to 11.
    QStringList c{"CARDNO", "NAME", "GROUP", "MEMO"};
    for (int p = 1; p <= 8; ++p) c << QString("COM%1").arg(p);
    c << "PROFILE";
    return c;
}

HolderImportResult ImportHolderRecords(Connection& src, const std::vector<CsvRecord>& records,
                                       const HolderImportOptions& options, const QString& source) {
    return ImportHolderRows(
        src,
        [&](const std::function<void(CsvRecord &&)>& sink, QString&) {
            // Each record is copied because the sink takes an rvalue; the caller's list stays
            // unchanged. Reading cannot fail here, so error is never set.
            for (const CsvRecord& r : records) sink(CsvRecord(r));
            return true;
        },
        options, source);
}

HolderImportResult ImportHolders(Connection& src, const QString& path,
                                 const HolderImportOptions& options) {
    return ImportHolderRows(
        src,
        [&](const std::function<void(CsvRecord &&)>& sink, QString& error) {
            // Only the file name, not the full path, is recorded as the import's source in the
            // audit.
            return ReadTableFile(path, sink, error);
        },
        options, QFileInfo(path).fileName());
}

QString HolderImportSummary(const HolderImportResult& r) {
    // An error takes precedence; problems are listed only when there was none.
    if (!r.error.isEmpty()) return "The file was not imported: " + r.error;
    if (!r.ok) {
        QStringList lines{"The file was not imported."};
        for (const HolderImportProblem& p : r.problems)
            lines << QString("Line %1: %2").arg(p.line).arg(p.reason);
        if (r.unlisted > 0) lines << UnlistedBadRowsText(r.unlisted);
        return lines.join("\n");
    }
    QString s = QString("Added %1, updated %2").arg(r.added).arg(r.updated);
    // A new group has no hours: until they are set, its every day reads as an error.
    if (r.groupsAdded > 0)
        s += QString(
                 " (%1 new group(s) with no working hours yet: set them under Setup > Group "
                 "Definition)")
                 .arg(r.groupsAdded);
    return s;
}

namespace {

std::vector<QStringList> HolderRows(Connection& src) {
    std::vector<QStringList> rows;
    auto q = src.prepare(
        "SELECT staffs.CARDNO AS CARDNO, staffs.NAME AS NAME, gid.DESCX AS DESCX, MEMO, COM1, "
        "COM2, COM3, COM4, COM5, COM6, COM7, COM8, timeprofile.NAME AS PROFILE FROM staffs "
        "LEFT JOIN gid ON staffs.WORKGRP = gid.ID "
        "LEFT JOIN timeprofile ON staffs.ACCESSGRP = timeprofile.ID ORDER BY staffs.NAME");
    while (q.next()) {
        // The LEFT JOINs keep holders whose group or profile row is missing; a missing group is
        // written as an empty cell.
        QStringList r{QString::number(q.integer("CARDNO")), q.text("NAME"),
                      q.isNull("DESCX") ? QString() : q.text("DESCX"),
                      TextFromMemo(q.text("MEMO"))};
        // Rights are written as "1" or "0", which RightValue reads back.
        for (int p = 1; p <= 8; ++p) r << (q.boolean(QString("COM%1").arg(p)) ? "1" : "0");
        // A holder with no matching profile is written with kAlwaysProfileName, so the file names
        // that profile explicitly.
        r << (q.isNull("PROFILE") ? QString(kAlwaysProfileName) : q.text("PROFILE"));
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

// Rows are sorted by name; the function returns false with error set when either the query or the
// writing fails.
bool ExportHolders(Connection& src, const QString& path, QString& error) {
    std::vector<QStringList> rows;
    try {
        rows = HolderRows(src);
    } catch (const DbError& e) {
        error = e.text();
        return false;
    }
    // card and rights are numbers
    return WriteTableFile(path, "HOLDERS", HolderFileColumns(), rows,
                          [](int c) { return c == 0 || (c >= 4 && c < 12); }, error);
}

}  // namespace horalog
