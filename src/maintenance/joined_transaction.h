#pragma once
// A connection whose transactions join the one already open on another: each becomes a
// savepoint of it. A store that commits one change at a time (AbsenceStore::add) can then
// write row after row of a file, with its own checks, into one transaction that the import
// commits or rolls back whole, without the file's rows being gathered first.

#include "storage/database.h"

namespace horalog {

class JoinedTransaction : public Connection {
public:
    // outer is in a transaction for as long as this connection is used.
    explicit JoinedTransaction(Connection& outer);

    Statement prepare(const QString& sql) override { return outer_.prepare(sql); }
    void execute(const QString& sql) override { outer_.execute(sql); }
    qint64 lastInsertId() const override { return outer_.lastInsertId(); }
    int changes() const override { return outer_.changes(); }
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return outer_.inTransaction(); }
    QString path() const override { return outer_.path(); }
    bool hasTable(const QString& name) override { return outer_.hasTable(name); }
    void checkpoint() override { outer_.checkpoint(); }
    void flush() override { outer_.flush(); }
    void backupTo(const QString& target) override { outer_.backupTo(target); }
    void setDurable(bool on) override { outer_.setDurable(on); }
    void setLockWait(int ms) override { outer_.setLockWait(ms); }
    std::optional<QStringList> quickCheck(int maxLines,
                                          const std::function<bool()>& keepGoing) override {
        return outer_.quickCheck(maxLines, keepGoing);
    }

private:
    Connection& outer_;
    int depth_ = 0;
};

}  // namespace horalog
