// Memory under a stream of card numbers never seen before (a cloner's, or a busy site's
// turnover): 1,000,000 reads of distinct cards through a pseudo-terminal, with a repeat window
// of 3 s, resident memory printed at the start and every 100,000 reads. The capture's memory
// per card must stay bounded: the figure at the end should be within 10 MB of the start's.
//   build/bench_distinct_cards [READS]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_util.h"
#include "capture/card_capture.h"
#include "people/door_rights.h"
#include "reader/frames.h"
#include "reader/reader_ports.h"
#include "storage/settings.h"
#include "storage/store.h"

using namespace horalog;

int main(int argc, char** argv) {
    QTemporaryDir folder;
    // Settings of its own: the benchmark changes the reader's device and the repeat window.
    qputenv("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? std::atoi(argv[1]) : 1000000;
    EnsureDataFolder(folder.path());
    Tdsrc store(folder.path());
    store.OpenStore();
    // Each read synced would measure the disk, not the memory.
    store.setDurableCommits(false);
    WriteSettingInt(kRepeatReadSetting, 3);

    bench::ReaderPty pty;
    WriteSettingText("PortDevice1", pty.slave);
    store.src().execute("UPDATE reader SET ENABLE = 1, MODE = 1 WHERE PORTNO = 1");
    ReaderLinks links;
    CardCapture capture(store, links);
    OpenReaderPorts(links, store.src(), capture.hooks(), nullptr);

    // The first reads fill the engine's page caches; memory is measured from there.
    constexpr int kWarmUp = 20000;
    long startKb = 0;
    QElapsedTimer took;
    took.start();
    int unanswered = 0;
    for (int i = 0; i < reads; ++i) {
        if (!pty.exchange(CardFrame(10000000 + i)).endsWith("~\xFF")) ++unanswered;
        if (i + 1 == kWarmUp) {
            startKb = bench::ResidentKb();
            std::printf("after %d reads: resident %.1f MB\n", i + 1, startKb / 1024.0);
        } else if ((i + 1) % 100000 == 0) {
            std::printf("after %d reads: resident %.1f MB (%.0f reads/s)\n", i + 1,
                        bench::ResidentKb() / 1024.0, (i + 1) * 1000.0 / took.elapsed());
        }
        std::fflush(stdout);
    }
    const long endKb = bench::ResidentKb();
    std::printf(
        "%d reads of distinct cards, %d unanswered: resident %.1f MB at the start, %.1f "
        "MB at the end (%+.1f MB)\n",
        reads, unanswered, startKb / 1024.0, endKb / 1024.0, (endKb - startKb) / 1024.0);
    CloseReaderPorts(links);
    return 0;
}
