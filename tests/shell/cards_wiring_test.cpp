// The Card Manager printouts launched from the window: their dialog, "Confirm", the preview
// saved as PDF and read back, then "Cancel" on the dialog that comes again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "printing/ui/report_preview.h"
#include "shell/ui/main_window.h"
#include "shell/ui/program.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/modal_script.h"
#include "support/recording_ports.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Settings are cleared and holder ANN (card 101) is stored in a scoped store that closes before
// the program opens the same folder.
TEST(CardsWiring, CardManagerPrintoutsPreviewUntilCancelled) {
    QSettings(SettingsFilePath(), QSettings::IniFormat).clear();
    TempDataFolder data;
    RecordingMessages messages;
    Program program(messages);
    EnsureDataFolder(data.path());
    {
        Tdsrc store(data.path());
        store.OpenStore();
        HolderRecord ann;
        ann.cardno = 101;
        ann.name = "ANN";
        StaffTable(store.src()).append(ann);
    }
    ASSERT_TRUE(program.start(data.path())) << messages.last().toStdString();
    TTimeRec& w = *program.window();
    // Drops the connections from the window's closed signal to the application object, so the
    // final w.close() does not reach qApp.
    QObject::disconnect(&w, &TTimeRec::closed, qApp, nullptr);
    // Logging in enables the printout actions checked below.
    w.loginState().setLoggedIn(true);  // as Administrator
    messages.clear();

    // Each case holds the action name, the caption of its selection dialog and the title of its
    // preview.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"actPrintCards", "Print Member Card", "Member Cards"},
        {"actPrintMembers", "Select Staffs", "Member List"},
    };
    QTemporaryDir out;
    for (const auto& [action, caption, title] : cases) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(w.action(action) && w.action(action)->isEnabled());
        const QString pdf = out.filePath(QString(action) + ".pdf");
        auto confirm = [](QDialog* d) {
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == "Confirm") return b->click();
            ADD_FAILURE() << "no Confirm";
        };
        // Dialogs come in this order: Confirm on the selection, the preview saves a PDF and is
        // rejected, the file dialog gets the path, then the selection dialog reappears and is
        // rejected, which ends the run.
        ModalScript script({
            {caption, confirm},
            {title,
             [](QDialog* d) {
                 auto* preview = qobject_cast<ReportPreview*>(d);
                 ASSERT_TRUE(preview) << d->metaObject()->className();
                 preview->savePdfAction()->trigger();
                 preview->reject();
             }},
            {"Save as PDF",
             [pdf](QDialog* d) {
                 // The file name box is found by its object name and set to the case's PDF path.
                 auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                 ASSERT_TRUE(name);
                 name->setText(pdf);
                 d->accept();
             }},
            {caption, [](QDialog* d) { d->reject(); }},
        });
        w.action(action)->trigger();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected, QStringList());
        ASSERT_TRUE(QFileInfo::exists(pdf)) << messages.texts().join("|").toStdString();
        QProcess text;
        // pdftotext turns the saved PDF back into text; finding ANN shows that the stored holder
        // was printed.
        text.start("/usr/bin/pdftotext", {"-layout", pdf, "-"});
        ASSERT_TRUE(text.waitForFinished(20000));
        EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("ANN"));
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
    }
    w.close();
}

}  // namespace
