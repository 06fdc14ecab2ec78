/*
 * Builds and runs the main window: the clock band, the live log grid, the status bar, every
 * command from the menu table and the notification icon. It reaches the store directly and the
 * capture side only through hooks_. Construction builds the widgets, then one hidden QAction per
 * named row. An action turns visible only when setCommand gives it a handler, and applyLogin, run
 * on every login change, enables each action by its first row's gate. start opens the store and
 * reader ports, restores layout and column widths, shows the window and ends with
 * windowCreationStep, which logs out and applies stored settings. closeSteps runs once from
 * closeEvent and saves the layout, widths and the hide-on-startup mark.
 */
#include "shell/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QVBoxLayout>

#include "common/format.h"
#include "common/paths.h"
#include "common/ports.h"
#include "common/texts.h"
#include "people/holders.h"
#include "people/ui/password_dialogs.h"
#include "shell/clock_face.h"
#include "shell/live_log_model.h"
#include "shell/menu_table.h"
#include "shell/ui/about_box.h"
#include "shell/ui/clock_face_widget.h"
#include "storage/audit.h"
#include "storage/log_table.h"
#include "storage/lookups.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "storage/ui/layouts.h"

namespace horalog {

namespace {

// The window title, also the tray tooltip; the two prefixes name the stored window layout settings
// and the grid column width settings.
constexpr const char* kTitle = "Horalog";
constexpr const char* kFormPrefix = "MainForm";
constexpr QSize kFirstStartSize(960, 680);
constexpr const char* kGridPrefix = "InfoGrid";

// A column's width on first start: its title and the widest text it shows, in the grid's own
// font, so no font or locale cuts a date or a name. The last shown column (the door's
// decision) stretches to the window's width.
int ColumnWidthFor(int column, const QTableView& grid, QStringList samples = {}) {
    const QFontMetrics cell = grid.fontMetrics();
    const QHeaderView& header = *grid.horizontalHeader();
    const QFontMetrics title = header.fontMetrics();
    // Each column gets its own sample texts. Any column not listed, the reader column among them,
    // uses a port and an error text plus whatever samples the caller passes.
    switch (column) {
        case LiveLogModel::ColTime:
            // Every month and weekday name, at the widest hours of both halves of the day.
            for (int month = 1; month <= 12; ++month)
                for (int day = 22; day <= 28; ++day)
                    for (int hour : {0, 12})
                        samples << LiveLogModel::timeText(
                            EncodeDateTime(2026, month, day, hour, 58, 58));
            break;
        case LiveLogModel::ColCard:
            samples << "[16777215]";
            // A holder name of the maximum length, made of wide 'n' letters, followed by a suffix.
            samples << QString(kHolderNameMaxLength, 'n') + ", DEFAULT";
            break;
        case LiveLogModel::ColMode:
            for (int mode : {0, 1, 2, 5}) samples << ModeName(mode);
            break;
        default:
            samples << "COM8"
                    << "ERROR";
            break;
    }
    int width = 0;
    for (const QString& s : samples) width = std::max(width, cell.horizontalAdvance(s));
    width += 2 + 8;  // text starts 2 pixels in; room on the right before the next column
    // The header caption is measured in the header's own font, with the style's margin on both
    // sides, and the larger width wins. For example, 90 px of cell text gives 100, while a 40 px
    // caption with a 4 px margin gives 56, so 100 is used.
    const QString caption = grid.model()->headerData(column, Qt::Horizontal).toString();
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    return std::max(width, title.horizontalAdvance(caption) + 2 * margin + 8);
}

// Cell text 2 pixels right of and below the cell's top left corner.
class LiveLogDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the background, selection and focus with the text removed, then draws
    // the text itself, so only the text's position differs from the default.
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        p->save();
        // Selected rows use the highlighted text colour, so the text stays readable on the
        // selection.
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                   : QPalette::Text));
        p->setFont(o.font);
        // adjusted(2, 2, -1, 0) gives the 2-pixel offset; the text stays on one line to match the
        // grid, which does not wrap.
        p->drawText(o.rect.adjusted(2, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    text);
        p->restore();
    }
};

// The notification icon's images: a small clock face whose hand goes round.
QList<QIcon> trayImages() {
    // Four frames, with the red hand at 0, 15, 30 and 45 seconds. trayTimer_ steps through them
    // every 500 ms, so the hand turns a full round in two seconds.
    QList<QIcon> images;
    for (int quarter = 0; quarter < 4; ++quarter) {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(2, 2, 28, 28));
        const ClockFace f = ClockFaceGeometry(QSize(32, 32), QTime(0, 0, quarter * 15));
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(f.centre, ClockPoint(f.centre, 12, f.second.angle));
        p.setPen(QPen(Qt::black, 2));
        // A fixed black hand of length 8, shorter than the red one's 12, drawn on top of it.
        p.drawLine(f.centre, ClockPoint(f.centre, 8, 0));
        images << QIcon(pm);
    }
    return images;
}

}  // namespace

// With no prompts object, the window makes and owns Qt password dialogs; a prompts object that is
// passed in is used but not owned.
TTimeRec::TTimeRec(Tdsrc& store, Messages& messages, PasswordPrompts* prompts, Clock clock,
                   QWidget* parent)
    : QMainWindow(parent), store_(store), messages_(messages), clock_(std::move(clock)) {
    if (!prompts) {
        ownPrompts_ = std::make_unique<QtPasswordPrompts>(this);
        prompts = ownPrompts_.get();
    }
    prompts_ = prompts;
    setWindowTitle(kTitle);
    setMinimumSize(320, 504);
    buildWindow();
    buildCommands();
    buildTray();
    // applyLogin also runs once directly, so every action has its gate and tooltip before anyone
    // logs in.
    connect(&login_, &LoginState::changed, this, &TTimeRec::applyLogin);
    applyLogin(false);
    // Filtering the whole application lets eventFilter see every key and mouse event, dialogs
    // included, for the idle logout.
    qApp->installEventFilter(this);

    // Only set up here; start() starts it.
    tickTimer_.setInterval(1000);
    connect(&tickTimer_, &QTimer::timeout, this, &TTimeRec::secondTick);

    // The store's hooks can run after the window is gone; the QPointer makes each hook do nothing
    // then.
    QPointer<TTimeRec> self(this);
    // On store close, the readers are closed, the feedback images cleared, the grid hidden and the
    // model detached.
    store_.addCloseHook([self] {
        if (!self) return;
        if (self->hooks_.closeReaderLinks) self->hooks_.closeReaderLinks();
        if (self->hooks_.clearFeedback) self->hooks_.clearFeedback();
        self->RefreshLiveLog(false);
        QApplication::processEvents();
    });
    // On reopen, the ports open again only if the reader table checks out (see OpenReaderPorts),
    // and the log is reloaded and shown.
    store_.addReopenHook([self] {
        if (!self) return;
        self->OpenReaderPorts();
        self->RefreshLiveLog(true);
    });
}

TTimeRec::~TTimeRec() = default;

// An empty text hides the red banner, so clearing an alarm means calling this with an empty
// string.
void TTimeRec::ShowStoreAlarm(const QString& text) {
    storeAlarm_->setText(text);
    storeAlarm_->setVisible(!text.isEmpty());
}

void TTimeRec::buildWindow() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    storeAlarm_ = new QLabel(central);
    storeAlarm_->setObjectName("storeAlarm");
    storeAlarm_->setStyleSheet(
        "QLabel { background: #c00000; color: white; font-weight: bold; padding: 6px; }");
    storeAlarm_->setWordWrap(true);
    storeAlarm_->hide();
    layout->addWidget(storeAlarm_);

    auto* band = new QWidget(central);
    // The band has a fixed height; the clock in the middle takes all spare width, between the
    // fixed 173 px webcam column and the fixed 133 px right column.
    band->setFixedHeight(319);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);

    // Webcam column: never shown in this system (CamEnable is stored false at every start).
    webcam_ = new QWidget(band);
    webcam_->setFixedWidth(173);
    auto* camLayout = new QVBoxLayout(webcam_);
    camLayout->addWidget(new QGroupBox("Webcam", webcam_));
    captureGroup_ = new QGroupBox("Capture", webcam_);
    auto* captureLayout = new QVBoxLayout(captureGroup_);
    captureLayout->setContentsMargins(2, 2, 2, 2);
    capture_ = new QLabel(captureGroup_);
    capture_->setFixedSize(160, 120);
    capture_->setScaledContents(true);
    captureLayout->addWidget(capture_, 0, Qt::AlignCenter);
    captureGroup_->hide();  // shown only while it holds a picture
    camLayout->addWidget(captureGroup_);
    webcam_->hide();
    bandLayout->addWidget(webcam_);

    clock_face_ = new ClockFaceWidget(clock_, band);
    clock_face_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    bandLayout->addWidget(clock_face_, 1);

    auto* right = new QWidget(band);
    right->setFixedWidth(133);
    auto* rightLayout = new QVBoxLayout(right);
    // The photo (120 wide) and the group's frame need 126 of the 133.
    rightLayout->setContentsMargins(2, 2, 2, 2);
    rightLayout->setSpacing(3);
    photoGroup_ = new QGroupBox("Photo", right);
    auto* photoLayout = new QVBoxLayout(photoGroup_);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photo_ = new QLabel(photoGroup_);
    photo_->setFixedSize(120, 160);
    photo_->setScaledContents(true);
    photo_->hide();  // shown only while it holds a holder's photo
    photoLayout->addWidget(photo_, 0, Qt::AlignCenter);
    photoGroup_->setFixedHeight(160 + 24);
    rightLayout->addWidget(photoGroup_);

    inOut_ = new QLabel("OUT", right);
    inOut_->setObjectName("IOPanel");
    inOut_->setAlignment(Qt::AlignCenter);
    QFont io("Arial Black");
    io.setPointSize(16);
    io.setWeight(QFont::Black);
    inOut_->setFont(io);
    inOut_->setFrameShape(QFrame::Panel);
    inOut_->setFrameShadow(QFrame::Sunken);
    // Through the filter, a press on the label works as a click (see eventFilter).
    inOut_->installEventFilter(this);
    // Stays hidden until windowCreationStep reads AutoInOut.
    inOut_->hide();
    rightLayout->addWidget(inOut_);
    // Gives the panel its starting OUT text and red colour.
    SetIOState(false);

    doorOpen_ = new QPushButton("DOOR OPEN", right);
    doorOpen_->setObjectName("bDoorOpen");
    // Shown or hidden by the DoorOpenEnable setting in windowCreationStep.
    doorOpen_->hide();
    rightLayout->addWidget(doorOpen_);
    bLogin_ = new QPushButton("Login", right);
    // These three buttons copy their actions' visible and enabled states, as wired in
    // buildCommands.
    bOffline_ = new QPushButton("Offline Reader", right);
    bLogout_ = new QPushButton("Logout", right);
    for (auto* b : {bLogin_, bOffline_, bLogout_}) rightLayout->addWidget(b);
    rightLayout->addStretch(1);
    bandLayout->addWidget(right);
    layout->addWidget(band);

    portProblems_ = new QLabel(central);
    portProblems_->setObjectName("portProblems");
    portProblems_->setStyleSheet("QLabel { color: #b00000; padding: 2px 4px; }");
    portProblems_->hide();
    layout->addWidget(portProblems_);

    // The group title also serves as the record count line; see showCount.
    logGroup_ = new QGroupBox("no record", central);
    auto* logLayout = new QVBoxLayout(logGroup_);
    logLayout->setContentsMargins(2, 2, 2, 2);
    model_ = new LiveLogModel(store_, this);
    grid_ = new QTableView(logGroup_);
    grid_->setObjectName("InfoGrid");
    grid_->setModel(model_);
    grid_->setItemDelegate(new LiveLogDelegate(grid_));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setWordWrap(false);
    grid_->setToolTip(QString());  // "Double click to add name and access control." is not shown
    grid_->verticalHeader()->hide();
    // Fixed row heights: the view never measures a million rows.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font height plus 6, leaving room for the delegate's 2-pixel top offset.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // The door's decision, last, takes what the others leave.
    for (int c = 0; c < LiveLogModel::ColDoor; ++c) grid_->setColumnWidth(c, measuredWidth(c));
    // The lock column is hidden again in start, after the stored widths are applied.
    grid_->setColumnHidden(LiveLogModel::ColLock, true);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key events go to the grid and mouse events to its viewport, so both are watched.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    connect(grid_, &QTableView::clicked, this, &TTimeRec::currentRowFeedback);
    logLayout->addWidget(grid_);
    layout->addWidget(logGroup_, 1);
    setCentralWidget(central);

    statusClock_ = new QLabel(this);
    statusClock_->setFixedWidth(300);
    mailPanel_ = new QLabel(this);
    mailPanel_->setFixedWidth(50);
    statusBar()->addWidget(statusClock_);
    statusBar()->addWidget(mailPanel_);
    statusBar()->setSizeGripEnabled(true);
}

// Makes menus on demand from a '>' path, building the parents first through recursion. For
// example, '&Reports>Spreadsheet>IN/OUT Pairs (Late and Early Leave)' makes '&Reports', then
// 'Spreadsheet' under it, then the last part. Each path is made once and kept in menus_, so
// menuOrder_ lists every parent before its children.
QMenu* TTimeRec::menuFor(const QString& path) {
    if (auto it = menus_.constFind(path); it != menus_.constEnd()) return *it;
    const int cut = path.indexOf('>');
    QMenu* menu = nullptr;
    if (cut < 0) {
        menu = menuBar()->addMenu(path);
    } else {
        const int last = path.lastIndexOf('>');
        // Splits at the last '>', so only the final part is the new title and the rest names the
        // parent.
        menu = menuFor(path.left(last))->addMenu(path.mid(last + 1));
    }
    // Collapsible separators keep two separators from showing side by side when the entries
    // between them are hidden.
    menu->setSeparatorsCollapsible(true);
    menu->setToolTipsVisible(true);  // a disabled entry tells who may use it
    menus_.insert(path, menu);
    menuOrder_ << menu;
    return menu;
}

// Goes through the table once. Separators go on their menu, and each named row adds its action to
// its menu. A name seen before reuses the same QAction, so About and Exit are one action each on
// two menus. Every action starts hidden and shows once setCommand gives it a handler.
void TTimeRec::buildCommands() {
    logMenu_ = new QMenu(this);
    logMenu_->setToolTipsVisible(true);
    trayMenu_ = new QMenu(this);
    for (const MenuRow& row : MenuTable()) {
        const QString path = row.menu;
        // The pseudo paths pick the pop-up and tray menus; kNoMenu rows get an action on no menu,
        // reached only by name.
        QMenu* menu = path == kLiveLogMenu ? logMenu_
                      : path == kTrayMenu  ? trayMenu_
                      : path == kNoMenu    ? nullptr
                                           : menuFor(path);
        if (!row.name) {
            if (menu) menu->addSeparator();
            continue;
        }
        QAction* a = actions_.value(row.name);
        if (!a) {
            a = new QAction(row.caption, this);
            a->setObjectName(row.name);
            a->setCheckable(row.checkable);
            a->setVisible(false);
            actions_.insert(row.name, a);
        }
        if (menu) menu->addAction(a);
    }
    setCommand(kActLogin, [this] { Login(); });
    setCommand(kActTrayLogin, [this] { Login(); });
    setCommand(kActLogout, [this] { Logout(); });
    setCommand(kActSetPassword, [this] { SetPassword(); });
    setCommand(kActHideToSystray, [this] { HideToSystray(); });
    setCommand(kActExit, [this] { Exit(); });
    setCommand(kActAbout, [this] { About(); });
    setCommand(kActShowMe, [this] { ShowMe(); });
    setCommand(kActDoorOpen, [this] {
        if (hooks_.doorOpenClicked) hooks_.doorOpenClicked();
    });
    // Saves the check mark at once; closeSteps writes it again at close.
    setCommand(kActHideOnStartup, [this] {
        WriteSettingBool("HideOnStartup", action(kActHideOnStartup)->isChecked());
    });

    // Keeps a button's enabled and visible states equal to its action's, and makes a click trigger
    // the action; sync runs once now to copy the current states.
    auto follow = [](QPushButton* b, QAction* a) {
        auto sync = [b, a] {
            b->setEnabled(a->isEnabled());
            b->setVisible(a->isVisible());
        };
        QObject::connect(a, &QAction::changed, b, sync);
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
        sync();
    };
    follow(bLogin_, action(kActLogin));
    follow(bLogout_, action(kActLogout));
    follow(bOffline_, action(kActOffline));
    // The door button shows by its own setting; only its gate follows the command.
    QAction* door = action(kActDoorOpen);
    // The tooltip is copied only when it differs from the text, because QAction returns its text
    // as the tooltip when none is set; an enabled door action therefore leaves the button with no
    // tooltip.
    connect(door, &QAction::changed, doorOpen_, [this, door] {
        doorOpen_->setEnabled(door->isEnabled());
        doorOpen_->setToolTip(door->toolTip() == door->text() ? QString() : door->toolTip());
    });
    connect(doorOpen_, &QPushButton::clicked, door, &QAction::trigger);

    // The pop-up opens only if at least one of its entries is visible, that is, has a handler.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        for (QAction* a : logMenu_->actions())
            if (a->isVisible()) {
                logMenu_->popup(grid_->viewport()->mapToGlobal(pos));
                return;
            }
    });
}

// Does nothing for a name with no action or no table row. A second call for the same name first
// drops the earlier handler. A row marked hidden stays invisible even with a handler. updateMenus
// then shows or hides each menu by its entries.
void TTimeRec::setCommand(const QString& name, std::function<void()> handler) {
    QAction* a = action(name);
    const MenuRow* row = FindCommand(name);
    if (!a || !row) return;
    if (handled_.value(name)) disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    handled_.insert(name, true);
    a->setVisible(!row->hidden);
    updateMenus();
}

QAction* TTimeRec::action(const QString& name) const {
    return actions_.value(name);
}

// A menu whose entries are all separators or hidden is hidden too; for example, Card Manager stays
// off the bar until one of its commands gets a handler.
void TTimeRec::updateMenus() {
    // Deepest menus first, so a parent sees whether its sub-menus are shown.
    for (auto it = menuOrder_.rbegin(); it != menuOrder_.rend(); ++it) {
        bool any = false;
        for (QAction* a : (*it)->actions())
            if (!a->isSeparator() && a->isVisible()) any = true;
        (*it)->menuAction()->setVisible(any);
    }
}

// Ignores the signal's argument and reads the role from login_. Each named action is set once,
// through its first row: when disabled it gets the gate's tooltip, when enabled an empty one.
// Every login change also counts as activity for the idle logout.
void TTimeRec::applyLogin(bool) {
    const std::optional<Role> role = login_.role();
    for (const MenuRow& row : MenuTable()) {
        if (!row.name) continue;
        QAction* a = actions_.value(row.name);
        // An action shared by two menus takes the gate of its first row.
        const MenuRow* first = FindCommand(row.name);
        if (first != &row) continue;
        const bool enabled = EnabledFor(row.gate, role);
        a->setEnabled(enabled);
        a->setToolTip(enabled ? QString() : GateTip(row.gate));
    }
    lastActivity_ = clock_();
}

void TTimeRec::buildTray() {
    trayImages_ = trayImages();
    // Shows the first frame until trayTimer_ starts cycling.
    tray_ = new QSystemTrayIcon(trayImages_.first(), this);
    tray_->setToolTip(kTitle);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::DoubleClick) ShowMe();
            });
    trayTimer_.setInterval(500);
    connect(&trayTimer_, &QTimer::timeout, this, [this] {
        // Wraps after the last frame: 0, 1, 2, 3, 0, and so on.
        trayImage_ = (trayImage_ + 1) % trayImages_.size();
        tray_->setIcon(trayImages_[trayImage_]);
    });
}

bool TTimeRec::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TTimeRec::start() {
    statusClock_->setText(StatusClockText(clock_()));  // no blank panel until the first tick
    tickTimer_.start();
    // Notification icon step
    try {
        // If the store cannot open, the error is shown, the tick timer stopped again and start
        // returns false.
        if (!store_.isOpen()) store_.OpenStore();
    } catch (const StoreError& e) {
        tickTimer_.stop();
        messages_.plain(e.what());
        return false;
    }
    // Links are created before the ports open; each hook is optional.
    if (hooks_.createReaderLinks) hooks_.createReaderLinks();
    OpenReaderPorts();
    // Set before the window is shown, because this mark decides below whether it is shown.
    action(kActHideOnStartup)->setChecked(ReadSettingBool("HideOnStartup", false));
    // The first start shows the live log's columns, the photo and the buttons, centred.
    LoadFormLayout(kFormPrefix, this, sizeHint().expandedTo(kFirstStartSize));
    // The reader column also fits this station's reader names, known once the store is open.
    try {
        const ReaderNames names = ReaderDescriptions(store_.src());
        readerNames_ = QStringList(names.begin(), names.end());
        // Only the reader column is measured again, now with this station's reader names; a store
        // error keeps the width measured from the font.
        grid_->setColumnWidth(LiveLogModel::ColReader, measuredWidth(LiveLogModel::ColReader));
    } catch (const DbError&) {
    }
    // The widths measured from the font stand until the operator has stored others.
    for (int c = 0; c < LiveLogModel::ColumnCount; ++c) {
        // A stored width beats the measured one; for example, InfoGrid_2 stored as 150 makes
        // column 2 150 wide.
        const QString name = gridWidthSetting(c);
        if (SettingExists(name))
            grid_->setColumnWidth(c, ReadSettingInt(name, grid_->columnWidth(c)));
    }
    // Hidden again after the stored widths are set.
    grid_->setColumnHidden(LiveLogModel::ColLock, true);
    RefreshLiveLog(true);
    if (trayAvailable()) {
        tray_->show();
        trayTimer_.start();
    }
    // Without a notification area there is no way back from hiding: always show then.
    if (!action(kActHideOnStartup)->isChecked() || !trayAvailable()) show();
    ShowRecordCount();
    if (hooks_.armMailTimer) hooks_.armMailTimer();

    // Runs last, once the window is shown or left hidden as set.
    windowCreationStep();
    return true;
}

// Every run starts logged out, with the webcam setting stored false; then it applies the stored
// settings for the IN/OUT panel, the door button, speech and the web reporter.
void TTimeRec::windowCreationStep() {
    Logout();
    WriteSettingBool("CamEnable", false);
    // EmailEnabled is stored false by the mail queue's start step (armMailTimer).
    inOut_->setVisible(ReadSettingBool("AutoInOut", false));

    const QString photos = PhotosFolder();
    if (!QDir(photos).exists() && !QDir().mkpath(photos)) {
        messages_.error("Cannot create directory: " + photos);
        return;  // the rest of the creation is skipped for this run
    }
    // On failure above, the clock face and the later settings stay as they were.
    clock_face_->start();
    webcam_->setVisible(ReadSettingBool("CamEnable", false));
    action(kActHideWebcam)->setChecked(!webcam_->isVisible());
    // At start, the newest row's photo and capture show, as after a read.
    if (model_->count() > 0) {
        if (auto last = model_->record(int(model_->count() - 1)); last && hooks_.showFeedback)
            hooks_.showFeedback(last->cardno, last->systime);
    }
    // Sets the IN/OUT state for the current time right away.
    if (hooks_.evaluateAutoIO) hooks_.evaluateAutoIO(clock_());

    doorOpen_->setVisible(ReadSettingBool("DoorOpenEnable", false));
    const int port = ReadSettingInt("DoorOpenPortNo", 1);
    // A port outside 1 to 8 keeps the caption "DOOR OPEN".
    if (hooks_.readerDesc && port >= 1 && port <= 8)
        doorOpen_->setText(hooks_.readerDesc(port) + "->OPEN");  // as after the set-up

    action(kActSpeech)->setChecked(ReadSettingBool("SpeechEnable", false));
    const bool web = ReadSettingBool("WebEnabled", false);
    action(kActWebReporter)->setChecked(web);
    if (web && hooks_.startWebReporter) hooks_.startWebReporter();
}

// Keeps one line per port, keyed by port number. An empty problem removes that port's line, and
// the label hides once no line is left.
void TTimeRec::SetPortProblem(int port, const QString& problem) {
    if (problem.isEmpty())
        portProblemLines_.remove(port);
    else
        portProblemLines_[port] = problem;
    const QStringList lines = portProblemLines_.values();
    portProblems_->setText(lines.join('\n'));
    portProblems_->setVisible(!lines.isEmpty());
}

// Ports open only if ReaderTableOk reports the reader table whole; a store error counts as not
// whole and shows the same error.
void TTimeRec::OpenReaderPorts() {
    bool whole = false;
    try {
        whole = ReaderTableOk(store_.src());
    } catch (const DbError&) {
    }
    if (!whole) {
        messages_.error(kReaderTableError);
        return;
    }
    if (hooks_.openReaderPorts) hooks_.openReaderPorts();
}

// The timer stops while the tick's work runs and restarts only until closeSteps has run, so no
// tick comes after closing.
void TTimeRec::secondTick() {
    tickTimer_.stop();
    const DateTime now = clock_();
    statusClock_->setText(StatusClockText(now));
    if (hooks_.tickAutoIO) hooks_.tickAutoIO(now);
    logOutWhenIdle(now);
    if (!closedDone_) tickTimer_.start();
}

// A closed store or a store error counts as zero records, shown as "no record".
void TTimeRec::ShowRecordCount() {
    qint64 n = 0;
    try {
        if (store_.isOpen()) n = LogTable(store_.att()).count();
    } catch (const DbError&) {
    }
    showCount(n);
}

// For example, 42 records with 3 repeats and a note give "42 record(s), 3 repeat read(s) ignored
// today, <note>".
void TTimeRec::showCount(qint64 n) {
    QString title = n < 1 ? QString("no record") : QString("%1 record(s)").arg(n);
    if (repeatsToday_ > 0) title += QString(", %1 repeat read(s) ignored today").arg(repeatsToday_);
    if (!readNote_.isEmpty()) title += ", " + readNote_;
    logGroup_->setTitle(title);
}

void TTimeRec::ShowOutsideSchedule(int card, int port) {
    ShowReadNote(QString("card %1 at COM%2 outside schedule").arg(card).arg(port));
}

void TTimeRec::ShowReadNote(const QString& note) {
    readNote_ = note;
    ShowRecordCount();
}

void TTimeRec::ShowRepeatCount(int repeatsToday) {
    repeatsToday_ = repeatsToday;
    ShowRecordCount();
}

// false hides the grid and detaches the model, as the store's close hook needs; true reloads,
// selects the newest row and updates the count.
void TTimeRec::RefreshLiveLog(bool show) {
    if (!show) {
        grid_->hide();
        model_->detach();
        return;
    }
    model_->reload();
    positionAtNewest();
    ShowRecordCount();
    grid_->show();
    grid_->viewport()->update();
}

// While the grid is detached, only the note is cleared.
void TTimeRec::ShowAppendedRows() {
    readNote_.clear();  // the note was the last read's, whether the log shows or not
    if (!model_->attached()) return;
    model_->refreshAppended();
    positionAtNewest();
    showCount(model_->count());  // every new row, bypass rows too
}

// Selects the last row and scrolls it to the bottom of the view; an empty model does nothing.
void TTimeRec::positionAtNewest() {
    if (model_->rowCount() == 0) return;
    const QModelIndex last = model_->index(model_->rowCount() - 1, 0);
    grid_->setCurrentIndex(last);
    grid_->scrollTo(last, QAbstractItemView::PositionAtBottom);
}

// Returns true, after showing the error, when the log holds no record; a store error counts as
// none.
bool TTimeRec::NoRecordCheck() {
    qint64 n = 0;
    try {
        n = LogTable(store_.att()).count();
    } catch (const DbError&) {
    }
    if (n >= 1) return false;
    messages_.error(text::kNoRecord);
    return true;
}

void TTimeRec::SetIOState(bool in) {
    inOut_->setText(in ? "IN" : "OUT");
    QPalette pal = inOut_->palette();
    // IN is blue, OUT red.
    pal.setColor(QPalette::WindowText, in ? QColor(0, 0, 255) : QColor(255, 0, 0));
    inOut_->setPalette(pal);
}

// A null image both hides and clears the photo.
void TTimeRec::ShowPhoto(const QImage& photo) {
    if (photo.isNull()) {
        photo_->hide();
        photo_->clear();
        return;
    }
    photo_->setPixmap(QPixmap::fromImage(photo));
    photo_->show();
}

// A null picture hides the whole Capture group, not just the label.
void TTimeRec::ShowCapturedPicture(const QImage& picture) {
    if (picture.isNull()) {
        captureGroup_->hide();
        capture_->clear();
        return;
    }
    capture_->setPixmap(QPixmap::fromImage(picture));
    captureGroup_->show();
}

// Marks the run as ended on error before showing the message; close then leads to closeSteps
// through closeEvent.
void TTimeRec::EndRun(const QString& message) {
    endedOnError_ = true;
    messages_.plain(message);
    close();
}

// Shows feedback for the grid's current row; does nothing on an empty or detached log, or when no
// row is current.
void TTimeRec::currentRowFeedback() {
    if (!model_->attached() || model_->count() < 1) return;
    const QModelIndex cur = grid_->currentIndex();
    if (!cur.isValid()) return;
    if (auto r = model_->record(cur.row()); r && hooks_.showFeedback)
        hooks_.showFeedback(r->cardno, r->systime);
}

// Reached by a queued call after a double click on the viewport. When logged out, it shows the
// disabled-feature message. A role below actCardInfo's gate gets that gate's tooltip as a message.
// Otherwise the editor hook gets the current row's card, or no card when no row is current.
void TTimeRec::liveLogDoubleClicked() {
    if (!login_.loggedIn()) {
        messages_.information(kFeatureDisabled);
        return;
    }
    // The editor edits holders: as gated as "Edit Card Information".
    const MenuRow* editor = FindCommand("actCardInfo");
    if (editor && !EnabledFor(editor->gate, login_.role())) {
        messages_.information(GateTip(editor->gate));
        return;
    }
    if (!hooks_.openHolderEditor) return;
    std::optional<int> card;
    const QModelIndex cur = grid_->currentIndex();
    if (model_->attached() && model_->count() > 0 && cur.isValid())
        if (auto r = model_->record(cur.row())) card = r->cardno;
    hooks_.openHolderEditor(card);
}

// A stored minute count of 0 or less turns idle logout off; with 10, logout comes once 600 seconds
// have passed since lastActivity_.
void TTimeRec::logOutWhenIdle(DateTime now) {
    if (!login_.loggedIn()) return;
    const int minutes = ReadSettingInt(kIdleLogoutSetting, 0);
    if (minutes <= 0) return;
    if (SecondsBetween(lastActivity_, now) >= qint64(minutes) * 60) Logout();
}

// Lets every event through except a press on the IN/OUT panel, which it consumes.
bool TTimeRec::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            lastActivity_ = clock_();  // anywhere in the program, dialogs included
            break;
        default:
            break;
    }
    if (watched == inOut_ && event->type() == QEvent::MouseButtonPress) {
        if (hooks_.inOutPanelClicked) hooks_.inOutPanelClicked();
        return true;
    }
    // Also on an empty grid, where the view itself reports no double click.
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick)
        QTimer::singleShot(0, this, &TTimeRec::liveLogDoubleClicked);
    // The feedback follows the current row after keyboard moves and mouse releases.
    if (grid_ && ((watched == grid_ && event->type() == QEvent::KeyRelease) ||
                  (watched == grid_->viewport() && event->type() == QEvent::MouseButtonRelease)))
        currentRowFeedback();
    return QMainWindow::eventFilter(watched, event);
}

void TTimeRec::Login() {
    try {
        // Brings the window forward only after a successful login.
        if (RunLogin(store_.src(), messages_, *prompts_, login_, clock_)) ShowMe();
    } catch (const DbError&) {
        messages_.error(text::kDatabaseError);
    }
}

// The audit record is written only when someone was logged in; applyLogin then disables the gated
// commands.
void TTimeRec::Logout() {
    if (login_.loggedIn()) {
        try {
            AuditLog(store_.src()).write(audit::kLogout, QString());
        } catch (const DbError&) {
            // logging out never fails
        }
    }
    login_.logOut();
    applyLogin(false);
}

void TTimeRec::SetPassword() {
    try {
        RunSetPassword(store_.src(), messages_, *prompts_, &login_, clock_);
    } catch (const DbError&) {
        messages_.error(text::kUpdateFailed);
    }
}

// Asks for confirmation only while a reader port is open.
void TTimeRec::Exit() {
    if (hooks_.readerPortOpen && hooks_.readerPortOpen() && !messages_.confirm(kExitQuestion))
        return;
    close();
}

void TTimeRec::ShowMe() {
    ShowRecordCount();
    showNormal();
    raise();
    activateWindow();
}

void TTimeRec::HideToSystray() {
    // Without a notification area nothing would bring the window back: minimize instead.
    if (trayAvailable() && tray_->isVisible())
        hide();
    else
        showMinimized();
}

void TTimeRec::About() {
    TAboutBox box(this);
    box.exec();
}

// Runs once; closedDone_ also keeps secondTick from restarting its timer. The store closes first,
// then the links are freed, the timers stopped, and the settings, layout and column widths saved.
void TTimeRec::closeSteps() {
    if (closedDone_) return;
    closedDone_ = true;
    store_.CloseStore();
    if (hooks_.freeReaderLinks) hooks_.freeReaderLinks();
    if (hooks_.stopTimers) hooks_.stopTimers();
    tickTimer_.stop();
    clock_face_->stop();
    WriteSettingBool("HideOnStartup", action(kActHideOnStartup)->isChecked());
    SaveFormLayout(kFormPrefix, this);
    saveColumnWidths();
    trayTimer_.stop();
    tray_->hide();
    emit closed();
}

// Only the reader column adds this station's reader names as extra samples.
int TTimeRec::measuredWidth(int column) const {
    return ColumnWidthFor(column, *grid_,
                          column == LiveLogModel::ColReader ? readerNames_ : QStringList());
}

// Column 3, for example, gives "InfoGrid_3".
QString TTimeRec::gridWidthSetting(int column) {
    return QString("%1_%2").arg(kGridPrefix).arg(column);
}

void TTimeRec::saveColumnWidths() {
    // Only what the operator has changed is stored, so a measured width follows the font
    // until then. The hidden lock column and the stretched last one have no width of their
    // own.
    for (int c = 0; c <= LiveLogModel::ColReader; ++c) {
        const QString name = gridWidthSetting(c);
        const int width = grid_->columnWidth(c);
        // Once stored, a width keeps being written, even when it is back at the measured value.
        if (SettingExists(name) || width != measuredWidth(c)) WriteSettingInt(name, width);
    }
}

// Every close, whether from Exit, from EndRun or from the window frame, goes through closeSteps
// before it is accepted.
void TTimeRec::closeEvent(QCloseEvent* event) {
    closeSteps();
    event->accept();
}

}  // namespace horalog
