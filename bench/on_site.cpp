// The On Site list at scale: 5,000 holders and the 1,000,000-row log of bench_storage
// ($HORALOG_BENCH_DIR or /tmp/horalog-bench; run it first). Prints the median and the slowest
// of 20 readings of the list (goal: under 50 ms), and the same on a server database when its
// url is given (the folder's rows copied onto it on a first run):
//   build/bench_on_site postgresql://postgres@/horalog_bench?host=/tmp/pg

#include "people/on_site.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_util.h"
#include "storage/log_table.h"
#include "storage/store.h"

using namespace horalog;

namespace {

void Measure(Tdsrc& store) {
    bench::EnsureBenchHolders(store.src(), 5000);
    std::vector<double> ms;
    size_t people = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const OnSiteList list = ReadOnSite(store.att(), store.src(), ReaderNames{});
        ms.push_back(t.nsecsElapsed() / 1e6);
        people = list.people.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("log rows %lld, on site %zu of 5000 holders: median %.1f ms, slowest %.1f ms\n",
                LogTable(store.att()).count(), people, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("HORALOG_BENCH_DIR", "/tmp/horalog-bench");
    {
        Tdsrc store(folder);
        store.OpenStore();
        if (LogTable(store.att()).count() < 990000) {  // bench_storage cleans up after itself
            std::printf("the log of %s is not the 1,000,000 rows of bench_storage: run it first\n",
                        qPrintable(folder));
            return 1;
        }
        std::printf("embedded files:\n");
        Measure(store);
    }
    if (argc > 1) {
        const QString url = QString::fromLocal8Bit(argv[1]);
        if (!bench::OntoServer(folder, url)) return 1;
        Tdsrc store(folder, url);
        store.OpenStore();
        std::printf("server %s:\n", qPrintable(UrlWithoutPassword(url)));
        Measure(store);
    }
    return 0;
}
