// Card frame in to reader answer out: a frame written on the master side of a pseudo-terminal
// until the reader's answer bytes are read back, with 1,000,000 log rows and 5,000 holders.
// Uses the log of bench_storage ($HORALOG_BENCH_DIR or /tmp/horalog-bench; run it first).
// Measured with each commit synced, with the once-a-second flush, and with the holders on 50
// time profiles. With a server url as argument, then on that server database with commits
// synced and not (the folder's rows copied onto it on a first run):
//   build/bench_capture postgresql://postgres@/horalog_bench?host=/tmp/pg
// Further urls are measured in turn in the same run, e.g. a single server beside a primary
// with a synchronous standby (its synchronous_standby_names is printed with it):
//   build/bench_capture URL_SINGLE postgresql://postgres@127.0.0.1:P1,127.0.0.1:P2/horalog_bench

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/card_capture.h"
#include "people/time_profiles.h"
#include "reader/frames.h"
#include "reader/reader_ports.h"
#include "bench_util.h"
#include "storage/log_table.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"

using namespace horalog;

namespace {

struct Pass {
    const char* name;
    bool durable;
    bool profiles;
};

void Measure(Tdsrc& store, const std::vector<Pass>& passes) {
    bench::EnsureBenchHolders(store.src(), 5000);
    StaffTable staff(store.src());
    // The folder may be shared with bench_web, whose holders have no reader rights.
    store.src().execute("UPDATE staffs SET COM1 = 1 WHERE COM1 = 0");
    std::printf("log rows: %lld, holders: %lld\n", LogTable(store.att()).count(), staff.count());

    bench::ReaderPty pty;
    WriteSettingText("PortDevice1", pty.slave);
    store.src().execute(
        "UPDATE reader SET ENABLE = 1, MODE = 1, OUTPORT = 1, LOCKTIME = 1 WHERE PORTNO = 1");
    ReaderLinks links;
    CardCapture capture(store, links);
    OpenReaderPorts(links, store.src(), capture.hooks(), nullptr);

    for (const Pass& pass : passes) {
        store.setDurableCommits(pass.durable);
        if (pass.profiles) {
            ScheduleStore schedules(store.src());
            if (schedules.profiles().size() < 51) {
                for (int n = 1; n <= 50; ++n) {
                    TimeProfile p;
                    p.name = QString("Bench %1").arg(n);
                    p.periods = {{0, 720}, {720, 1440}};
                    p.days.fill(true);
                    p.onHolidays = true;
                    schedules.saveProfile(p);
                }
                for (int d = 0; d < 20; ++d)
                    schedules.saveHoliday({QDate(2026, 1, 1).addDays(d * 7), "Bench"});
            }
            store.src().execute(
                "UPDATE staffs SET ACCESSGRP = (SELECT min(ID) FROM timeprofile WHERE ID > 0) + "
                "CARDNO % 50");
        } else {
            store.src().execute("UPDATE staffs SET ACCESSGRP = 0");
        }
        qint64 firstId = 0;
        std::vector<double> ms;
        for (int i = 0; i < 1050; ++i) {
            QElapsedTimer t;
            t.start();
            pty.exchange(CardFrame(1 + i % 5000));
            if (i == 0) firstId = LogTable(store.att()).last()->id;
            if (i >= 50) ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("card frame to reader answer, %s (%zu reads): median %.3f ms, p99 %.3f ms\n",
                    pass.name, ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
        auto q = store.att().prepare("DELETE FROM recorder WHERE ID >= ?");
        q.bindAll(firstId);
        q.exec();
    }
    CloseReaderPorts(links);
    store.src().execute("UPDATE staffs SET ACCESSGRP = 0");
    store.src().execute("UPDATE reader SET ENABLE = 0 WHERE PORTNO = 1");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString folder = qEnvironmentVariable("HORALOG_BENCH_DIR", "/tmp/horalog-bench");
    EnsureDataFolder(folder);
    {
        // One read loop, three settings: each commit synced to disk, the once-a-second flush,
        // and the flush with the holders spread over 50 time profiles that admit at any hour
        // (the lookup is paid, the answer stays the same).
        Tdsrc store(folder);
        store.OpenStore();
        std::printf("embedded files:\n");
        Measure(store, {{"DurableCommits on, no profiles", true, false},
                        {"DurableCommits off, no profiles", false, false},
                        {"DurableCommits off, 50 profiles", false, true}});
    }
    for (int i = 1; i < argc; ++i) {
        const QString url = QString::fromLocal8Bit(argv[i]);
        if (!bench::OntoServer(folder, url)) return 1;
        Tdsrc store(folder, url);
        store.OpenStore();
        auto q = store.src().prepare(
            "SELECT current_setting('synchronous_standby_names') AS S, "
            "(SELECT count(*) FROM pg_stat_replication WHERE sync_state IN ('sync', 'quorum')) "
            "AS N");
        q.next();
        std::printf("server %s (synchronous_standby_names '%s', %lld synchronous standby):\n",
                    qPrintable(UrlWithoutPassword(url)), qPrintable(q.text("S")), q.int64("N"));
        q.reset();
        Measure(store, {{"server, DurableCommits on, no profiles", true, false},
                        {"server, DurableCommits off, no profiles", false, false}});
    }
    return 0;
}
