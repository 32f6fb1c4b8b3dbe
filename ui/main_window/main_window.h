#pragma once

// The main window: the loaded text above the generated one, their counts in a band below, the
// three options, the depth and the count, and the four buttons. It hosts every generation run,
// and takes a text file from the command line or dropped on it as the dialog's Load would.

#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "engine/ciarlotto.h"
#include "engine/run/model_cache.h"
#include "ui/common/text_load.h"
#include "ui/main_window/repeat_command.h"
#include "ui/text_view/text_view.h"

namespace ciarlotto_ui {

class LoadFile;
class WorkNotice;

class Main : public QWidget, public ciarlotto::RunHost {
    Q_OBJECT

  public:
    /// `dialogFolder` is where the text file dialog opens; by default the program's own folder.
    explicit Main(QString dialogFolder = QString(), QWidget* parent = nullptr);
    ~Main() override;

    /// The loaded text (`InTesto`, `NLettere`), replaced whole by each load.
    ciarlotto::LoadedText InTesto;
    /// Fixes the random sequence of every run; from the clock when empty.
    std::optional<std::uint64_t> FixedRandomSeed;
    /// Called on the pool before each piece of long work a run hands this window, with the
    /// work's flag; for tests, which hold the work there until a Stop has arrived.
    std::function<void(const ciarlotto::CancelFlag& cancel)> BeforeLongWork;
    /// The ciarlotto-gen that "Copia comando" names, by its whole path: the one of this build,
    /// beside the program in the build folder or where it is installed with it, of the same
    /// version and so the same texts (another on PATH may differ, or be none).
    QString CommandProgram;

    /// On the dialog's Loaded: takes the text read from the file at `path`, shows it and its
    /// length, enables Start and this window.
    void TakeLoadedText(ciarlotto::LoadedText text, QByteArray path = QByteArray());
    /// On the dialog's Closed, however it closes: enables this window again.
    void DialogClosed();
    /// The text file dialog while it is open.
    LoadFile* Dialog() const;
    /// Whether a run is in progress (a Start click is being handled).
    bool Running() const { return running_; }

    /// Reads the text file at `path` (its exact bytes) on a thread of its own and takes it as the
    /// dialog's Load does; when it cannot be read, says why in Italian, the window's language,
    /// and keeps the text loaded before. Load and Start wait meanwhile. Ignored during a run, a
    /// load or the dialog.
    void OpenFile(const QByteArray& path);
    /// Whether a file given to OpenFile is still being read.
    bool Opening() const { return opening_ != nullptr; }
    /// Writes the generated text, byte for byte, as the file at `path`, whole or not at all;
    /// says why in a message when it cannot. Whether it was written.
    bool SaveOutput(const QString& path);

    // The controls, by their names; arrays by index.
    std::array<QGroupBox*, 7> Frame{};
    std::array<QLabel*, 4> Label{};
    std::array<QCheckBox*, 3> Check{};
    TextView* Origine = nullptr;
    TextView* Destinazione = nullptr;
    QComboBox* Livello = nullptr;
    QLineEdit* InCar = nullptr;
    QLineEdit* TextAtt = nullptr;
    QLineEdit* OutCarDone = nullptr;
    QLineEdit* OutCar = nullptr;
    QPushButton* Load = nullptr;
    QPushButton* Start = nullptr;
    QPushButton* Arresto = nullptr;
    QPushButton* End = nullptr;
    /// "Salva con nome…", in the context menu of `Destinazione` and on Ctrl+S: asks where in a
    /// file dialog, then SaveOutput. Off during a run and while there is no text to save.
    QAction* SaveAs = nullptr;
    /// "Copia comando", in the context menu of `Destinazione`: puts on the clipboard the one line
    /// of shell, Command(), that writes the text shown again. Off until a run has written it, and
    /// during a run.
    QAction* CopyCommand = nullptr;
    /// The ciarlotto-gen command that writes the output shown, byte for byte: the options,
    /// depth and count of its run as typed (the count reached, for a run stopped short), its
    /// random seed and the path its text was loaded from. Empty when there is none.
    std::string Command() const;

    // RunHost
    ciarlotto::PreparationOptions ReadOptions() override;
    std::string ReadDepthText() override;
    std::string ReadCountText() override;
    void ShowWorkingLength(std::int64_t length) override;
    void ClearOutput() override;
    void AppendOutput(unsigned char ch) override;
    void ShowProgress(std::int64_t count) override;
    void SetLoadEnabled(bool on) override;
    void SetStartEnabled(bool on) override;
    void SetStopEnabled(bool on) override;
    void ProcessEvents() override;
    void ShowBusy(bool on) override;
    void WorkWhileProcessingEvents(const ciarlotto::LongWork& work) override;
    bool StopRequested() override { return stopRequested_; }
    void SetStopRequested(bool on) override { stopRequested_ = on; }
    void ReportRefusal(const std::string& message) override;

  signals:
    /// A run has returned and the window shows its final state.
    void RunFinished();
    /// A file given to OpenFile has been taken, refused with a message, or dropped by a close.
    void OpenFinished();
    /// A large text replaced by a load, and what was built on it, has been let go of off this
    /// window's thread, and the memory it took handed back to the system.
    void ReplacedReleased();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateClientArea();
    /// The client area whole, or as much of it as the screen's available area takes.
    QSize FittingSize() const;
    /// Makes the window no larger than FittingSize, and moves its frame inside the screen's
    /// available area where it stands partly off it.
    void FitScreen();
    void CreateControls();
    void NameControls();
    void CreateActions();
    void ConnectSignals();
    void ConnectDialog(LoadFile* dialog);
    void LoadClicked();
    void StartClicked();
    void StopClicked();
    void EndClicked();
    void SaveAsTriggered();
    void CopyCommandTriggered();
    void KeepRecipe(const ciarlotto::GenerationRun& run);
    void ShowBoxMenu(TextView* box, QPoint at);
    void OpenRead();
    /// Calls `then` once the window is on the screen: at once when it is, else when it has been
    /// exposed (or 3 s have gone by).
    void WhenPlaced(const std::function<void()>& then);
    /// Stops waiting for the file being opened and sets Load and Start back; `dropped` when the
    /// read is abandoned, not finished.
    void EndOpening(bool dropped);
    bool TakesDrop(const QMimeData* data) const;
    bool AcceptAsCopy(QDropEvent* event) const;
    void ShowProgressNow();
    void LayoutOutOfMemory();
    void SetButtonEnabled(QPushButton* button, bool on, QPushButton* focusNext);

    QString dialogFolder_;
    QWidget* client_ = nullptr;  // holds every control, at its place
    ciarlotto::ModelCache cache_;
    bool running_ = false;
    bool stopRequested_ = false;
    // A click and a close that arrive while a run is still returning are acted on after it.
    std::optional<void (Main::*)()> pendingClick_;
    bool closePending_ = false;
    QPointer<LoadFile> dialog_;
    QPointer<QMessageBox> memoryNotice_;
    std::unique_ptr<TextLoad> opening_;  // a file from the command line or a drop
    QByteArray openingPath_;
    QByteArray loadedPath_;  // where InTesto was read from, whole; empty when not from a file
    RunRecipe asked_;        // what the run in progress has read
    bool outputCleared_ = false;
    std::optional<RunRecipe> recipe_;  // of the output shown
    bool startBeforeOpening_ = false;
    QShortcut* loadKey_ = nullptr;
    QShortcut* stopKey_ = nullptr;  // Escape, while a run can be stopped
    QShortcut* endKey_ = nullptr;
    QString saveFolder_;
    std::int64_t progress_ = 0;
    QTimer progressFrame_;              // one counter update per screen frame during a run
    QPushButton* focusNext_ = nullptr;  // takes the focus when enabled: see SetButtonEnabled
    bool busy_ = false;
    QEventLoop* longWork_ = nullptr;    // waits for the run's long work while it is being done
    WorkNotice* workNotice_ = nullptr;  // over `Destinazione` while long work lasts
};

}  // namespace ciarlotto_ui
