// Many stations on one server database: N capture services (horalog --capture-only, each with
// a data folder and settings of its own), each with eight readers played by this program on
// pseudo-terminals, every reader reading RATE cards a second (0: the next card as soon as the
// last one was answered) for SECONDS (default 30). Prints the reads a second of all stations,
// the median and p99 from card frame to answer per station, the server's commits a second,
// and the CPU the stations and the server's sessions used (of one core, summed).
//   build/bench_stations postgresql://postgres@/horalog_bench?host=/tmp/pg 4 1 [SECONDS]
// The database gets the holders of bench_capture (5,000) once; the stations log into it.

#include "storage/stations.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "reader/frames.h"
#include "storage/settings.h"
#include "storage/store.h"

using namespace horalog;

namespace {

constexpr int kReaders = 8;
constexpr int kHolders = 5000;

// CPU seconds a process used so far (user + system), 0 when it is gone.
double CpuSeconds(qint64 pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (fields.size() < 13) return 0;
    // utime and stime are fields 14 and 15 of the line (11 and 12 after the name and state)
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

struct Reader {
    bench::ReaderPty pty;
    int station = 0;
    int card = 0;
    qint64 sentAtNs = -1;  // a read waiting for its answer since
    qint64 nextAtNs = 0;   // when the next read goes
    QByteArray answer;
};

qint64 ServerCommits(Connection& c) {
    c.execute("SELECT pg_stat_clear_snapshot()");
    auto q =
        c.prepare("SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()");
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The server's sessions on this database (the stations' connections) and their CPU.
double ServerCpu(Connection& c) {
    auto q = c.prepare(
        "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
        "pg_backend_pid()");
    double total = 0;
    while (q.next()) total += CpuSeconds(q.value(0).toLongLong());
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_stations URL STATIONS RATE [SECONDS]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int stations = std::max(1, atoi(argv[2]));
    const double rate = atof(argv[3]);
    const int seconds = argc > 4 ? std::max(1, atoi(argv[4])) : 30;
    const QString bin = QDir(QCoreApplication::applicationDirPath()).filePath("horalog");
    QTemporaryDir dir;

    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<std::unique_ptr<QProcess>> services;
    const QString own = dir.filePath("own");
    EnsureDataFolder(own);
    Tdsrc store(own, url);
    store.OpenStore();
    bench::EnsureBenchHolders(store.src(), kHolders);
    store.src().execute(
        "UPDATE staffs SET COM1 = 1, COM2 = 1, COM3 = 1, COM4 = 1, COM5 = 1, COM6 = 1, COM7 = 1, "
        "COM8 = 1, ACCESSGRP = 0 WHERE COM8 = 0 OR ACCESSGRP <> 0");
    for (int s = 0; s < stations; ++s) {
        const QString folder = dir.filePath(QString("station%1").arg(s + 1));
        const QString config = dir.filePath(QString("config%1").arg(s + 1));
        QDir().mkpath(folder);
        QSettings ini(config + "/Quorvane/Horalog.ini", QSettings::IniFormat);
        ini.setValue("Station", QString("Bench %1").arg(s + 1));
        ini.setValue("DatabaseUrl", url);
        for (int r = 0; r < kReaders; ++r) {
            readers.push_back(std::make_unique<Reader>());
            Reader& reader = *readers.back();
            reader.station = s;
            reader.card = 1 + (s * kReaders + r) * 97 % kHolders;
            ini.setValue(QString("PortDevice%1").arg(r + 1), reader.pty.slave);
        }
        ini.sync();
        // The station's readers: IN doors releasing their own locks.
        store.src().setStation(QString("Bench %1").arg(s + 1));
        EnsureStationReaders(store.src());
        auto q = store.src().prepare(
            "UPDATE reader SET ENABLE = 1, MODE = 1, OUTPORT = PORTNO, LOCKTIME = 1, APB = 0 "
            "WHERE STATION = ?");
        q.bindAll(store.src().station());
        q.exec();
    }
    for (int s = 0; s < stations; ++s) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath(QString("config%1").arg(s + 1)));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(bin, {"--capture-only", "--data", dir.filePath(QString("station%1").arg(s + 1)),
                       "--database", url});
        if (!p->waitForStarted()) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(bin));
            return 1;
        }
        services.push_back(std::move(p));
    }
    // Each station answers a first read before the clock starts.
    for (auto& r : readers) {
        const QByteArray a = r->pty.exchange(CardFrame(r->card), 20000);
        if (!a.endsWith("~\xFF")) {
            std::fprintf(stderr, "station %d does not answer\n", r->station + 1);
            return 1;
        }
    }

    auto server = OpenServerDatabase(url, OpenMode::ReadWrite);
    const qint64 commitsBefore = ServerCommits(*server);
    const double serverCpuBefore = ServerCpu(*server);
    double stationCpuBefore = 0;
    for (auto& p : services) stationCpuBefore += CpuSeconds(p->processId());

    std::vector<std::vector<double>> ms(static_cast<size_t>(stations));
    const qint64 gapNs = rate > 0 ? qint64(1e9 / rate) : 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 endNs = qint64(seconds) * 1000000000;
    for (size_t i = 0; i < readers.size(); ++i)
        readers[i]->nextAtNs = gapNs > 0 ? qint64(i) * gapNs / qint64(readers.size()) : 0;
    std::vector<pollfd> fds(readers.size());
    long late = 0;  // reads that went later than their turn: the stations could not keep up
    while (clock.nsecsElapsed() < endNs) {
        const qint64 now = clock.nsecsElapsed();
        qint64 wakeNs = now + 50000000;
        for (size_t i = 0; i < readers.size(); ++i) {
            Reader& r = *readers[i];
            if (r.sentAtNs < 0 && now >= r.nextAtNs) {
                if (gapNs > 0 && now - r.nextAtNs > gapNs) ++late;
                r.card = r.card % kHolders + 1;
                r.answer.clear();
                const QByteArray frame = CardFrame(r.card);
                (void)!write(r.pty.master, frame.constData(), size_t(frame.size()));
                r.sentAtNs = clock.nsecsElapsed();
            }
            if (r.sentAtNs < 0) wakeNs = std::min(wakeNs, r.nextAtNs);
            fds[i] = pollfd{r.pty.master, POLLIN, 0};
        }
        const int waitMs = int(std::max<qint64>(0, (wakeNs - clock.nsecsElapsed()) / 1000000));
        if (poll(fds.data(), nfds_t(fds.size()), waitMs) <= 0) continue;
        for (size_t i = 0; i < readers.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            Reader& r = *readers[i];
            char buf[256];
            const ssize_t n = read(r.pty.master, buf, sizeof buf);
            if (n <= 0 || r.sentAtNs < 0) continue;
            r.answer.append(buf, int(n));
            if (!r.answer.contains("~\xFF")) continue;
            const qint64 at = clock.nsecsElapsed();
            ms[size_t(r.station)].push_back(double(at - r.sentAtNs) / 1e6);
            r.nextAtNs = gapNs > 0 ? std::max(r.nextAtNs + gapNs, at) : at;
            r.sentAtNs = -1;
        }
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    const qint64 commits = ServerCommits(*server) - commitsBefore;
    const double serverCpu = ServerCpu(*server) - serverCpuBefore;
    double stationCpu = -stationCpuBefore;
    for (auto& p : services) stationCpu += CpuSeconds(p->processId());

    size_t total = 0;
    for (auto& v : ms) total += v.size();
    std::printf(
        "%d station(s) x %d readers, %s, %.0f s: %.0f reads/s, server %.0f commits/s, "
        "CPU stations %.0f%%, server sessions %.0f%% (of one core)%s\n",
        stations, kReaders,
        rate > 0 ? qPrintable(QString("%1 read(s)/s per reader").arg(rate))
                 : "each reader at full speed",
        elapsed, double(total) / elapsed, double(commits) / elapsed, 100 * stationCpu / elapsed,
        100 * serverCpu / elapsed, late ? qPrintable(QString(", %1 read(s) late").arg(late)) : "");
    for (int s = 0; s < stations; ++s) {
        auto& v = ms[size_t(s)];
        if (v.empty()) {
            std::printf("  station %d: no reads answered\n", s + 1);
            continue;
        }
        std::sort(v.begin(), v.end());
        std::printf("  station %d: %zu reads, median %.2f ms, p99 %.2f ms\n", s + 1, v.size(),
                    v[v.size() / 2], v[v.size() * 99 / 100]);
    }
    for (auto& p : services) {
        p->terminate();
        p->waitForFinished(10000);
    }
    return 0;
}
