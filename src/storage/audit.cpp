/*
 * Keeps the audit trail over a Connection. Rows are inserted with a process-wide clock, the
 * station name and the current operator. They are read back either as newest-first pages or as an
 * oldest-first stream, and both readers use the same WHERE builder. The operator name is a static
 * guarded by a mutex, shared by every AuditLog; the clock is a static that setClock replaces.
 * AttachedSystemDb attaches the system database under "sysdat" when its audit table is not already
 * visible. SetAuditAside copies the table into a side file, and CarryAuditInto merges it back
 * without duplicates and then deletes that file.
 */
#include "storage/audit.h"

#include <QFile>
#include <mutex>

#include "common/csv.h"
#include "storage/stations.h"
#include "storage/store.h"

namespace horalog {

namespace {
// One clock for every AuditLog in the process; setClock replaces it for every later write.
Clock& AuditClock() {
    static Clock clock = SystemClock();
    return clock;
}

std::mutex& OperatorMutex() {
    static std::mutex m;
    return m;
}
// Read and written only with OperatorMutex held, through operatorName and setOperatorName.
QString& CurrentOperator() {
    static QString name;
    return name;
}

// Shared by page and forEach so that FromRow finds every column it reads by name.
const char* const kAuditColumns = "ID, STAMP, STATION, OPERATOR, ACTION, SUBJECT, OLDTEXT, NEWTEXT";

AuditRecord FromRow(const Statement& q) {
    return {q.int64("ID"),    q.dateTime("STAMP"), q.text("STATION"), q.text("OPERATOR"),
            q.text("ACTION"), q.text("SUBJECT"),   q.text("OLDTEXT"), q.text("NEWTEXT")};
}

// The WHERE clause of a filter, its values bound from index 1 on.
struct Where {
    QString sql;
    QVariantList values;
};

// Each criterion that is set adds one part and appends its values in the order of its
// placeholders. With nothing set, sql is empty and the callers leave out WHERE.
Where FilterClause(const AuditFilter& f) {
    Where w;
    QStringList parts;
    if (f.from) {
        parts << "STAMP >= ?";
        w.values << DateTime::fromDate(*f.from).value;
    }
    if (f.to) {
        parts << "STAMP < ?";
        // The end day is inclusive: to = day D binds the start of day D+1 as an exclusive bound.
        w.values << DateTime::fromDate(f.to->addDays(1)).value;
    }
    if (const QString who = f.operatorName.trimmed(); !who.isEmpty()) {
        // The whole name is compared, lowered on both sides.
        parts << "lower(OPERATOR) = lower(?)";
        w.values << who;
    }
    const QString text = f.text.trimmed();
    if (!text.isEmpty()) {
        QString pattern = text;
        // The backslash is doubled first, so the backslashes added before % and _ are not doubled
        // again: 5%_a\b becomes 5\%\_a\\b, then is wrapped as %...%.
        pattern.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_");
        parts << "(SUBJECT LIKE ? ESCAPE '\\' OR ACTION LIKE ? ESCAPE '\\' OR OLDTEXT LIKE ? "
                 "ESCAPE '\\' OR NEWTEXT LIKE ? ESCAPE '\\' OR STATION LIKE ? ESCAPE '\\')";
        // One copy of the pattern for each of the five LIKE placeholders.
        for (int i = 0; i < 5; ++i) w.values << "%" + pattern + "%";
    }
    w.sql = parts.join(" AND ");
    return w;
}
}  // namespace

QString AuditLog::station() {
    return StationName();  // the same name the PC's log rows carry
}

void AuditLog::setClock(Clock clock) {
    AuditClock() = std::move(clock);
}

QString AuditLog::operatorName() {
    std::lock_guard lock(OperatorMutex());
    return CurrentOperator();
}

void AuditLog::setOperatorName(const QString& name) {
    std::lock_guard lock(OperatorMutex());
    CurrentOperator() = name;
}

void AuditLog::write(const QString& action, const QString& subject, const QString& oldText,
                     const QString& newText) {
    // Takes the current operator under the mutex and passes it on as the author.
    writeBy(operatorName(), action, subject, oldText, newText);
}

void AuditLog::writeBy(const QString& who, const QString& action, const QString& subject,
                       const QString& oldText, const QString& newText) {
    auto q = c_.prepare(QString("INSERT INTO %1.audit (STAMP, STATION, OPERATOR, ACTION, SUBJECT, "
                                "OLDTEXT, NEWTEXT) VALUES (?, ?, ?, ?, ?, ?, ?)")
                            .arg(schema_));
    // The bound values follow the order of the column list above.
    q.bindAll(WholeSeconds(AuditClock()()), station(), who, action, subject, oldText, newText);
    q.exec();
}

std::vector<QString> AuditLog::operatorNames() {
    auto q = c_.prepare(
        QString("SELECT DISTINCT OPERATOR FROM %1.audit WHERE OPERATOR <> '' ORDER BY OPERATOR")
            .arg(schema_));
    std::vector<QString> out;
    while (q.next()) out.push_back(q.text("OPERATOR"));
    return out;
}

// A keyset walk. The row after is older, or has the same stamp and a smaller ID, which matches
// ORDER BY STAMP DESC, ID DESC. Rows with equal stamps are therefore neither repeated nor skipped:
// after stamp S and ID 40 come S with ID 39 or less, then older stamps. The after values follow
// the filter's values and LIMIT is bound last, all through one counter.
std::vector<AuditRecord> AuditLog::page(const AuditFilter& filter,
                                        const std::optional<AuditRecord>& after, int limit) {
    Where w = FilterClause(filter);
    QString where = w.sql;
    if (after) {
        if (!where.isEmpty()) where += " AND ";
        where += "(STAMP < ? OR (STAMP = ? AND ID < ?))";
        w.values << after->stamp.value << after->stamp.value << after->id;
    }
    auto q = c_.prepare(
        QString("SELECT %1 FROM %2.audit %3 ORDER BY STAMP DESC, ID DESC LIMIT ?")
            .arg(kAuditColumns, schema_, where.isEmpty() ? QString() : "WHERE " + where));
    int i = 0;
    for (const QVariant& v : w.values) q.bind(++i, v);
    q.bind(++i, limit);
    std::vector<AuditRecord> out;
    while (q.next()) out.push_back(FromRow(q));
    return out;
}

// No LIMIT; a false answer from f stops the read at once.
void AuditLog::forEach(const AuditFilter& filter,
                       const std::function<bool(const AuditRecord&)>& f) {
    const Where w = FilterClause(filter);
    auto q = c_.prepare(
        QString("SELECT %1 FROM %2.audit %3 ORDER BY STAMP, ID")
            .arg(kAuditColumns, schema_, w.sql.isEmpty() ? QString() : "WHERE " + w.sql));
    int i = 0;
    for (const QVariant& v : w.values) q.bind(++i, v);
    while (q.next())
        if (!f(FromRow(q))) return;
}

// Counts every row of the table; no filter is applied.
qint64 AuditLog::count() {
    auto q = c_.prepare(QString("SELECT count(*) FROM %1.audit").arg(schema_));
    q.next();
    return q.value(0).toLongLong();
}

AttachedSystemDb::AttachedSystemDb(Connection& att, const QString& sysDbPath) : att_(att) {
    // The audit table is already visible, so nothing is attached, attached_ stays false and
    // schema() answers "main".
    if (att_.hasTable("audit")) return;
    auto q = att_.prepare(QString("ATTACH DATABASE ? AS %1 KEY ?").arg(kSchema));
    q.bindAll(sysDbPath, QString(kSysDbPassword));
    q.exec();
    // Set only after the ATTACH succeeded; a failing ATTACH throws out of the constructor.
    attached_ = true;
}

AttachedSystemDb::~AttachedSystemDb() {
    if (!attached_) return;
    try {
        att_.execute(QString("DETACH DATABASE %1").arg(kSchema));
    } catch (const DbError&) {
        // closing the connection detaches it as well
    }
}

void SetAuditAside(Connection& src, const QString& asidePath) {
    // Removes a file left by an earlier run, so that CREATE TABLE aside.audit does not meet an
    // existing table.
    QFile::remove(asidePath);
    // ATTACH opens with the flags of src, which does not create files: made here first.
    OpenDatabase(asidePath, kSysDbPassword, OpenMode::ReadWrite, true);
    auto a = src.prepare("ATTACH DATABASE ? AS aside KEY ?");
    a.bindAll(asidePath, QString(kSysDbPassword));
    a.exec();
    try {
        src.execute("CREATE TABLE aside.audit AS SELECT * FROM main.audit");
    } catch (const DbError&) {
        // On a failed copy the partial file is detached and removed before the error goes on.
        src.execute("DETACH DATABASE aside");
        QFile::remove(asidePath);
        throw;
    }
    src.execute("DETACH DATABASE aside");
}

// Rows are matched on every column but ID, since IDs in the new file are its own. Missing rows are
// added oldest first so that their new IDs follow time order. The insert runs in one transaction,
// all or nothing, and the side file is removed only after success.
void CarryAuditInto(Connection& src, const QString& asidePath) {
    if (!QFile::exists(asidePath)) return;
    auto a = src.prepare("ATTACH DATABASE ? AS aside KEY ?");
    a.bindAll(asidePath, QString(kSysDbPassword));
    a.exec();
    const QString missing =
        "FROM aside.audit o WHERE NOT EXISTS (SELECT 1 FROM main.audit n "
        "WHERE n.STAMP = o.STAMP AND n.ACTION = o.ACTION AND n.SUBJECT = o.SUBJECT "
        "AND n.STATION = o.STATION AND n.OPERATOR = o.OPERATOR AND n.OLDTEXT = o.OLDTEXT "
        "AND n.NEWTEXT = o.NEWTEXT)";
    try {
        // Written only when rows are missing: a file that has them all stays as it is.
        bool any = false;
        {
            // The probe statement ends at the closing brace, before the transaction and the
            // DETACH.
            auto q = src.prepare("SELECT 1 " + missing + " LIMIT 1");
            any = q.next();
        }
        if (any) {
            Transaction t(src);
            src.execute(
                "INSERT INTO main.audit (STAMP, STATION, OPERATOR, ACTION, SUBJECT, OLDTEXT, "
                "NEWTEXT) SELECT o.STAMP, o.STATION, o.OPERATOR, o.ACTION, o.SUBJECT, o.OLDTEXT, "
                "o.NEWTEXT " +
                missing + " ORDER BY o.STAMP, o.ID");
            t.commit();
        }
    } catch (const DbError&) {
        src.execute("DETACH DATABASE aside");
        throw;  // the file stays for another try
    }
    src.execute("DETACH DATABASE aside");
    QFile::remove(asidePath);
}

QString AuditTimeText(DateTime t) {
    return t.toQDateTime().toString("yyyy-MM-dd HH:mm:ss");
}

QString AuditCsvHeader() {
    return "TIME,STATION,OPERATOR,ACTION,SUBJECT,BEFORE,AFTER";
}

QString AuditCsvLine(const AuditRecord& r) {
    // The fields follow the order of AuditCsvHeader's columns.
    return CsvLine({AuditTimeText(r.stamp), r.station, r.operatorName, r.action, r.subject,
                    r.oldText, r.newText});
}

}  // namespace horalog
