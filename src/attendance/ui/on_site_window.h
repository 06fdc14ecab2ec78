#pragma once
// "On Site": who is on site now, live, with a count per group, the selected holder's photo
// and the evacuation list to print.

#include <QTimer>
#include <QWidget>

#include "attendance/on_site_model.h"
#include "common/datetime.h"

class QLabel;
class QTableView;
class QPushButton;

namespace horalog {

class OnSiteWindow : public QWidget {
    Q_OBJECT
public:
    OnSiteWindow(Tdsrc& store, Clock clock, QWidget* parent = nullptr);

    OnSiteModel& model() { return model_; }
    QLabel* summaryLabel() const { return summary_; }
    QTableView* table() const { return table_; }
    // Reads the list again now when the log moved (the timer does so every second).
    void refresh(bool force = false);
    // The evacuation list in the preview (print or save as PDF from there).
    void print();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showPhoto();

    Tdsrc& store_;
    Clock clock_;
    OnSiteModel model_;
    QTimer timer_;
    QLabel* summary_;
    QTableView* table_;
    QLabel* photo_;
    QPushButton* bPrint_;
    QPushButton* bClose_;
};

}  // namespace horalog
