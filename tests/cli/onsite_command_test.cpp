// `horalog onsite`: the evacuation list as text and as a PDF, without a display.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "storage/decision.h"
#include "storage/log_table.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/program_run.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Fills a data folder with two holders, each with one read: ANN admitted and BOB refused for lack
// of a right. It then runs `horalog onsite` three ways. Plain, the list goes to standard output
// and holds ANN, not BOB, and a count of one person. With --pdf and a path, standard output stays
// empty, and the PDF, turned into text by pdftotext with its layout kept, holds the title, ANN,
// [1] and the count, still without BOB. With --pdf but no path, the command exits with status 2. A
// refused read therefore puts nobody on site.
TEST(OnSiteCommand, PrintsTheListAndWritesItsPdf) {
    TempDataFolder data;
    EnsureDataFolder(data.path());
    {
        Tdsrc store(data.path());
        store.OpenStore();
        for (auto [card, name, decision] :
             {std::tuple{1, "ANN", Decision::Admitted}, std::tuple{2, "BOB", Decision::NoRight}}) {
            HolderRecord h;
            h.cardno = card;
            h.name = name;
            StaffTable(store.src()).append(h);
            LogRecord r{0, EncodeDateTime(2026, 12, 11, 8, card, 0), card, 1, 1, 0};
            r.decision = int(decision);
            LogTable(store.att()).append(r);
        }
    }
    PrivateHome home;
    const QString program = BinaryPath("horalog");
    ProgramRun run = RunToEnd(program, {"--data", data.path(), "onsite"}, home.environment());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("  ANN ")) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("BOB")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(" 1 person on site")) << run.out.toStdString();

    QTemporaryDir out;
    const QString pdf = out.filePath("evacuation.pdf");
    run = RunToEnd(program, {"--data", data.path(), "onsite", "--pdf", pdf}, home.environment());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    QProcess text;
    text.start("/usr/bin/pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"On Site", "ANN", "[1]", "1 person on site"})
        EXPECT_TRUE(page.contains(expected)) << expected << "\n" << page.toStdString();
    EXPECT_FALSE(page.contains("BOB"));

    run = RunToEnd(program, {"--data", data.path(), "onsite", "--pdf"}, home.environment());
    EXPECT_EQ(run.status, 2);
}

}  // namespace
