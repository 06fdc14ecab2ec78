/*
 * Manages the log and system databases for the program's run, either as two embedded files in the
 * data folder or as two connections to one database server. EnsureDataFolder builds each template
 * with CreateTemplate and copies it into a live file. Tdsrc::OpenStore then opens both
 * connections, checks the log for damage (at once or on a background thread), upgrades the schemas
 * and merges reads waiting in the journal. Damage found by either check goes through noteDamage to
 * the damage hooks. CloseStore runs the close hooks, stops the check and the flush timer and then
 * drops the connections; ReopenStore calls OpenStore again and then runs the reopen hooks.
 */
#include "storage/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>
#include <QtDebug>
#include <set>

#include "common/paths.h"
#include "common/ports.h"
#include "storage/audit.h"
#include "storage/database_choice.h"
#include "storage/local_copy.h"
#include "storage/postgres_driver.h"
#include "storage/schema_upgrade.h"
#include "storage/settings.h"
#include "storage/stations.h"

namespace horalog {

void CreateTemplate(const QString& path, const QString& which, const QString& password) {
    // The template is built under a ".part" name and renamed only after the commit, so path never
    // holds a half-made file; a part left by an earlier attempt is removed first.
    QString tmp = path + ".part";
    QFile::remove(tmp);
    {
        // The inner block ends this connection before the file is renamed.
        auto c = OpenDatabase(tmp, password, OpenMode::ReadWrite, true);
        // A template is one self-contained file: no write-ahead log beside it.
        c->execute("PRAGMA journal_mode=DELETE");
        Transaction t(*c);
        c->execute(SchemaSection(which));
        // The base section is created and then upgraded, so a new template carries the current
        // schema.
        UpgradeSchema(*c, which);
        t.commit();
    }
    // Any old file at path is removed first because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) throw DbError("cannot create " + path);
}

void EnsureDataFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        throw DbError("Cannot create directory: " + folder);
    struct File {
        const char* live;
        const char* blank;
        const char* which;
        const char* password;
    };
    const File files[] = {{kLogDbFile, kLogTemplateFile, "attend", kLogDbPassword},
                          {kSysDbFile, kSysTemplateFile, "sysdat", kSysDbPassword}};
    for (const File& f : files) {
        QString blank = dir.filePath(f.blank);
        QString live = dir.filePath(f.live);
        // Each file is made only when it is missing, so an existing live database is never
        // overwritten; a live file is copied from its template under a ".part" name and then
        // renamed.
        if (!QFileInfo::exists(blank)) CreateTemplate(blank, f.which, f.password);
        if (!QFileInfo::exists(live)) {
            QString tmp = live + ".part";
            QFile::remove(tmp);
            if (!QFile::copy(blank, tmp) || !QFile::rename(tmp, live))
                throw DbError("cannot create " + live);
        }
    }
    dir.mkpath("photos");
}

Tdsrc::Tdsrc(QString folder, std::optional<QString> databaseUrl)
    : folder_(std::move(folder)),
      chosenUrl_(std::move(databaseUrl)),
      journal_(QDir(folder_).filePath(kJournalFile)) {
    // Commits do not wait for the disk; once a second they are brought there.
    flushTimer_.setInterval(1000);
    // Only the connections that are open are flushed.
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] {
        try {
            if (att_) att_->flush();
            if (src_) src_->flush();
        } catch (const DbError&) {
            // the next second tries again
        }
    });
}
Tdsrc::~Tdsrc() {
    // Joins the background check, whose thread uses this object, before any member is destroyed.
    stopBackgroundCheck();
}

QString Tdsrc::logDbPath() const {
    return QDir(folder_).filePath(kLogDbFile);
}
QString Tdsrc::sysDbPath() const {
    return QDir(folder_).filePath(kSysDbFile);
}

void Tdsrc::OpenStore() {
    // Counted before anything can fail, so even a failed opening changes openings().
    ++openings_;
    // A URL given to the constructor wins over the chosen one; an empty one given there selects
    // the embedded files.
    const QString url = chosenUrl_.value_or(ChosenDatabaseUrl());
    if (!url.isEmpty()) {
        openServer(url);
        return;
    }
    // Clears what a previous opening on a server or with a damaged log left behind.
    serverUrl_.clear();
    logDamage_.clear();
    QString unreadable;
    try {
        att_ = OpenDatabase(logDbPath(), kLogDbPassword, OpenMode::ReadWrite);
        // The count forces a real read, so a file that cannot be read fails here rather than
        // later.
        att_->prepare("SELECT count(*) FROM recorder").exec();
        // No commit of a read waits for the log being copied into the file.
        att_->checkpointBeside();
        setDurableCommits(ReadSettingBool("DurableCommits", true));
    } catch (const DbError& e) {
        att_.reset();
        // A file too damaged to be read stays as it is for the repair; the doors go on.
        if (!IsDamageError(e.text())) throw StoreError(kCannotOpenLogDb);
        unreadable = e.text();
    }
    // checkLog may reopen the log read-only or leave att_ empty, and sets logDamage_ when damage
    // is found at once.
    if (att_) checkLog();
    // Only a log with no damage found is upgraded.
    if (att_ && logDamage_.isEmpty()) {
        try {
            UpgradeSchema(*att_, "attend");
        } catch (const DbError&) {
            att_.reset();
            throw StoreError(kCannotOpenLogDb);
        }
    }
    try {
        src_ = OpenDatabase(sysDbPath(), kSysDbPassword, OpenMode::ReadWrite);
        // Each table is probed, so a file missing any of them fails the opening.
        for (const char* table : {"apb", "emails", "staffs", "gid", "iotime"})
            src_->prepare(QString("SELECT 1 FROM %1 LIMIT 1").arg(table)).exec();
        UpgradeSchema(*src_, "sysdat");
        // A failure to carry the audit trail does not stop the opening.
        try {
            // A trail set aside by a restore or format that could not carry it finishes here.
            CarryAuditInto(*src_, sysDbPath() + ".audit");
        } catch (const DbError&) {
        }
    } catch (const DbError&) {
        // Both connections are dropped, so isOpen() is false after this failure.
        src_.reset();
        att_.reset();
        logDamage_.clear();
        throw StoreError(kCannotOpenSysDb);
    }
    // Noted only once the system database has opened, so the damage hooks do not run for an
    // opening that then fails.
    if (!unreadable.isEmpty()) noteDamage(DamageSummary({unreadable}));
    // Only an event loop runs the timer; without one (a command-line run) every commit is
    // left to the engine.
    if (QCoreApplication::instance() && QThread::currentThread() == qApp->thread())
        flushTimer_.start();
    // mergeJournal returns at once while logDamage_ is set.
    mergeJournal();
}

void Tdsrc::openServer(const QString& url) {
    // Kept without the password so that serverUrl() can show it.
    serverUrl_ = UrlWithoutPassword(url);
    logDamage_.clear();
    startedDown_ = false;
    try {
        att_ = OpenServerDatabase(url, OpenMode::ReadWrite);
        UpgradeServerSchema(*att_);
        setDurableCommits(ReadSettingBool("DurableCommits", true));
        src_ = OpenServerDatabase(url, OpenMode::ReadWrite);
        // Read once per open: the reader rows and log rows of this PC carry it.
        const QString station = StationName();
        att_->setStation(station);
        src_->setStation(station);
        EnsureStationReaders(*src_);
        NoteStationZone(*att_);
    } catch (const DbError& e) {
        src_.reset();
        att_.reset();
        const QString station = StationName();
        // The fallback is taken only when it has been allowed, the server cannot be reached, and
        // the local copy serves this station; otherwise the engine's text goes into the
        // StoreError.
        if (!startDuringOutage_ || ServerProblem(e.text()) != "Database server unreachable" ||
            !LocalCopy::Serves(QDir(folder_).filePath(kLocalCopyFile), station))
            throw StoreError(QString(kCannotOpenServerDb).arg(e.text()).toStdString());
        // Linked when the server answers again (ServerOutage).
        att_ = UnlinkedServerDatabase(url, OpenMode::ReadWrite);
        src_ = UnlinkedServerDatabase(url, OpenMode::ReadWrite);
        att_->setStation(station);
        src_->setStation(station);
        setDurableCommits(ReadSettingBool("DurableCommits", true));
        startedDown_ = true;
        qWarning().noquote() << QString(
                                    "database server unreachable at start (%1): starting from %2")
                                    .arg(e.text().simplified(), kLocalCopyFile);
        // Returns without merging the journal, because the connections are not linked to the
        // server.
        return;
    }
    // The server keeps its own pages sound and on disk: no file check, no flush timer.
    mergeJournal();
}

std::optional<QStringList> CheckLogFile(Connection& att, int timeLimitMs) {
    QElapsedTimer clock;
    clock.start();
    std::function<bool()> keepGoing;
    // With no limit keepGoing stays empty; the clock it captures by reference lives only for the
    // call to quickCheck.
    if (timeLimitMs > 0) keepGoing = [&] { return clock.elapsed() < timeLimitMs; };
    return att.quickCheck(kDamageLines, keepGoing);
}

bool IsDamageError(const QString& engineText) {
    return engineText.contains("malformed");
}

QString DamageSummary(const QStringList& findings) {
    QStringList lines;
    // The engine gives one finding per tree, its lines joined, under a heading per file.
    for (const QString& f : findings)
        for (const QString& line : f.split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("*** ")) lines << line.trimmed();
    if (lines.isEmpty()) return "no detail given";
    // For findings "Page 12 ...", "page 14 ..." and again "Page 12 ...", the set holds {12, 14}
    // and the result is "2 pages: 12, 14".
    static const QRegularExpression pageNumber(R"((?:^|\s)[Pp]age (\d+))");
    std::set<qint64> pages;
    for (const QString& line : lines)
        if (auto m = pageNumber.match(line); m.hasMatch()) pages.insert(m.captured(1).toLongLong());
    if (pages.empty())
        return lines.size() == 1
                   ? lines.first()
                   : QString("%1 and %2 more problem(s)").arg(lines.first()).arg(lines.size() - 1);
    constexpr int kNamed = 5;
    QStringList named;
    for (qint64 page : pages) {
        // The set is sorted, so only the five lowest pages are named; seven pages give "7 pages:
        // 3, 4, 5, 6, 9, ...".
        if (named.size() == kNamed) break;
        named << QString::number(page);
    }
    QString text = QString("%1 %2: %3")
                       .arg(pages.size())
                       .arg(pages.size() == 1 ? "page" : "pages", named.join(", "));
    if (pages.size() > kNamed) text += ", ...";
    return text;
}

namespace {
// The quick check reads about 50 MB a second here; a file up to this size takes a fraction of
// a second.
constexpr qint64 kForegroundCheckBytes = 16 * 1024 * 1024;
}  // namespace

void Tdsrc::checkLog() {
    // A check still running from an earlier opening is stopped and joined first.
    stopBackgroundCheck();
    logDamage_.clear();
    // A log that is checked in well under a second is checked before anything else; a larger
    // one beside the running program on a connection of its own, so that the start is not
    // held up.
    const bool small = QFileInfo(logDbPath()).size() <= kForegroundCheckBytes;
    // A small file gets a one-second check here; a large file, or a check that does not finish in
    // time, goes on to the background check below.
    if (auto damage = small ? CheckLogFile(*att_, 1000) : std::nullopt) {
        if (!damage->isEmpty()) {
            // Kept as it is for the repair: open again read-only, so that nothing writes to it.
            att_.reset();
            try {
                // If the read-only open fails, att_ stays empty; isOpen() still holds because
                // noteDamage then sets logDamage_.
                att_ = OpenDatabase(logDbPath(), kLogDbPassword, OpenMode::ReadOnly);
            } catch (const DbError&) {
            }
            noteDamage(DamageSummary(*damage));
        }
        return;
    }
    // Without an application object there is no background check and logDamage_ stays empty.
    if (!QCoreApplication::instance()) return;
    stopCheck_ = false;
    // The thread opens its own read-only connection on the path copied at start, and stops when
    // stopCheck_ is set.
    checker_ = std::thread([this, path = logDbPath()] {
        QString found;
        try {
            auto c = OpenDatabase(path, kLogDbPassword, OpenMode::ReadOnly);
            auto damage = c->quickCheck(kDamageLines, [this] { return !stopCheck_.load(); });
            if (damage && !damage->isEmpty()) found = DamageSummary(*damage);
        } catch (const DbError& e) {
            // An error while opening or checking is reported as the damage text.
            found = e.text();
        }
        // Nothing is reported once stopped, so a check ended by CloseStore or a new opening stays
        // silent.
        if (found.isEmpty() || stopCheck_) return;
        // Queued to the thread that owns flushTimer_, so noteDamage and the damage hooks run on
        // the event loop.
        QMetaObject::invokeMethod(
            &flushTimer_, [this, found] { noteDamage(found); }, Qt::QueuedConnection);
    });
}

void Tdsrc::noteDamage(const QString& summary) {
    logDamage_ = summary;
    const QString text = QString(kLogDbDamaged).arg(summary);
    qCritical().noquote() << text;
    // Each hook gets the full message, not only the summary.
    for (auto& hook : damageHooks_) hook(text);
}

void Tdsrc::stopBackgroundCheck() {
    stopCheck_ = true;
    if (checker_.joinable()) checker_.join();
}

void Tdsrc::mergeJournal() {
    // A damaged log takes nothing: the repair merges the reads into the mended copy.
    if (!logDamage_.isEmpty()) return;
    try {
        if (journal_.count() == 0) return;
        JournalMerge m = journal_.mergeInto(*att_);
        qInfo().noquote()
            << QString("%1: %2 read(s) merged into the log").arg(kJournalFile).arg(m.merged);
    } catch (const DbError& e) {
        // The reads stay in the journal for a later merge.
        qCritical().noquote() << QString("%1: reads not merged: %2").arg(kJournalFile, e.text());
    }
}

void NoteStationZone(Connection& server) {
    QByteArray zone = QTimeZone::systemTimeZoneId();
    // UTC is used when the system gives no zone ID.
    if (zone.isEmpty()) zone = "UTC";
    auto q = server.prepare(
        "INSERT INTO station_zone (STATION, ZONE) VALUES (?, ?) ON CONFLICT (STATION) DO UPDATE "
        "SET ZONE = EXCLUDED.ZONE WHERE station_zone.ZONE <> EXCLUDED.ZONE");
    q.bindAll(server.station(), QString::fromUtf8(zone));
    q.exec();
}

void Tdsrc::setDurableCommits(bool on) {
    // Goes through att(), so it throws DbError while the log is closed.
    att().setDurable(on);
}

void Tdsrc::CloseStore() {
    // The hooks run while both connections are still open.
    for (auto& hook : closeHooks_) hook();
    // The background check is stopped before its file's connection goes.
    stopBackgroundCheck();
    flushTimer_.stop();
    journal_.close();
    att_.reset();
    src_.reset();
}

void Tdsrc::ReopenStore() {
    OpenStore();
    for (auto& hook : reopenHooks_) hook();
}

Connection& Tdsrc::att() {
    // The message tells a closed log apart from a damaged one.
    if (!att_)
        throw DbError(logDamage_.isEmpty() ? QString("the log database is closed")
                                           : QString(kLogDbFile) + " is damaged: " + logDamage_);
    return *att_;
}

Connection& Tdsrc::src() {
    if (!src_) throw DbError("the system database is closed");
    return *src_;
}

bool ReaderTableOk(Connection& src) {
    try {
        auto q = src.prepare(
            "SELECT count(*) AS N, count(DISTINCT PORTNO) AS D, min(PORTNO) AS LO, "
            "max(PORTNO) AS HI FROM reader WHERE STATION = ?");
        q.bindAll(src.station());
        // With no result row the table counts as wrong.
        if (!q.next()) return false;
        // Eight rows with eight distinct ports, lowest 1 and highest 8, can only be ports 1 to 8,
        // one row each.
        return q.integer("N") == 8 && q.integer("D") == 8 && q.integer("LO") == 1 &&
               q.integer("HI") == 8;
    } catch (const DbError&) {
        return false;
    }
}

bool TestDatabaseFile(const QString& path, const QString& password, Messages* messages) {
    try {
        // The connection is dropped at once; only whether it opened matters.
        OpenDatabase(path, password, OpenMode::ReadOnly);
        return true;
    } catch (const DbError&) {
        if (messages) messages->error(kInvalidDatabase);
        return false;
    }
}

bool CheckDatabases(const QString& folder, QString& report) {
    bool ok = true;
    QDir dir(folder);
    // Each report line ends with a newline.
    auto line = [&](const QString& text) { report += text + "\n"; };
    try {
        auto att = OpenDatabase(dir.filePath(kLogDbFile), kLogDbPassword, OpenMode::ReadOnly);
        // With no time limit the check runs to the end; a nullopt would count as sound.
        const QStringList damage = CheckLogFile(*att).value_or(QStringList());
        if (damage.isEmpty()) {
            auto q = att->prepare("SELECT count(*) FROM recorder");
            q.next();
            line(QString("%1: ok, %2 log records").arg(kLogDbFile).arg(q.value(0).toLongLong()));
        } else {
            ok = false;
            line(QString("%1: damaged: %2").arg(kLogDbFile, DamageSummary(damage)));
        }
    } catch (const DbError& e) {
        ok = false;
        line(QString("%1: cannot open: %2").arg(kLogDbFile, e.text()));
    }
    // The system file is checked even when the log failed, so the report covers both files.
    try {
        auto src = OpenDatabase(dir.filePath(kSysDbFile), kSysDbPassword, OpenMode::ReadOnly);
        if (ReaderTableOk(*src)) {
            line(QString("%1: ok, reader table has 8 rows").arg(kSysDbFile));
        } else {
            ok = false;
            line(QString("%1: %2").arg(kSysDbFile, kReaderTableError));
        }
    } catch (const DbError& e) {
        ok = false;
        line(QString("%1: cannot open: %2").arg(kSysDbFile, e.text()));
    }
    return ok;
}

}  // namespace horalog
