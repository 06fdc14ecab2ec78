/*
 * Presents the on-site list as a five-column Qt table model, holding the last OnSiteList read
 * through the store. refresh reads again only when the newest read id in the attendance data
 * differs from the one the list was built from, or when forced, and swaps the list in between
 * beginResetModel and endResetModel so attached views reload. Cells come straight from the list.
 * Qt::UserRole on any column gives the card number, which the On Site window uses to find the same
 * person after a reset.
 */
#include "attendance/on_site_model.h"

#include "common/format.h"
#include "storage/store.h"

namespace horalog {

OnSiteModel::OnSiteModel(Tdsrc& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

int OnSiteModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(list_.people.size());
}

int OnSiteModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OnSiteModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* titles[] = {"Name", "Card", "Group", "Since", "Door"};
    return section >= 0 && section < ColumnCount ? QString(titles[section]) : QVariant();
}

QVariant OnSiteModel::data(const QModelIndex& index, int role) const {
    // A row past the end of the list yields an empty variant.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const OnSitePerson& p = list_.people[size_t(index.row())];
    if (role == Qt::UserRole) return p.card;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case ColName:
            return p.name;
        case ColCard:
            return p.card;
        case ColGroup:
            return p.group;
        case ColSince:
            return FormatDateTime("mmm d, yyyy  HH:mm:ss", p.since);
        case ColDoor:
            return p.door;
    }
    return {};
}

bool OnSiteModel::refresh(bool force) {
    if (!store_.isOpen()) return false;
    try {
        // read_ is false until a first good reading, so the first call reads even when the ids
        // would match.
        if (!force && read_ && NewestReadId(store_.att()) == list_.newestRead) return false;
        // The list is read into a local first, so a DbError thrown here leaves list_ and the views
        // untouched.
        OnSiteList fresh = ReadOnSite(store_.att(), store_.src(), ReaderDescriptions(store_.src()));
        beginResetModel();
        list_ = std::move(fresh);
        endResetModel();
        read_ = true;
        error_.clear();
        return true;
    } catch (const DbError& e) {
        error_ = e.text();
        return false;
    }
}

QString OnSiteModel::summary() const {
    QString text = OnSiteCountText(int(list_.people.size()));
    QStringList groups;
    // One "title count" entry is made per group, in list order.
    for (const OnSiteGroup& g : list_.groups)
        groups << OnSiteGroupTitle(g.name) + " " + QString::number(g.count);
    if (!groups.isEmpty()) text += ": " + groups.join(", ");
    return text;
}

}  // namespace horalog
