// A first start as a user meets it, for checking an installed or unpacked program from outside.
// Preloaded into the real program (LD_PRELOAD) on the offscreen platform, it presses Load, picks
// the sample text in the dialog that opens and presses the dialog's Load, reading only what the
// windows show. It prints what it met, one line each, then ends the program:
//   folder=PATH    the folder the dialog opened at, as its folder list shows it
//   file=NAME      each file the dialog lists
//   loaded=COUNT   the character count the main window shows after loading
// and exits with status 1, saying why, when a step cannot be done.

#include <QAbstractItemModel>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstdio>

namespace {

constexpr const char* kSample = "esempio.txt";
constexpr int kPatienceMs = 10000;  // for a window to appear: only a bound against hanging

QWidget* TopLevel(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

QPushButton* Button(QWidget* window, const QString& caption) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

void Click(QWidget* widget, QPoint at = {}) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

[[noreturn]] void Fail(const char* why) {
    std::printf("probe: %s\n", why);
    std::fflush(stdout);
    std::_Exit(1);
}

QString Text(const QAbstractItemView& list, int row) {
    return list.model()->index(row, 0).data().toString().trimmed();
}

// The folder list shows the folders leading to the current one, then its subfolders.
QString ShownFolder(const QAbstractItemView& folders) {
    QStringList parts;
    for (int row = 1; row <= folders.currentIndex().row(); ++row) parts.append(Text(folders, row));
    return "/" + parts.join('/');
}

void FirstLoad() {
    QWidget* main = TopLevel("Ciarlotto");
    if (!main || !QTest::qWaitForWindowExposed(main)) Fail("no main window");
    QPushButton* load = Button(main, "Load");
    if (!load) Fail("no Load button");
    Click(load);

    QWidget* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = TopLevel("Load Text File")) != nullptr; },
                         kPatienceMs) ||
        !QTest::qWaitForWindowExposed(dialog))
        Fail("Load opened no dialog");
    const QList<QListView*> lists = dialog->findChildren<QListView*>();
    if (lists.size() != 2) Fail("the dialog has not its folder and file lists");
    // Of the two lists, the folder list is the one above.
    QListView* folders = lists[0]->y() < lists[1]->y() ? lists[0] : lists[1];
    QListView* files = folders == lists[0] ? lists[1] : lists[0];
    // Folders are read in the background: wait until the list of files has settled.
    int settled = -1;
    const bool listed = QTest::qWaitFor(
        [&] {
            const int rows = files->model()->rowCount();
            const bool same = rows == settled && rows > 0;
            settled = rows;
            return same;
        },
        kPatienceMs);
    if (!listed) Fail("the dialog lists no files");
    std::printf("folder=%s\n", qPrintable(ShownFolder(*folders)));
    QModelIndex sample;
    for (int row = 0; row < files->model()->rowCount(); ++row) {
        std::printf("file=%s\n", qPrintable(Text(*files, row)));
        if (Text(*files, row) == kSample) sample = files->model()->index(row, 0);
    }
    if (!sample.isValid()) Fail("the dialog does not list the sample text");
    files->scrollTo(sample);
    Click(files->viewport(), files->visualRect(sample).center());
    QPushButton* read = Button(dialog, "Load");
    if (!read || !QTest::qWaitFor([&] { return read->isEnabled(); }, kPatienceMs))
        Fail("picking the sample text does not enable the dialog's Load");
    QPointer<QWidget> open = dialog;
    Click(read);
    if (!QTest::qWaitFor([&] { return (!open || !open->isVisible()) && main->isEnabled(); },
                         kPatienceMs))
        Fail("the dialog did not close after loading");

    QString count;
    for (QGroupBox* frame : main->findChildren<QGroupBox*>()) {
        const auto boxes = frame->findChildren<QLineEdit*>();
        if (frame->title() == "Testo d'ingresso" && boxes.size() == 1) count = boxes[0]->text();
    }
    std::printf("loaded=%s\n", qPrintable(count));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

// Runs from the application's constructor; the first step waits for the event loop, by which
// time the program has shown its window.
void Start() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &FirstLoad, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
