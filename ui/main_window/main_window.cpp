#include "ui/main_window/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <new>
#include <variant>

#include "ui/common/background_task.h"
#include "ui/common/heap_release.h"
#include "ui/common/text_load.h"
#include "ui/common/twips.h"
#include "ui/common/window_font.h"
#include "ui/dialog/load_file.h"
#include "ui/main_window/app_icon.h"
#include "ui/main_window/compact_combo_style.h"
#include "ui/main_window/count_box.h"
#include "ui/main_window/file_error_words.h"
#include "ui/main_window/frame_caption_style.h"
#include "ui/main_window/repeat_command.h"
#include "ui/main_window/save_dialog.h"
#include "ui/main_window/whole_file_write.h"
#include "ui/main_window/window_accessible.h"
#include "ui/main_window/work_notice.h"
#include "ui/main_window/wrapping_check_box.h"

namespace ciarlotto_ui {

namespace {

// Long work shows that it goes on once it has taken this long, then this often.
constexpr int kNoticeAfterMs = 400;
constexpr int kNoticeEveryMs = 100;
// How often, and for how long at most, a message waits for its window to be placed.
constexpr int kPlacedCheckMs = 10;
constexpr int kPlacedChecks = 300;

QString Number(std::int64_t value) {
    return QString::number(value);
}

// The one local file a drag carries, or an empty path.
QByteArray DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QByteArray();
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? QFile::encodeName(url.toLocalFile()) : QByteArray();
}

// A text from this size up, and the models built on it, are let go of on the window's pool, and
// the memory they took handed back to the system; a smaller one goes at once, at no cost.
constexpr std::size_t kReleasedOnPool = std::size_t{16} << 20;

// A box the user types a number into keeps whatever is typed or pasted, however long: the check
// at Start refuses it or reads it whole.
void TakeAnyLength(QLineEdit* box) {
    box->setMaxLength(std::numeric_limits<int>::max());
    // Digits need no shaping, and without it a long paste lays out in half the time.
    QFont font = box->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    box->setFont(font);
}

}  // namespace

Main::Main(QString dialogFolder, QWidget* parent)
    : QWidget(parent),
      CommandProgram(QFile::decodeName(
          ToolOfThisBuild(
              QFile::encodeName(QCoreApplication::applicationDirPath() + "/ciarlotto-gen")
                  .toStdString(),
              CIARLOTTO_INSTALLED_TOOL)
              .c_str())),
      dialogFolder_(dialogFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                           : std::move(dialogFolder)) {
    setWindowTitle("Ciarlotto");
    setWindowIcon(PencilIcon());
    setFont(WindowFont());
    setAcceptDrops(true);
    InstallWindowAccessibility();
    CreateClientArea();
    CreateControls();
    NameControls();
    CreateActions();
    ConnectSignals();
    progressFrame_.setInterval(16);
    saveFolder_ = QDir::homePath();
    Load->setFocus();
    FitScreen();
}

// The controls stand where they are laid out, in a client area of fixed size; the window shows
// it whole where the screen has room for it, else as much as fits, the rest reached by scrolling.
void Main::CreateClientArea() {
    auto* scrolled = new QScrollArea(this);
    scrolled->setFrameShape(QFrame::NoFrame);
    scrolled->setFocusPolicy(Qt::NoFocus);  // the tab order is the controls' own
    client_ = new QWidget;
    client_->setFixedSize(TwipsSize(10950, 8430));
    scrolled->setWidget(client_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrolled);
    setMaximumSize(client_->size());
}

QSize Main::FittingSize() const {
    const QScreen* on = screen();
    if (on == nullptr) return client_->size();
    // The frame the window manager puts around the window is known once it is shown.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize room = on->availableGeometry().size() -
                       QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    return client_->size().boundedTo(room);
}

void Main::FitScreen() {
    const QSize fitting = FittingSize();
    if (size().width() > fitting.width() || size().height() > fitting.height() || !isVisible()) {
        resize(fitting);
    }
    if (!isVisible() || screen() == nullptr) return;
    // A window placed with part of its frame off the area moves in.
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.width() < frame.width() || area.height() < frame.height()) return;
    const QPoint inside(std::clamp(frame.left(), area.left(), area.right() - frame.width() + 1),
                        std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
    if (inside != frame.topLeft()) move(inside);
}

void Main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once placed, the frame is known and may need the window smaller or moved.
    if (!event->spontaneous()) WhenPlaced([this] { FitScreen(); });
}

Main::~Main() {
    ShowBusy(false);
    delete dialog_;
}

void Main::CreateControls() {
    const auto frame = [this](int index, const char* caption, QRect at) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), client_);
        box->setStyle(FrameCaptionStyle::Instance());
        box->setGeometry(at);
        Frame[static_cast<std::size_t>(index)] = box;
        return box;
    };
    const auto label = [this](int index, const char* caption, QWidget* in, QRect at) {
        Label[static_cast<std::size_t>(index)] = new QLabel(QString::fromUtf8(caption), in);
        Label[static_cast<std::size_t>(index)]->setGeometry(at);
    };
    const auto numberBox = [](const QString& text, bool editable, QWidget* in, QRect at) {
        auto* box = new CountBox(text, editable, in);
        box->setGeometry(at);
        return box;
    };
    const auto textView = [](QWidget* in, QRect at) {
        auto* view = new TextView(in);
        view->setGeometry(at);
        return view;
    };
    const auto button = [this](const char* caption, bool enabled, QRect at) {
        auto* b = new QPushButton(caption, client_);
        b->setGeometry(at);
        b->setEnabled(enabled);
        b->setAutoDefault(true);  // Return and Enter press it, as Space does
        return b;
    };

    Origine = textView(frame(5, "Testo d'ingresso", Twips(120, 120, 10695, 3255)),
                       Twips(120, 240, 10455, 2895));
    Destinazione = textView(frame(6, "Testo d'uscita", Twips(120, 3480, 10695, 3255)),
                            Twips(120, 240, 10455, 2895));
    workNotice_ = new WorkNotice(Destinazione);

    QGroupBox* depth = frame(2, "Profondità", Twips(120, 6840, 1455, 615));
    Livello = new QComboBox(depth);
    Livello->setStyle(CompactComboStyle::Instance());
    Livello->setEditable(true);
    Livello->setCompleter(nullptr);  // a depth typed is used as typed: "1" stays 1, not "10"
    Livello->addItems({"2", "3", "4", "5", "6", "7", "8", "9", "10"});
    Livello->setCurrentIndex(2);
    Livello->setInsertPolicy(QComboBox::NoInsert);
    Livello->setGeometry(Twips(120, 240, 495, 315));
    TakeAnyLength(Livello->lineEdit());
    label(0, "Caratteri", depth, Twips(720, 300, 615, 255));

    QGroupBox* input = frame(0, "Testo d'ingresso", Twips(1920, 6840, 2055, 615));
    InCar = numberBox(QString(), false, input, Twips(120, 240, 1095, 285));
    label(1, "Caratteri", input, Twips(1320, 300, 615, 255));

    QGroupBox* current = frame(3, "Testo attuale", Twips(4320, 6840, 2055, 615));
    TextAtt = numberBox(QString(), false, current, Twips(120, 240, 1095, 285));
    label(3, "Caratteri", current, Twips(1320, 300, 615, 255));

    QGroupBox* output = frame(1, "Testo d'uscita", Twips(6720, 6840, 4095, 615));
    OutCarDone = numberBox("0", false, output, Twips(120, 240, 1095, 285));
    label(2, "Caratteri generati, su ", output, Twips(1320, 300, 1575, 255));
    OutCar = numberBox("500", true, output, Twips(2880, 240, 1095, 285));
    TakeAnyLength(OutCar);

    QGroupBox* options = frame(4, "Opzioni", Twips(120, 7560, 5775, 735));
    const char* checks[] = {"Elimina virgolette e parentesi",
                            "Elimina tutti i caratteri non alfabetici",
                            "Considera uguali maiuscole e minuscole"};
    const QRect checkAt[] = {Twips(120, 240, 1815, 375), Twips(1800, 240, 1935, 375),
                             Twips(3720, 240, 1935, 375)};
    for (std::size_t i = 0; i < Check.size(); ++i) {
        Check[i] = new WrappingCheckBox(QString::fromUtf8(checks[i]), options);
        Check[i]->setGeometry(checkAt[i]);
    }

    Load = button("Load", true, Twips(6120, 7680, 975, 615));
    Start = button("Start", false, Twips(7320, 7680, 975, 615));
    Arresto = button("Stop", false, Twips(8520, 7680, 975, 615));
    End = button("End", true, Twips(9720, 7680, 975, 615));

    const QList<QWidget*> tabOrder = {Load,     Start,      End,     InCar,       OutCar,
                                      Livello,  OutCarDone, TextAtt, Check[0],    Check[1],
                                      Check[2], Arresto,    Origine, Destinazione};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);
}

// Screen readers name a box by what it holds; left to themselves they would name the boxes of
// a frame by its caption and the depth box by its value.
void Main::NameControls() {
    const std::pair<QWidget*, const char*> names[] = {
        {Origine, "Testo d'ingresso"},
        {Destinazione, "Testo d'uscita"},
        {Livello, "Profondità"},
        {Livello->lineEdit(), "Profondità"},
        {InCar, "Caratteri del testo d'ingresso"},
        {TextAtt, "Caratteri del testo attuale"},
        {OutCarDone, "Caratteri generati"},
        {OutCar, "Caratteri da generare"},
    };
    for (const auto& [widget, name] : names) widget->setAccessibleName(QString::fromUtf8(name));
}

void Main::CreateActions() {
    SaveAs = new QAction(QString::fromUtf8("Salva con nome…"), this);
    SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAs->setEnabled(false);  // until there is a text to save
    // Shown in the context menu of the box, and its shortcut works wherever the focus is.
    Destinazione->addAction(SaveAs);
    CopyCommand = new QAction(QStringLiteral("Copia comando"), this);
    CopyCommand->setEnabled(false);  // until a run has written something to repeat
    Destinazione->addAction(CopyCommand);
    loadKey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    endKey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    stopKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopKey_->setEnabled(false);
}

void Main::ConnectSignals() {
    connect(Load, &QPushButton::clicked, this, &Main::LoadClicked);
    connect(Start, &QPushButton::clicked, this, &Main::StartClicked);
    connect(Arresto, &QPushButton::clicked, this, &Main::StopClicked);
    connect(End, &QPushButton::clicked, this, &Main::EndClicked);
    connect(SaveAs, &QAction::triggered, this, &Main::SaveAsTriggered);
    connect(CopyCommand, &QAction::triggered, this, &Main::CopyCommandTriggered);
    // As a click on the button, so that a disabled button does nothing here either.
    connect(loadKey_, &QShortcut::activated, Load, &QPushButton::click);
    connect(stopKey_, &QShortcut::activated, Arresto, &QPushButton::click);
    connect(endKey_, &QShortcut::activated, End, &QPushButton::click);
    connect(&progressFrame_, &QTimer::timeout, this, &Main::ShowProgressNow);
    connect(Origine, &TextView::LayoutOutOfMemory, this, &Main::LayoutOutOfMemory);
    connect(Destinazione, &TextView::LayoutOutOfMemory, this, &Main::LayoutOutOfMemory);
    // A file dropped on the count or depth box is for the window, not text to type in.
    OutCar->installEventFilter(this);
    Livello->lineEdit()->installEventFilter(this);
    // The text boxes' menus, from the mouse (on the viewport) or the keyboard (on the box).
    for (TextView* box : {Origine, Destinazione}) {
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
    }
}

// The dialog lives only while it is open: it is wired up each time it opens.
void Main::ConnectDialog(LoadFile* dialog) {
    connect(dialog, &LoadFile::Loaded, this, &Main::TakeLoadedText);
    connect(dialog, &LoadFile::Closed, this, &Main::DialogClosed);
}

void Main::LoadClicked() {
    if (opening_) return;
    if (running_) {
        if (!pendingClick_) pendingClick_ = &Main::LoadClicked;
        return;
    }
    setEnabled(false);
    delete dialog_;
    dialog_ = new LoadFile(dialogFolder_, this);
    ConnectDialog(dialog_);
    dialog_->show();
}

void Main::StartClicked() {
    if (running_) {
        if (!pendingClick_) pendingClick_ = &Main::StartClicked;
        return;
    }
    running_ = true;
    SaveAs->setEnabled(false);
    CopyCommand->setEnabled(false);
    progressFrame_.start();
    // The run has ended where it was and restored the buttons; the window stays usable.
    const auto interrupted = [this](const QString& why) {
        QMessageBox::critical(this, "Ciarlotto",
                              QString::fromUtf8("La generazione si è interrotta: %1.").arg(why));
    };
    asked_ = RunRecipe{};
    asked_.Path = loadedPath_.toStdString();
    outputCleared_ = false;
    try {
        const ciarlotto::GenerationRun run = ciarlotto::RunGeneration(
            InTesto, *this, ciarlotto::RunConfig{&cache_, FixedRandomSeed});
        // The output shown is this run's once it has been cleared; until then it stays the last
        // run's, and so does its command.
        if (outputCleared_ && !loadedPath_.isEmpty()) KeepRecipe(run);
    } catch (const std::bad_alloc&) {
        interrupted(
            QString::fromUtf8("la memoria non basta per questo testo e queste impostazioni"));
    } catch (const std::exception& error) {
        interrupted(QString::fromUtf8(error.what()));
    }
    SaveAs->setEnabled(!Destinazione->Bytes().empty());
    CopyCommand->setEnabled(recipe_.has_value());
    progressFrame_.stop();
    ShowProgressNow();
    Destinazione->FinishAppends();
    running_ = false;
    emit RunFinished();

    if (closePending_) {
        closePending_ = false;
        close();
        return;
    }
    if (pendingClick_) {
        const auto click = *pendingClick_;
        pendingClick_.reset();
        QMetaObject::invokeMethod(
            this, [this, click] { (this->*click)(); }, Qt::QueuedConnection);
    }
}

void Main::StopClicked() {
    SetStopEnabled(false);
    stopRequested_ = true;
    if (longWork_) longWork_->quit();
    SetLoadEnabled(true);
    SetStartEnabled(true);
}

void Main::EndClicked() {
    close();
}

// The window manager keeps the dialog above this disabled window, but a click here still gives
// this window the keyboard, where Escape and every other key go nowhere: hand it to the dialog.
void Main::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && dialog_ &&
        dialog_->isVisible())
        dialog_->activateWindow();
}

void Main::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The run is inside this handler's caller: stop it, and close once it has returned.
        stopRequested_ = true;
        if (longWork_) longWork_->quit();
        closePending_ = true;
        event->ignore();
        return;
    }
    delete dialog_;
    if (opening_) EndOpening(true);
    event->accept();
}

void Main::TakeLoadedText(ciarlotto::LoadedText text, QByteArray path) {
    // The text replaced goes with its models and working texts: a large one on the window's
    // pool, which then hands the memory they took back to the system; a small one here.
    struct Replaced {
        ciarlotto::ModelCache cache;
        ciarlotto::LoadedText text;
    };
    auto replaced = std::make_shared<Replaced>(Replaced{std::move(cache_), std::move(InTesto)});
    cache_ = ciarlotto::ModelCache();
    InTesto = std::move(text);
    loadedPath_ = std::move(path);
    Origine->SetBytes(InTesto.InTesto);
    if (replaced->text.InTesto->size() >= kReleasedOnPool) {
        connect(ReleaseOnPool(std::move(replaced), this), &BackgroundTask::Finished, this,
                &Main::ReplacedReleased);
    }
    InCar->setText(Number(InTesto.NLettere));
    Start->setEnabled(true);
    setEnabled(true);
}

void Main::OpenFile(const QByteArray& path) {
    if (running_ || opening_ || dialog_) return;
    startBeforeOpening_ = Start->isEnabled();
    SetButtonEnabled(Load, false, Load);
    SetButtonEnabled(Start, false, Start);
    ShowBusy(true);
    // Kept whole, so that it still names the file from any folder.
    openingPath_ =
        path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + '/' + path;
    opening_ = StartTextLoad(path.toStdString());
    connect(opening_.get(), &BackgroundTask::Finished, this, &Main::OpenRead, Qt::QueuedConnection);
}

void Main::OpenRead() {
    // A read dropped since (by closing) may still have its end on the way.
    if (!opening_ || !opening_->Done()) return;
    TextLoadResult result = opening_->Take();
    EndOpening(false);
    if (auto* text = std::get_if<ciarlotto::LoadedText>(&result)) {
        TakeLoadedText(std::move(*text), openingPath_);
        SetButtonEnabled(Start, true, Start);
    } else {
        // Said in the window's own words, as the dialog says it in its own.
        const std::string name = std::filesystem::path(openingPath_.toStdString()).filename();
        const QString reason = QString::fromUtf8("Impossibile caricare \"%1\": %2.")
                                   .arg(QString::fromStdString(ciarlotto::OnOneLine(name)),
                                        QString::fromStdString(LoadRefusalReason(
                                            std::get<ciarlotto::LoadRefusal>(result))));
        WhenPlaced([this, reason] {
            QMessageBox::warning(this, "Ciarlotto", reason);
            emit OpenFinished();
        });
        return;
    }
    emit OpenFinished();
}

void Main::WhenPlaced(const std::function<void()>& then) {
    // A file named at start-up can fail before the window manager has put the window on the
    // screen, and a box shown then would stand at the screen's corner, away from the window.
    const QWindow* handle = windowHandle();
    if (!isVisible() || handle == nullptr || handle->isExposed()) return then();
    auto* waiting = new QTimer(this);
    waiting->setInterval(kPlacedCheckMs);
    connect(waiting, &QTimer::timeout, this, [this, waiting, then, left = kPlacedChecks]() mutable {
        const QWindow* window = windowHandle();
        if (window != nullptr && !window->isExposed() && --left > 0) return;
        waiting->deleteLater();
        waiting->stop();
        then();
    });
    waiting->start();
}

void Main::EndOpening(bool dropped) {
    opening_.reset();  // a read still going is cancelled and waited for
    ShowBusy(false);
    SetButtonEnabled(Load, true, Load);
    SetButtonEnabled(Start, startBeforeOpening_, Start);
    if (dropped) emit OpenFinished();
}

bool Main::TakesDrop(const QMimeData* data) const {
    return !running_ && !opening_ && !dialog_ && !DraggedFile(data).isEmpty();
}

// The window only reads a dropped file, so it takes it as a copy: a move would let the file
// manager delete the user's file. A drag that cannot be a copy is refused.
bool Main::AcceptAsCopy(QDropEvent* event) const {
    if (!TakesDrop(event->mimeData()) || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void Main::dragEnterEvent(QDragEnterEvent* event) {
    AcceptAsCopy(event);
}

void Main::dragMoveEvent(QDragMoveEvent* event) {
    AcceptAsCopy(event);
}

void Main::dropEvent(QDropEvent* event) {
    if (AcceptAsCopy(event)) OpenFile(DraggedFile(event->mimeData()));
}

bool Main::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        for (TextView* box : {Origine, Destinazione}) {
            if (watched == box || watched == box->viewport()) {
                ShowBoxMenu(box, static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
        }
    }
    if (event->type() == QEvent::DragEnter &&
        !DraggedFile(static_cast<QDragEnterEvent*>(event)->mimeData()).isEmpty()) {
        // Left unaccepted, the drag goes on to this window.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A text box's own entries with their keys, as a stock box shows them, then what the window adds
// to that box (addAction).
void Main::ShowBoxMenu(TextView* box, QPoint at) {
    QMenu menu(box);
    QAction* copy = menu.addAction(QStringLiteral("Copia"), box, &TextView::CopySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(box->Cursor().Current().Has());
    menu.addAction(QStringLiteral("Seleziona tutto"), box, &TextView::SelectAll)
        ->setShortcut(QKeySequence::SelectAll);
    if (!box->actions().isEmpty()) {
        menu.addSeparator();
        menu.addActions(box->actions());
    }
    menu.exec(at);
}

void Main::CopyCommandTriggered() {
    if (running_ || !recipe_) return;
    QApplication::clipboard()->setText(QString::fromStdString(Command()));
}

std::string Main::Command() const {
    return recipe_ ? RepeatCommand(QFile::encodeName(CommandProgram).toStdString(), *recipe_)
                   : std::string();
}

void Main::SaveAsTriggered() {
    if (running_) return;
    QFileDialog* dialog = NewSaveDialog(this, saveFolder_);
    // Once the dialog is gone, so that a message about the write stands over this window alone.
    connect(
        dialog, &QFileDialog::fileSelected, this,
        [this](const QString& path) {
            saveFolder_ = QFileInfo(path).absolutePath();
            SaveOutput(path);
        },
        Qt::QueuedConnection);
    dialog->open();
}

bool Main::SaveOutput(const QString& path) {
    const std::string_view bytes = Destinazione->Bytes();
    ShowBusy(true);
    const std::string reason = WriteWholeFile(QFile::encodeName(path).toStdString(), bytes);
    ShowBusy(false);
    if (reason.empty()) return true;
    QMessageBox::warning(this, "Ciarlotto",
                         QString::fromUtf8("Impossibile salvare \"%1\": %2.")
                             .arg(QFileInfo(path).fileName(), QString::fromStdString(reason)));
    return false;
}

LoadFile* Main::Dialog() const {
    return dialog_;
}

void Main::DialogClosed() {
    setEnabled(true);
    // Disabling the window took the focus from Load; a keyboard user goes on from there.
    Load->setFocus();
    dialog_ = nullptr;
}

// What the run reads is kept as it read it, for the command that repeats it.
ciarlotto::PreparationOptions Main::ReadOptions() {
    asked_.Options = {Check[0]->isChecked(), Check[1]->isChecked(), Check[2]->isChecked()};
    return asked_.Options;
}

std::string Main::ReadDepthText() {
    asked_.Depth = Livello->currentText().toStdString();
    return asked_.Depth;
}

std::string Main::ReadCountText() {
    asked_.Count = OutCar->text().toStdString();
    return asked_.Count;
}

void Main::KeepRecipe(const ciarlotto::GenerationRun& run) {
    recipe_ = asked_;
    recipe_->RandomSeed = run.RandomSeed;
    // A run stopped short is repeated to where it stopped: each step draws as it did, whatever
    // the count, so a count of the characters reached writes the same text.
    const std::int64_t whole = std::max<std::int64_t>(run.TargetCount - run.d, 0);
    if (run.Steps < whole) recipe_->Count = std::to_string(run.d + run.Steps);
}

void Main::ShowWorkingLength(std::int64_t length) {
    TextAtt->setText(Number(length));
}

void Main::ClearOutput() {
    Destinazione->Clear();
    outputCleared_ = true;
    recipe_.reset();  // the text it repeated is gone
}

void Main::AppendOutput(unsigned char ch) {
    Destinazione->Append(ch);
}

void Main::ShowProgress(std::int64_t count) {
    progress_ = count;
}

void Main::ShowProgressNow() {
    const QString text = Number(progress_);
    if (OutCarDone->text() != text) OutCarDone->setText(text);
}

void Main::SetLoadEnabled(bool on) {
    SetButtonEnabled(Load, on, Arresto);
}

void Main::SetStartEnabled(bool on) {
    SetButtonEnabled(Start, on, Arresto);
}

void Main::SetStopEnabled(bool on) {
    SetButtonEnabled(Arresto, on, Start);
    stopKey_->setEnabled(on);
}

void Main::SetButtonEnabled(QPushButton* button, bool on, QPushButton* focusNext) {
    if (!on && focusWidget() == button) {
        // Left to itself the focus would move on along the tab order, to End after Start, where
        // the next Space would close the window: it goes to `focusNext` once that is enabled.
        button->clearFocus();
        focusNext_ = focusNext;
    }
    button->setEnabled(on);
    if (on && focusNext_ == button) {
        focusNext_ = nullptr;
        button->setFocus(Qt::OtherFocusReason);
    }
}

void Main::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The event loop runs until the work's end arrives, or until Stop (or closing) leaves it: the
// work is then cancelled and waited for here, as it gives up within a few milliseconds, rather
// than its end waited for behind a slice of text layout or painting.
void Main::WorkWhileProcessingEvents(const ciarlotto::LongWork& work) {
    ciarlotto::WorkShare share;
    BackgroundTask task;
    QEventLoop waiting;
    connect(&task, &BackgroundTask::Finished, &waiting, &QEventLoop::quit);
    // Work long enough to be waited for is shown over the output, the share done kept up to
    // date a few times a second; work done sooner shows nothing, rather than a flash.
    QTimer telling;
    telling.setInterval(kNoticeAfterMs);
    connect(&telling, &QTimer::timeout, this, [&] {
        const std::uint32_t done = ciarlotto::ShareDone(share);
        workNotice_->Show(
            QString::fromUtf8("Preparazione del testo…"),
            done > 0 ? static_cast<int>(done * 100 / ciarlotto::WorkShare::kWhole) : -1);
        telling.setInterval(kNoticeEveryMs);
    });
    longWork_ = &waiting;
    const auto forget = qScopeGuard([this] {
        longWork_ = nullptr;
        workNotice_->hide();
    });
    task.Start([&](const ciarlotto::CancelFlag& cancel) {
        if (BeforeLongWork) BeforeLongWork(cancel);
        work(cancel, share);
    });
    telling.start();
    waiting.exec();
    telling.stop();
    task.Stop();
    if (task.Error()) std::rethrow_exception(task.Error());
}

void Main::ShowBusy(bool on) {
    // Over every control, the text boxes with their own I-beam included; the dialog is never
    // open while a run is.
    if (on == busy_) return;
    busy_ = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void Main::LayoutOutOfMemory() {
    // Told during a run too: a window-modal box that returns at once, so that no nested loop
    // runs inside the run's, and one at a time however often the views run short.
    if (memoryNotice_) return;
    memoryNotice_ = new QMessageBox(
        QMessageBox::Warning, "Ciarlotto",
        QString::fromUtf8("La memoria non basta per impaginare tutto il testo: è mostrato fin dove "
                          "è stato impaginato."),
        QMessageBox::Ok, this);
    memoryNotice_->setAttribute(Qt::WA_DeleteOnClose);
    memoryNotice_->setWindowModality(Qt::WindowModal);
    memoryNotice_->open();
}

void Main::ReportRefusal(const std::string& message) {
    QMessageBox::warning(this, "Ciarlotto", QString::fromStdString(message));
}

}  // namespace ciarlotto_ui
