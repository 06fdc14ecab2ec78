// Sustained load: eight readers at full speed (each sends its next card as soon as the last one
// was answered) on a new log of the embedded files, 2,000 cards in turn, commits synced
// (DurableCommits on), for MINUTES (default 10). Prints per minute the reads, the median and
// p99 from card frame to answer, the log's rows and the resident memory; at the end whether
// every answered read is in the log. The tail must stay flat as the log grows: the last
// minute's p99 within 1.5 times the first's.
//   build/bench_soak [MINUTES]

#include <poll.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "capture/card_capture.h"
#include "reader/frames.h"
#include "reader/reader_ports.h"
#include "storage/log_table.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"

using namespace horalog;

namespace {
constexpr int kReaders = 8;
constexpr int kCards = 2000;
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    // Settings of its own (the reader devices), not the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    EnsureDataFolder(dir.path());
    Tdsrc store(dir.path());
    store.OpenStore();
    store.setDurableCommits(true);
    {
        Transaction t(store.src());
        StaffTable staff(store.src());
        for (int card = 1; card <= kCards; ++card) {
            HolderRecord h;
            h.cardno = card;
            h.name = QString("Holder %1").arg(card);
            h.com.fill(true);
            staff.append(h);
        }
        t.commit();
    }
    std::vector<std::unique_ptr<bench::ReaderPty>> ptys;
    for (int port = 1; port <= kReaders; ++port) {
        ptys.push_back(std::make_unique<bench::ReaderPty>());
        WriteSettingText(QString("PortDevice%1").arg(port), ptys.back()->slave);
    }
    store.src().execute(
        "UPDATE reader SET ENABLE = 1, MODE = 1, OUTPORT = PORTNO, LOCKTIME = 1, APB = 0");
    ReaderLinks links;
    CardCapture capture(store, links);
    OpenReaderPorts(links, store.src(), capture.hooks(), nullptr);

    struct Waiting {
        qint64 sentNs = -1;
        QByteArray answer;
    };
    std::vector<Waiting> waiting(kReaders);
    int nextCard = 0;
    qint64 answered = 0;
    std::vector<double> minute;
    QElapsedTimer clock;
    clock.start();
    // CPU per read beside the times: on a shared machine the times say as much about the others.
    auto cpuMs = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    double cpuBefore = cpuMs();
    std::printf(
        "minute  reads  median ms  p99 ms  CPU ms/read  log rows  resident MB  load (1 min)\n");
    for (int m = 1; m <= minutes; ++m) {
        minute.clear();
        const qint64 endNs = qint64(m) * 60 * 1000000000LL;
        while (clock.nsecsElapsed() < endNs) {
            for (int i = 0; i < kReaders; ++i) {
                if (waiting[size_t(i)].sentNs >= 0) continue;
                nextCard = nextCard % kCards + 1;
                const QByteArray frame = CardFrame(nextCard);
                (void)!write(ptys[size_t(i)]->master, frame.constData(), size_t(frame.size()));
                waiting[size_t(i)] = {clock.nsecsElapsed(), {}};
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            for (int i = 0; i < kReaders; ++i) {
                pollfd p{ptys[size_t(i)]->master, POLLIN, 0};
                if (poll(&p, 1, 0) <= 0) continue;
                char buf[128];
                const ssize_t n = read(p.fd, buf, sizeof buf);
                if (n <= 0) continue;
                Waiting& w = waiting[size_t(i)];
                w.answer.append(buf, int(n));
                if (!w.answer.contains("~\xFF")) continue;
                minute.push_back(double(clock.nsecsElapsed() - w.sentNs) / 1e6);
                w.sentNs = -1;
                ++answered;
            }
        }
        std::sort(minute.begin(), minute.end());
        // The machine may be shared: its load beside each minute.
        double load = 0;
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1) load = 0;
            std::fclose(f);
        }
        const double cpu = cpuMs();
        std::printf("%6d %6zu %10.3f %7.3f %12.3f %9lld %12ld %13.2f\n", m, minute.size(),
                    minute.empty() ? 0 : minute[minute.size() / 2],
                    minute.empty() ? 0 : minute[minute.size() * 99 / 100],
                    minute.empty() ? 0 : (cpu - cpuBefore) / double(minute.size()),
                    LogTable(store.att()).count(), bench::ResidentKb() / 1024, load);
        cpuBefore = cpu;
        std::fflush(stdout);
    }
    // The reads still on their way are answered before the count.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        bool open = false;
        for (int i = 0; i < kReaders; ++i) {
            Waiting& w = waiting[size_t(i)];
            if (w.sentNs < 0) continue;
            char buf[128];
            pollfd p{ptys[size_t(i)]->master, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                const ssize_t n = read(p.fd, buf, sizeof buf);
                if (n > 0) w.answer.append(buf, int(n));
            }
            if (w.answer.contains("~\xFF")) {
                w.sentNs = -1;
                ++answered;
            } else {
                open = true;
            }
        }
        if (!open) break;
    }
    CloseReaderPorts(links);
    const qint64 rows = LogTable(store.att()).count();
    std::printf("answered %lld, logged %lld: %s\n", answered, rows,
                rows >= answered ? "every answered read is in the log" : "READS MISSING");
    return rows >= answered ? 0 : 1;
}
