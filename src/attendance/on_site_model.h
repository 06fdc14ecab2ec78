#pragma once
// The On Site window's table: who is on site now, read again whenever the log moves (a read
// at this station or any other on the same server).

#include <QAbstractTableModel>

#include "people/on_site.h"

namespace horalog {

class Tdsrc;

class OnSiteModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColName, ColCard, ColGroup, ColSince, ColDoor, ColumnCount };

    explicit OnSiteModel(Tdsrc& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Reads the list again when the log has a newer row than the last reading (always when
    // forced). Answers whether it was read; a database error leaves the list as it was.
    bool refresh(bool force = false);
    const OnSiteList& list() const { return list_; }
    // "3 persons on site: ADMIN 1, SALES 2"
    QString summary() const;
    // The last database error, empty after a good reading.
    const QString& error() const { return error_; }

private:
    Tdsrc& store_;
    OnSiteList list_;
    bool read_ = false;
    QString error_;
};

}  // namespace horalog
