#pragma once
// Small helpers shared by the benchmark programs.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/migrate_command.h"
#include "people/photos.h"
#include "storage/postgres_driver.h"
#include "storage/staff_table.h"

namespace horalog::bench {

// A field of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" peak).
inline long StatusKb(const char* field = "VmRSS:") {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string name(field);
    while (std::getline(f, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
    return 0;
}

inline long ResidentKb() { return StatusKb("VmRSS:"); }

// A raw pseudo-terminal: the benchmark plays the reader on master, the program opens slave.
struct ReaderPty {
    ReaderPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
        // Held open so that the master never sees a hang-up between the program's opens.
        keep = open(ptsname(master), O_RDWR | O_NOCTTY);
        termios tio;
        tcgetattr(keep, &tio);
        cfmakeraw(&tio);
        tcsetattr(keep, TCSANOW, &tio);
    }
    ~ReaderPty() {
        close(keep);
        close(master);
    }
    // Writes a frame and runs events until the reader's answer ("...~\xFF") is back or
    // timeoutMs passed; the bytes read.
    QByteArray exchange(const QByteArray& frame, int timeoutMs = 2000) {
        QElapsedTimer t;
        t.start();
        (void)!write(master, frame.constData(), frame.size());
        QByteArray answer;
        while (!answer.endsWith("~\xFF") && t.elapsed() <= timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char buf[64];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) answer.append(buf, int(n));
            }
        }
        return answer;
    }
    int master = -1;
    int keep = -1;
    QString slave;
};
inline long PeakRssMb() { return StatusKb("VmHWM:") / 1024; }

// A photo that compresses like a face, not like a flat fill; different per seed.
inline QByteArray NoisyPhoto(unsigned seed = 12345) {
    Picture p = WhitePicture(kPhotoWidth, kPhotoHeight);
    unsigned state = seed;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            state = state * 1103515245u + 12345u;
            std::uint8_t* px = p.pixel(x, y);
            const int noise = int((state >> 16) & 0x1F);
            px[0] = std::uint8_t(noise + x / 2);
            px[1] = std::uint8_t(noise + y / 2);
            px[2] = std::uint8_t(noise + 60);
        }
    QByteArray blob;
    PhotoToBlob(blob, p);
    return blob;
}

// Holders 1 to n ("Holder N", every reader right), made once and kept between runs.
inline void EnsureBenchHolders(Connection& src, int n) {
    StaffTable staff(src);
    if (staff.count() >= n) return;
    Transaction t(src);
    for (int card = 1; card <= n; ++card) {
        if (staff.byCard(card)) continue;
        HolderRecord h;
        h.cardno = card;
        h.name = QString("Holder %1").arg(card);
        h.com.fill(true);
        staff.append(h);
    }
    t.commit();
}

// Puts the rows of the data folder onto the server database of url once: migrates them when
// its log is empty (a first run), else keeps what an earlier run put there.
inline bool OntoServer(const QString& folder, const QString& url) {
    {
        auto server = OpenServerDatabase(url, OpenMode::ReadWrite);
        if (server->hasTable("recorder")) {
            auto q = server->prepare("SELECT count(*) FROM recorder");
            if (q.next() && q.value(0).toLongLong() > 0) {
                // An earlier run's copy is brought to this version's schema, as a station's
                // start would; the read-only connections measured do not.
                UpgradeServerSchema(*server);
                return true;
            }
        }
    }
    QTextStream out(stdout), err(stderr);
    std::printf("copying %s onto the server (once)\n", qPrintable(folder));
    return RunMigrateCommand({"migrate", "--to", url}, folder, out, err) == 0;
}

}  // namespace horalog::bench
