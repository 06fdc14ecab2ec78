#include "storage/server_outage.h"

#include <QDir>
#include <QRegularExpression>
#include <QtDebug>

#include "storage/postgres_driver.h"
#include "storage/store.h"

namespace horalog {

namespace {
// The server is tried this often while it is down; a try waits at most kProbeMs for it (on a
// thread of its own, never on the event loop).
constexpr int kRetryMs = 3000;
constexpr int kProbeMs = 1000;
// A server that answered the try links again within this time.
constexpr int kRelinkMs = 1000;
// Forwarding the kept reads waits at most this long for each answer: a primary whose
// synchronous standby went away again holds the commit, and the reads stay kept.
constexpr int kForwardMs = 2000;
// The holders are compared with the copy at most this often while the server answers.
constexpr int kRefreshMs = 60000;
}  // namespace

QString OutageText(const QDateTime& since, qint64 waiting) {
    return QString("Database server unreachable since %1; %2 reads kept locally")
        .arg(since.toString("HH:mm"))
        .arg(waiting);
}

ServerOutage::ServerOutage(Tdsrc& store, std::function<void()> changed)
    : store_(store),
      changed_(std::move(changed)),
      copy_(QDir(store.folder()).filePath(kLocalCopyFile)) {
    // The copy answers for this station's readers too (a start during an outage).
    if (store.isOpen()) copy_.setStation(store.src().station());
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, [this] { probe(); });
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] {
        if (!down_ && store_.isOpen()) refreshCopy();
    });
    refresh_.start();
}

ServerOutage::~ServerOutage() {
    if (prober_.joinable()) prober_.join();
}

bool ServerOutage::noteFailure(const QString& why) {
    if (down_) return true;
    if (!store_.isOpen()) return false;
    // A server that is stopping ends the sessions first; one that is starting refuses them.
    static const QRegularExpression going(
        "terminating connection|the database system is (shutting down|starting up|in recovery)");
    const bool gone = ServerLinkLost(store_.att()) || ServerLinkLost(store_.src()) ||
                      ServerProblem(why) == "Database server unreachable" ||
                      going.match(why).hasMatch();
    if (!gone) return false;
    // Neither link is used until the server answers the try again: a commit held for a
    // synchronous standby would otherwise hold the next statement too.
    DropServerLink(store_.att());
    DropServerLink(store_.src());
    down_ = true;
    since_ = QDateTime::currentDateTime();
    reason_ = why;
    retry_.start();
    if (changed_) changed_();
    return true;
}

Connection& ServerOutage::decisions() {
    return down_ ? copy_.connection() : store_.src();
}

void ServerOutage::refreshCopy(bool force) {
    try {
        copy_.refresh(store_.src(), force);
    } catch (const DbError& e) {
        if (!noteFailure(e.text()))
            qWarning().noquote() << QString("%1: not refreshed: %2").arg(kLocalCopyFile, e.text());
    }
}

void ServerOutage::notePassage(int card, int mode) {
    if (down_)
        store_.journal().notePassage(card, mode);
    else
        copy_.notePassage(card, mode);
}

void ServerOutage::probe() {
    if (probing_) return;
    if (prober_.joinable()) prober_.join();
    probing_ = true;
    prober_ = std::thread([this, url = ServerLinkUrl(store_.att())] {
        bool answers = false;
        try {
            // A primary (a writer's link finds it among several hosts) that commits in time:
            // one whose synchronous standby is still gone holds the commit. The commit must
            // write to the server's log to wait for a standby at all (taking a transaction
            // number alone does not), hence a table made and dropped within it.
            auto c = OpenServerDatabase(url, OpenMode::ReadWrite, kProbeMs);
            SetServerAnswerWait(*c, kProbeMs);
            c->execute("CREATE TEMP TABLE horalog_probe (x INTEGER) ON COMMIT DROP");
            answers = true;
        } catch (const DbError&) {
        }
        QMetaObject::invokeMethod(
            this,
            [this, answers] {
                probing_ = false;
                if (answers && down_) recover();
            },
            Qt::QueuedConnection);
    });
}

void ServerOutage::recover() {
    struct AnswerWait {
        explicit AnswerWait(Tdsrc& s) : store(s) {
            SetServerAnswerWait(store.att(), kForwardMs);
            SetServerAnswerWait(store.src(), kForwardMs);
        }
        ~AnswerWait() {
            SetServerAnswerWait(store.att(), 0);
            SetServerAnswerWait(store.src(), 0);
        }
        Tdsrc& store;
    };
    try {
        RelinkServer(store_.att(), kRelinkMs);
        RelinkServer(store_.src(), kRelinkMs);
        const AnswerWait wait(store_);
        // The passages of the outage are the newest each holder made (across stations the
        // state could not hold meanwhile); kept in the journal file, so that a restart
        // during the outage keeps them too.
        store_.journal().forwardPassages(store_.src());
        // The kept reads go first, so that the server's log stays in the order of the reads.
        forwarded_ = store_.journal().mergeInto(store_.att()).merged;
    } catch (const DbError& e) {
        // Tried again at the next retry; the journal keeps every read until then.
        reason_ = e.text();
        return;
    }
    down_ = false;
    retry_.stop();
    refreshCopy(true);
    if (changed_) changed_();
}

}  // namespace horalog
