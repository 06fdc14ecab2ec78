// The Debian package: built from the build folder with CPack, unpacked into a temporary root
// and run from there, where no source or build tree is at hand.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/program_run.h"
#include "support/temp_data.h"

using namespace horalog::testing;

namespace {

// Packs the build folder into a Debian archive with cpack, checks that archive's computed
// dependencies, unpacks it with dpkg-deb and inspects both programs with readelf for hardening
// marks and stripped sections. It then checks that the installed files exist, that man renders
// both pages without warnings, and runs the unpacked horalog on a private home: a headless first
// start, a database check and three command-line cases. Tool runs each external program with the
// unchanged system environment and a five-minute default timeout. BuiltWithSanitizers reads the
// CMake cache to decide whether the hardening marks are expected.
ProgramRun Tool(const QString& program, const QStringList& args, int timeoutMs = 300000) {
    return RunToEnd(program, args, QProcessEnvironment::systemEnvironment(), timeoutMs);
}

// The sanitizer build leaves the hardening flags out: its checks take their place.
bool BuiltWithSanitizers() {
    // A missing or unreadable cache yields false, so the hardening marks are then expected.
    QFile cache(BinaryPath("CMakeCache.txt"));
    return cache.open(QIODevice::ReadOnly) && cache.readAll().contains("HORALOG_SANITIZE:BOOL=ON");
}

TEST(Package, BuildsUnpacksAndRunsFromTheInstalledLayout) {
    const QString config = BinaryPath("CPackConfig.cmake");
    if (QStandardPaths::findExecutable("cpack").isEmpty() ||
        QStandardPaths::findExecutable("dpkg-deb").isEmpty() ||
        QStandardPaths::findExecutable("dpkg-shlibdeps").isEmpty() || !QFile::exists(config))
        GTEST_SKIP() << "cpack, dpkg-deb or dpkg-shlibdeps missing (scripts/install-deps.sh "
                        "installs them), or no "
                     << config.toStdString();

    QTemporaryDir work;
    const ProgramRun pack =
        Tool("cpack", {"-G", "DEB", "--config", config, "-B", work.filePath("out")});
    ASSERT_EQ(pack.status, 0) << pack.out.toStdString() << pack.err.toStdString();
    // The glob must match exactly one archive, and the output folder sits in a fresh temporary
    // folder, so no earlier run's archive is counted.
    const QStringList debs = QDir(work.filePath("out")).entryList({"horalog_*.deb"});
    ASSERT_EQ(debs.size(), 1);
    const QString deb = QDir(work.filePath("out")).filePath(debs.front());

    // The Depends field naming the Qt runtime package shows that dpkg-shlibdeps derived it from
    // the linked libraries.
    const ProgramRun depends = Tool("dpkg-deb", {"-f", deb, "Depends"});
    EXPECT_TRUE(depends.out.contains("libqt6core6")) << "dependencies not computed from the "
                                                        "libraries: "
                                                     << depends.out.toStdString();
    const QString root = work.filePath("root");
    ASSERT_EQ(Tool("dpkg-deb", {"-x", deb, root}).status, 0);
    // Built with Debian's hardening flags (the build the tests run), and stripped.
    for (const char* program : {"usr/bin/horalog", "usr/bin/horalog-readersim"}) {
        SCOPED_TRACE(program);
        const ProgramRun elf =
            Tool("readelf", {"-W", "--dynamic", "--program-headers", "--sections", "--dyn-syms",
                             QDir(root).filePath(program)});
        ASSERT_EQ(elf.status, 0) << elf.err.toStdString();
        // A sanitizer build has no hardening flags, so these marks are only required otherwise,
        // while the stripped-section check below holds for both builds.
        if (!BuiltWithSanitizers()) {
            for (const char* mark : {"BIND_NOW", "GNU_RELRO", "__stack_chk_fail"})
                EXPECT_TRUE(elf.out.contains(mark)) << mark;
            // Fortified calls ("__memcpy_chk"), where the program has calls to fortify.
            if (QString(program) == "usr/bin/horalog") EXPECT_TRUE(elf.out.contains("_chk@"));
        }
        for (const char* section : {".symtab", ".debug_info"})
            EXPECT_FALSE(elf.out.contains(section)) << section;
    }
    for (const char* file :
         {"usr/bin/horalog", "usr/bin/horalog-readersim",
          "lib/systemd/system/horalog-capture.service", "usr/share/applications/horalog.desktop",
          "usr/share/icons/hicolor/scalable/apps/horalog.svg", "usr/share/man/man1/horalog.1.gz",
          "usr/share/man/man1/horalog-readersim.1.gz", "usr/share/doc/horalog/copyright",
          "usr/share/bash-completion/completions/horalog"})
        EXPECT_TRUE(QFile::exists(QDir(root).filePath(file))) << file;
    // Pages are only rendered where man exists; MANWIDTH fixes the width so wrapping does not
    // depend on a terminal, and any text on stderr fails the page.
    if (!QStandardPaths::findExecutable("man").isEmpty()) {
        for (const char* page : {"horalog.1.gz", "horalog-readersim.1.gz"}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("MANWIDTH", "80");
            const ProgramRun man = RunToEnd(
                "man", {"--warnings", "-l", QDir(root).filePath("usr/share/man/man1/") + page},
                env);
            EXPECT_EQ(man.status, 0);
            EXPECT_EQ(man.err, "") << page;
        }
    }

    // A headless first start on a fresh data folder, then the check, from the unpacked root.
    const QString horalog = QDir(root).filePath("usr/bin/horalog");
    {
        PrivateHome home;
        // The data folder does not exist yet, so the first start has to create it before the check
        // can read it.
        const QString data = home.path() + "/data-folder";
        const ProgramRun first =
            RunToEnd(horalog, {"--data", data, "--screenshot", home.path() + "/shot.png"},
                     home.environment());
        ASSERT_EQ(first.status, 0) << first.err.toStdString();
        const ProgramRun check =
            RunToEnd(horalog, {"--check-db", "--data", data}, home.environment());
        EXPECT_EQ(check.status, 0) << check.err.toStdString();
        // A freshly created store holds no log records and eight reader rows.
        EXPECT_EQ(check.out,
                  "attend.mdb: ok, 0 log records\nsysdat.mdb: ok, reader table has 8 rows\n");
    }
    struct Case {
        QStringList args;
        int status;
    };
    // Each option must end before anything is written: home.created() stays empty for help,
    // version and an unknown option, which exits with status 2.
    for (const Case& c : {Case{{"--help"}, 0}, Case{{"--version"}, 0}, Case{{"--no-such"}, 2}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        PrivateHome home;
        const ProgramRun run = RunToEnd(horalog, c.args, home.environment(), 20000);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(home.created(), QStringList());
    }
}

}  // namespace
