// Password guessing against the web reporter: 20 clients send a wrong password as fast as
// they can for 10 s while one client that logged in before reads /today every 20 ms. Prints
// the known client's pages and their median, 99th percentile and slowest time (the target:
// every page within 100 ms), the guessers' answers by status and per second, and how many slow
// password hashes ran. One line per figure.
//   build/bench_web_guessing [password|operators] [SECONDS]
#include <httplib.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/paths.h"
#include "net/web_reporter.h"
#include "people/login.h"
#include "people/operators.h"
#include "storage/log_table.h"
#include "storage/store.h"

using namespace horalog;

// Runs in order: a fresh store in a temporary folder, 100 log rows, the reporter started, the
// right password checked once, then the known client timed while twenty threads guess. The exit
// code is 0 only when every timed page answered 200 and took at most 100 ms.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool operators = argc > 1 && QString(argv[1]) == "operators";
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir dir;
    SetDataFolder(dir.path());
    EnsureDataFolder(dir.path());
    Tdsrc store(dir.path());
    store.OpenStore();
    {
        Transaction t(store.att());
        for (int i = 0; i < 100; ++i) {
            // One row a minute going back from now (i = 0 to 99); the third field cycles 1000 to
            // 1019 and the fourth alternates 1 and 2, so /today has rows to show.
            LogRecord r{0, SystemClock()().addSecs(-60.0 * i), 1000 + i % 20, 1 + i % 2, 1, 0};
            LogTable(store.att()).append(r);
        }
        t.commit();
    }
    WebAccess access;
    // Either way the known client sends gina / night: as an operator's own password here, or as
    // the single page password whose hash is set below.
    if (operators) {
        access.operators = true;
        Operators(store.src()).add("gina", "", Role::Guard, "first");
        Operators(store.src()).setOwnPassword("gina", "night");
    } else {
        access.passwordHash = HashPassword("night");
    }
    WebReporter web;
    if (const QString error = web.start(0, dir.path(), access); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    httplib::Client known("127.0.0.1", web.port());
    // Keep-alive lets the timed pages reuse one connection, so each time is the answer alone and
    // not a new connection as well.
    known.set_keep_alive(true);
    known.set_basic_auth("gina", "night");
    // Checked before any guesser starts, so a refusal here is the configuration's doing and not
    // the guessing's.
    if (auto r = known.Get("/today"); !r || r->status != 200) {
        std::fprintf(stderr, "the right password is refused\n");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::atomic<long> refused{0}, tooMany{0}, other{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 20; ++i)
        guessers.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", web.port());
            c.set_basic_auth("gina", ("guess" + std::to_string(i)).c_str());
            while (!stop) {
                // No response at all, such as a dropped connection, counts as other, as does any
                // status but 401 and 429.
                auto res = c.Get("/today");
                (!res                 ? other
                 : res->status == 401 ? refused
                 : res->status == 429 ? tooMany
                                      : other)++;
            }
        });
    std::vector<double> ms;
    long failed = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
        const auto t0 = std::chrono::steady_clock::now();
        auto res = known.Get("/today");
        // Failed pages are timed too, so a slow refusal still counts against the 100 ms target.
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        if (!res || res->status != 200) ++failed;
        // The pause caps the known client at about 50 pages a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Each guesser ends its current request before seeing the flag, so join waits for at most one
    // answer per thread.
    stop = true;
    for (auto& t : guessers) t.join();
    std::sort(ms.begin(), ms.end());
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long within = std::count_if(ms.begin(), ms.end(), [](double v) { return v <= 100; });
    std::printf("login: %s, %d s, 20 guessers\n", operators ? "operators" : "page password",
                seconds);
    std::printf("known client pages: %zu, not 200: %ld, within 100 ms: %ld\n", ms.size(), failed,
                within);
    // The loop body runs at least once, so ms is never empty; with 480 pages the median is ms[240]
    // and the p99 ms[475].
    std::printf("known client page: median %.2f ms, p99 %.2f ms, slowest %.2f ms\n",
                ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
    std::printf("guessers: %ld x 401, %ld x 429, %ld other; %.0f answers/s\n", refused.load(),
                tooMany.load(), other.load(), (refused + tooMany + other) / elapsed);
    std::printf("slow password hashes run: %ld\n", web.passwordChecks());
    web.stop();
    return failed == 0 && within == long(ms.size()) ? 0 : 1;
}
