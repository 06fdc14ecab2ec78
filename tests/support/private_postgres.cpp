/*
 * Starts PostgreSQL servers that belong to the test program alone. There is one shared cluster,
 * made on the first Get and kept in a function-local static, and there is one primary/standby pair
 * per Start call. Both find the newest installed server programs and make a temporary folder,
 * handed to the user postgres when running as root. Both then fork a watchdog shell tied to a
 * pipe, so a dying test program still stops its servers and removes the folder. After that they
 * run initdb and pg_ctl through RunServerProgram, which throws with the program's output on any
 * failure. Databases are made by connecting to the postgres database and running CREATE DATABASE.
 */
#include "support/private_postgres.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "storage/postgres_driver.h"
#include "support/free_port.h"
#include "support/pty.h"

namespace horalog::testing {

namespace {

// The one shared server, made on first use. As a function-local static it is destroyed at program
// exit, or earlier by StopAll.
std::unique_ptr<PrivatePostgres>& Instance() {
    static std::unique_ptr<PrivatePostgres> server;
    return server;
}

// The newest installed server's programs: /usr/lib/postgresql/<version>/bin on Debian.
QString ServerBinaries() {
    // Version folder names are sorted as numbers, highest first, so 16 comes before 9.6. A name
    // that is no number reads as 0 and sorts last.
    QStringList versions = QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
    for (const QString& v : versions) {
        const QString bin = "/usr/lib/postgresql/" + v + "/bin";
        // A version counts only when both initdb and pg_ctl are executable there.
        // PrivatePostgresPair::Start checks pg_basebackup on its own.
        if (QFileInfo(bin + "/initdb").isExecutable() && QFileInfo(bin + "/pg_ctl").isExecutable())
            return bin;
    }
    // Empty when no version qualifies; callers read that as "not installed".
    return QString();
}

// Effective user id 0. initdb refuses to run as root, so the server programs then go through
// runuser as postgres.
bool Root() {
    return geteuid() == 0;
}

// Runs a server program, as postgres when we are root; its output ends up in the message.
void RunServerProgram(const QString& program, const QStringList& args) {
    QProcess p;
    // Standard error is merged into standard output, so that readAll below holds both for the
    // exception message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (Root())
        p.start("runuser", QStringList{"-u", "postgres", "--", program} + args);
    else
        p.start(program, args);
    // A 60 s time-out, an abnormal end or a nonzero exit code all throw.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            QString("%1 failed: %2")
                .arg(QFileInfo(program).fileName(), QString::fromLocal8Bit(p.readAll()))
                .toStdString());
}

}  // namespace

// Answers the cached server when there is one. Otherwise it starts a server and caches it only on
// success, so a failed start is tried again at the next call and fails that test too.
PrivatePostgres* PrivatePostgres::Get(QString* why) {
    auto& server = Instance();
    if (server) return server.get();
    if (ServerBinaries().isEmpty()) {
        if (why) *why = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/initdb)";
        return nullptr;
    }
    std::unique_ptr<PrivatePostgres> s(new PrivatePostgres);
    try {
        s->start();
    } catch (const std::exception& e) {
        // ADD_FAILURE marks the calling test failed but lets it go on; the nullptr then makes
        // HORALOG_NEW_SERVER_DATABASE skip the rest of the test.
        ADD_FAILURE() << "the private PostgreSQL server did not start: " << e.what();
        // stop removes the half-made folder, and stops the cluster only if startCluster got as far
        // as setting running_.
        s->stop();
        if (why) *why = "the private PostgreSQL server did not start";
        return nullptr;
    }
    server = std::move(s);
    return server.get();
}

void PrivatePostgres::StopAll() {
    // Destroying the instance runs its destructor, which stops the server in immediate mode and
    // removes its folder.
    Instance().reset();
}

PrivatePostgres::~PrivatePostgres() {
    stop();
}

void PrivatePostgres::start() {
    bin_ = ServerBinaries();
    // QTemporaryDir replaces XXXXXX with a unique suffix. Auto-removal is turned off because the
    // folder must outlive this local; stop or the watchdog removes it.
    QTemporaryDir dir(QDir::tempPath() + "/horalog-pg-XXXXXX");
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    dir.setAutoRemove(false);
    folder_ = dir.path();
    // As root, the folder goes to postgres so that the server, run as that user, can make its data
    // folder and socket there.
    if (Root()) {
        const passwd* pg = getpwnam("postgres");
        if (!pg) throw std::runtime_error("no user postgres to run the server as");
        if (chown(folder_.toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid) != 0)
            throw std::runtime_error("cannot hand the temporary folder to postgres");
    }
    const QString data = folder_ + "/data";
    // The watchdog starts before initdb, so the folder is removed even if the program dies during
    // setup. Its pg_ctl stop simply fails when no cluster runs, and rm still follows.
    startWatchdog();
    // Trust authentication and --no-sync keep setup fast; the C locale and UTF8 fix sorting and
    // encoding independently of the machine's settings.
    RunServerProgram(bin_ + "/initdb", {"-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8",
                                        "--locale=C", "--no-sync"});
    // With no listen address the port only names the socket file in the folder (.s.PGSQL.<port>),
    // which is how libpq finds it.
    port_ = FreeLoopbackPort();
    startCluster();
}

void PrivatePostgres::startCluster() {
    // Only the socket in the private folder: nothing listens on the network.
    RunServerProgram(
        bin_ + "/pg_ctl",
        {"-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-t", "60", "-o",
         QString("-k %1 -p %2 -c listen_addresses='' -c fsync=off").arg(folder_).arg(port_),
         "start"});
    // Set only after pg_ctl -w reports the server up; a throw leaves it false.
    running_ = true;
}

void PrivatePostgres::stopServer() {
    // A second call does nothing.
    if (!running_) return;
    // Fast mode ends open sessions and shuts down cleanly, unlike the immediate mode that stop
    // uses.
    RunServerProgram(bin_ + "/pg_ctl", {"-D", folder_ + "/data", "-m", "fast", "-w", "stop"});
    running_ = false;
}

void PrivatePostgres::startServer() {
    // The server restarts on the same port_ and folder_, so urls handed out before the stop stay
    // valid.
    if (!running_) startCluster();
}

// A test program that dies (a crash, a time-out's kill) cannot stop its server: a small shell
// waits for the end of a pipe only this process holds, then stops the server and removes it.
void PrivatePostgres::startWatchdog() {
    // The write end fds[1] is never closed here, so the watchdog's cat sees end of file only when
    // this process exits, however it exits.
    int fds[2];
    // Without a pipe no watchdog runs, and cleanup rests on stop alone.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // The commands are joined with ';', so the folder is removed even when pg_ctl fails. The
    // prefix is empty unless running as root.
    const QString stopper =
        QString("%1%2/pg_ctl -D '%3/data' -m immediate -w stop >/dev/null 2>&1; rm -rf '%3'")
            .arg(Root() ? "runuser -u postgres -- " : "", bin_, folder_);
    // The shell's own output is discarded; cat blocks on standard input, the pipe, until every
    // write end is closed.
    const QByteArray script = ("exec >/dev/null 2>&1; cat; " + stopper).toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[0], 0);  // the copy is kept across exec, the originals are not
        setsid();         // not stopped with the test program's process group
        execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the static destructors and atexit handlers
        // copied from the parent.
        _exit(127);
    }
    // The parent needs only the write end.
    close(fds[0]);
    // When fork fails both ends are closed, and no watchdog runs.
    if (child < 0) close(fds[1]);
    // fds[1] stays open until this process ends
}

// Used by the destructor and after a failed start.
void PrivatePostgres::stop() {
    if (running_) {
        // Cleared before pg_ctl runs, so the server counts as stopped even if pg_ctl throws.
        running_ = false;
        try {
            RunServerProgram(bin_ + "/pg_ctl",
                             {"-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
        } catch (const std::exception&) {
            // removed below all the same
        }
    }
    // Removes the data, the socket and server.log. The watchdog's rm later finds nothing left.
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
    folder_.clear();
}

QString PrivatePostgres::url(const QString& database, const QString& user) const {
    return QString("postgresql:///%1?host=%2&port=%3&user=%4")
        .arg(database, folder_)
        .arg(port_)
        .arg(user);
}

QString PrivatePostgres::newDatabase() {
    // Names count up per server (horalog_test_1, horalog_test_2, …), so no two calls make the same
    // database. The admin connection goes to the postgres database that initdb creates.
    const QString name = QString("horalog_test_%1").arg(++databases_);
    auto admin = OpenServerDatabase(url("postgres"), OpenMode::ReadWrite);
    admin->execute("CREATE DATABASE " + name);
    return url(name);
}

namespace {

// As PrivatePostgres::startWatchdog, for any number of clusters in folder.
void WatchFolder(const QString& bin, const QString& folder, const QStringList& clusters) {
    // Same pipe-and-shell scheme, but the shell stops each named subfolder of folder as a cluster
    // in turn, then removes folder once.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    QString stoppers;
    for (const QString& c : clusters)
        stoppers += QString("%1%2/pg_ctl -D '%3/%4' -m immediate -w stop >/dev/null 2>&1; ")
                        .arg(Root() ? "runuser -u postgres -- " : "", bin, folder, c);
    const QByteArray script =
        ("exec >/dev/null 2>&1; cat; " + stoppers + "rm -rf '" + folder + "'").toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[0], 0);
        setsid();
        execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    if (child < 0) close(fds[1]);
}

}  // namespace

// Also needs pg_basebackup. It makes the folder and starts the watchdog for both clusters, then
// runs initdb for the primary, starts it, clones it with pg_basebackup and starts the clone.
// Unlike PrivatePostgres::Get, a failing step throws.
std::unique_ptr<PrivatePostgresPair> PrivatePostgresPair::Start(QString* why) {
    // If a later step throws, the unique_ptr destroys the pair on the way out. Its destructor
    // stops whichever servers running_ marks and removes the folder.
    std::unique_ptr<PrivatePostgresPair> pair(new PrivatePostgresPair);
    pair->bin_ = ServerBinaries();
    if (pair->bin_.isEmpty() || !QFileInfo(pair->bin_ + "/pg_basebackup").isExecutable()) {
        if (why) *why = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/pg_basebackup)";
        return nullptr;
    }
    QTemporaryDir dir(QDir::tempPath() + "/horalog-pg-pair-XXXXXX");
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    dir.setAutoRemove(false);
    pair->folder_ = dir.path();
    if (Root()) {
        const passwd* pg = getpwnam("postgres");
        if (!pg) throw std::runtime_error("no user postgres to run the server as");
        if (chown(pair->folder_.toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid) != 0)
            throw std::runtime_error("cannot hand the temporary folder to postgres");
    }
    WatchFolder(pair->bin_, pair->folder_, {"primary", "standby"});
    // initdb's rules let local users in without a password, replication included.
    RunServerProgram(pair->bin_ + "/initdb", {"-D", pair->data(0), "-A", "trust", "-U", "postgres",
                                              "-E", "UTF8", "--locale=C", "--no-sync"});
    pair->ports_[0] = FreeLoopbackPort();
    pair->start(0);
    // -R writes standby.signal and the connection settings into the copy, -X stream copies the WAL
    // written during the backup, and -c fast asks for an immediate checkpoint.
    RunServerProgram(
        pair->bin_ + "/pg_basebackup",
        {"-D", pair->data(1), "-h", "127.0.0.1", "-p", QString::number(pair->ports_[0]), "-U",
         "postgres", "-R", "-X", "stream", "--no-sync", "-c", "fast"});
    // Drawn again while it equals the primary's port, so the two servers never share one.
    do {
        pair->ports_[1] = FreeLoopbackPort();
    } while (pair->ports_[1] == pair->ports_[0]);
    pair->start(1);
    if (!pair->waitForStandby()) throw std::runtime_error("the standby does not stream");
    return pair;
}

// Stops only the hosts marked running, in immediate mode. pg_ctl failures are swallowed so the
// folder is still removed.
PrivatePostgresPair::~PrivatePostgresPair() {
    for (int host : {0, 1}) {
        if (!running_[host]) continue;
        try {
            RunServerProgram(bin_ + "/pg_ctl", {"-D", data(host), "-m", "immediate", "-w", "stop"});
        } catch (const std::exception&) {
        }
    }
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

// Any host other than 0 means the standby; e.g. 1 gives folder_/standby.
QString PrivatePostgresPair::data(int host) const {
    return folder_ + (host == 0 ? "/primary" : "/standby");
}

void PrivatePostgresPair::start(int host) {
    if (running_[host]) return;
    // The socket in the private folder, TCP on loopback only.
    RunServerProgram(bin_ + "/pg_ctl",
                     {"-D", data(host), "-l", data(host) + ".log", "-w", "-t", "60", "-o",
                      QString("-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                          .arg(folder_)
                          .arg(ports_[host]),
                      "start"});
    running_[host] = true;
}

// Reads the postmaster's pid from the first line of postmaster.pid. A kill of the negative pid
// signals the postmaster's whole process group; only when that fails is the postmaster alone
// signalled.
void PrivatePostgresPair::kill(int host) {
    if (!running_[host]) return;
    QFile pidFile(data(host) + "/postmaster.pid");
    if (!pidFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("no postmaster.pid in " + data(host).toStdString());
    const pid_t pid = pid_t(pidFile.readLine().trimmed().toInt());
    if (pid <= 0) throw std::runtime_error("no server process to kill");
    // The postmaster leads its own process group (pg_ctl starts it in a new session): the
    // whole server goes at once, its sessions too.
    if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    // Signal 0 only tests whether the process still exists; WaitUntil is given 10000 as its limit.
    // running_ is cleared even if the wait ends without success.
    WaitUntil([&] { return ::kill(pid, 0) != 0; }, 10000);
    running_[host] = false;
}

void PrivatePostgresPair::promote() {
    RunServerProgram(bin_ + "/pg_ctl", {"-D", data(1), "-w", "-t", "60", "promote"});
}

QString PrivatePostgresPair::pairUrl(const QString& database) const {
    return QString(
               "postgresql://postgres@127.0.0.1:%1,127.0.0.1:%2/%3?target_session_attrs=read-write")
        .arg(ports_[0])
        .arg(ports_[1])
        .arg(database);
}

QString PrivatePostgresPair::hostUrl(int host, const QString& database) const {
    return QString("postgresql://postgres@127.0.0.1:%1/%2").arg(ports_[host]).arg(database);
}

// Names count up per pair. The database is created on host 0 directly, then waitForStandby lets
// the standby replay it; that wait's result is not checked.
QString PrivatePostgresPair::newDatabase() {
    const QString name = QString("horalog_pair_%1").arg(++databases_);
    auto admin = OpenServerDatabase(hostUrl(0, "postgres"), OpenMode::ReadWrite);
    admin->execute("CREATE DATABASE " + name);
    waitForStandby();
    return name;
}

void PrivatePostgresPair::setSynchronous(bool on) {
    // Goes through pairUrl, so the setting lands on whichever host takes writes now. ALTER SYSTEM
    // writes postgresql.auto.conf, and pg_reload_conf applies it.
    auto admin = OpenServerDatabase(pairUrl("postgres"), OpenMode::ReadWrite);
    admin->execute(on ? "ALTER SYSTEM SET synchronous_standby_names = '*'"
                      : "ALTER SYSTEM RESET synchronous_standby_names");
    admin->execute("SELECT pg_reload_conf()");
    // The reload is taken by each session at its next statement: wait until a fresh one
    // sees it.
    WaitUntil(
        [&] {
            auto c = OpenServerDatabase(pairUrl("postgres"), OpenMode::ReadOnly);
            auto q = c->prepare("SELECT current_setting('synchronous_standby_names') AS S");
            // Passes when the setting reads '*' and on is true, or reads anything else and on is
            // false.
            return q.next() && (q.text("S") == "*") == on;
        },
        10000);
}

bool PrivatePostgresPair::waitForStandby(int timeoutMs) {
    return WaitUntil(
        [&] {
            try {
                // A connection or query DbError counts as "not yet" rather than failing. The poll
                // passes once some standby streams and has replayed up to the primary's current
                // WAL position.
                auto primary = OpenServerDatabase(hostUrl(0, "postgres"), OpenMode::ReadOnly, 1000);
                auto q = primary->prepare(
                    "SELECT count(*) AS N FROM pg_stat_replication WHERE state = 'streaming' AND "
                    "replay_lsn >= pg_current_wal_lsn()");
                return q.next() && q.int64("N") > 0;
            } catch (const DbError&) {
                return false;
            }
        },
        timeoutMs);
}

}  // namespace horalog::testing
