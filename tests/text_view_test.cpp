#include <gtest/gtest.h>

#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QGroupBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <cstdlib>
#include <new>

#include "tests/accessibility_support.h"
#include "ui/text_view/byte_mime_data.h"
#include "ui/text_view/document/byte_decoding.h"
#include "ui/text_view/document/character_offsets.h"
#include "ui/text_view/document/decoded_text.h"
#include "ui/text_view/document/line_layout.h"
#include "ui/text_view/fixed_pitch_font.h"
#include "ui/text_view/text_view.h"

// Allocations of at least this many bytes fail on the thread that sets it, as they do when
// memory runs out: every unaligned operator new and delete of the test program goes through here
// (all of them, so that a sanitizer's own pair never meets one of these).
// Not under ThreadSanitizer, which sees Qt's own allocations through these as unsynchronised.
static thread_local std::size_t failAllocationsFrom = SIZE_MAX;

#if !defined(__SANITIZE_THREAD__)
static void* Allocate(std::size_t size) noexcept {
    if (size >= failAllocationsFrom) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
static void* AllocateOrThrow(std::size_t size) {
    if (void* memory = Allocate(size)) return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
#endif

namespace {

using ciarlotto_ui::LineLayout;

// Holds the test until every timer of the window due within `ms` from now has fired, however
// late a loaded machine runs them: a timer started now for `ms` comes after all of them.
bool TimersDueWithinHaveFired(int ms) {
    QTimer after;
    after.setSingleShot(true);
    after.setTimerType(Qt::PreciseTimer);
    after.start(ms);
    return QTest::qWaitFor([&] { return !after.isActive(); }, 60000);
}

std::vector<std::string> Lines(const std::string& bytes, int columns, bool final = true) {
    LineLayout layout;
    layout.Reset(columns, &bytes);
    layout.Extend(final);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < layout.LineCount(); ++i) {
        lines.push_back(
            bytes.substr(static_cast<std::size_t>(layout.LineStart(i)),
                         static_cast<std::size_t>(layout.LineEnd(i) - layout.LineStart(i))));
    }
    return lines;
}

using L = std::vector<std::string>;

TEST(LineLayout, BreaksAtEveryKindOfLineEnd) {
    EXPECT_EQ(Lines("ab\r\ncd\nef\rgh", 80), (L{"ab\r\n", "cd\n", "ef\r", "gh"}));
    EXPECT_EQ(Lines("\r\n\r\n", 80), (L{"\r\n", "\r\n", ""}));
    EXPECT_EQ(Lines("a\n\rb", 80), (L{"a\n", "\r", "b"}));
}

TEST(LineLayout, WrapsAfterTheLastSpaceThatFits) {
    EXPECT_EQ(Lines("one two three four", 9), (L{"one two ", "three ", "four"}));
    EXPECT_EQ(Lines("abcdefghijkl", 5), (L{"abcde", "fghij", "kl"}));
    // A multi-byte character takes one column, a wide one two.
    EXPECT_EQ(Lines("\xC3\xA8\xC3\xA8\xC3\xA8", 2), (L{"\xC3\xA8\xC3\xA8", "\xC3\xA8"}));
    const std::string han = "\xE6\xBC\xA2";  // U+6F22
    EXPECT_EQ(Lines("a" + han + han, 3), (L{"a" + han, han}));
    EXPECT_EQ(Lines(han + "\xF0\x9F\x98\x80", 3), (L{han, "\xF0\x9F\x98\x80"}));
}

TEST(LineLayout, GrowsByAppendsAsIfLaidOutAtOnce) {
    const std::string text =
        "nel mezzo del cammin\r\ndi nostra vita \xC3\xA8 mi ritrovai\rper una selva";
    LineLayout grown;
    std::string bytes;
    grown.Reset(7, &bytes);
    for (const char c : text) {
        bytes.push_back(c);
        grown.Extend(false);
    }
    grown.Extend(true);
    const auto whole = Lines(text, 7);
    ASSERT_EQ(grown.LineCount(), whole.size());
    std::int64_t start = 0;
    for (std::size_t line = 0; line < whole.size(); ++line) {
        EXPECT_EQ(grown.LineStart(line), start) << line;
        start += static_cast<std::int64_t>(whole[line].size());
    }
    // A CR waits for the next byte, an unfinished UTF-8 character for the rest of it.
    LineLayout waiting;
    for (const std::string tail : {"ab\r", "ab\xC3"}) {
        waiting.Reset(80, &tail);
        waiting.Extend(false);
        EXPECT_EQ(waiting.LaidOut(), 2);
    }
}

TEST(LineLayout, FindsEveryLineAgainInAnyOrderAcrossBlocks) {
    // Thousands of lines of every kind: wrapped after a space, within a word, at breaks, with
    // tabs carried to the next line.
    std::string text;
    for (int i = 0; i < 9000; ++i) {
        text += i % 3 == 0 ? "abc\tdefgh ijk " : i % 3 == 1 ? "lunghissimaparola" : "x\r\n\n";
    }
    std::vector<std::int64_t> starts;  // the starts as they came, one line at a time
    LineLayout layout;
    layout.Reset(11, &text);
    for (std::size_t done = 0; !layout.Extend(true, 1000);) ASSERT_LT(++done, text.size());
    ASSERT_GT(layout.LineCount(), 3 * LineLayout::kBlockLines);
    for (std::size_t line = 0; line < layout.LineCount(); ++line)
        starts.push_back(layout.LineStart(line));
    ASSERT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    EXPECT_EQ(starts.front(), 0);
    // Asked again from the last line back, and by byte: the same lines.
    for (std::size_t line = layout.LineCount(); line-- > 0;) {
        ASSERT_EQ(layout.LineStart(line), starts[line]) << line;
        ASSERT_EQ(layout.LineOf(starts[line]), line) << line;
        if (layout.LineEnd(line) > starts[line]) {
            ASSERT_EQ(layout.LineOf(layout.LineEnd(line) - 1), line) << line;
        }
        // No character of a line passes the box: a tab carried over takes the columns it
        // takes there.
        layout.ForEachCharacter(line, [&](std::int64_t, int, int column, int width, char32_t) {
            ASSERT_LE(column + width, 11) << line;
        });
    }
    // Laid out in one go: the same lines.
    LineLayout once;
    once.Reset(11, &text);
    once.Extend(true);
    ASSERT_EQ(once.LineCount(), starts.size());
    for (std::size_t line = 0; line < starts.size(); line += 97)
        EXPECT_EQ(once.LineStart(line), starts[line]);
}

TEST(LineLayout, CombiningMarksStayWithTheirLetter) {
    // e + U+0300 takes one column, as the precomposed letter does, and never starts a line.
    EXPECT_EQ(Lines("caffe\xCC\x80 bar", 6), (L{"caffe\xCC\x80 ", "bar"}));
    EXPECT_EQ(Lines("abcde\xCC\x80\xCC\x81"
                    "f",
                    5),
              (L{"abcde\xCC\x80\xCC\x81", "f"}));
    // Marks without end still make lines of bounded length.
    std::string marks = "e";
    for (int i = 0; i < 100000; ++i) marks += "\xCC\x80";
    const auto lines = Lines(marks, 80);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
        EXPECT_GE(static_cast<std::int64_t>(lines[line].size()), LineLayout::kMostLineBytes);
        EXPECT_LE(static_cast<std::int64_t>(lines[line].size()), LineLayout::kMostLineBytes + 4);
    }
}

TEST(ByteDecoding, StepsBackOverWholeCharacters) {
    const std::string bytes =
        "a\xC3\xA8\xE8\xF0\x9F\x98\x80\x80"
        "b";
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < bytes.size();
         i += static_cast<std::size_t>(ciarlotto_ui::DecodeAt(bytes, i).length)) {
        starts.push_back(i);
    }
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 3, 4, 8, 9}));
    for (std::size_t k = 1; k < starts.size(); ++k) {
        EXPECT_EQ(ciarlotto_ui::CharacterStartBefore(bytes, starts[k]), starts[k - 1]);
    }
    EXPECT_EQ(ciarlotto_ui::CharacterStartBefore(bytes, bytes.size()), 9u);
    // The end of bytes still growing: an unfinished character waits, or shows alone at the end.
    EXPECT_EQ(ciarlotto_ui::DecodeAt("\xF0\x9F", 0, false).length, 0);
    EXPECT_EQ(ciarlotto_ui::DecodeAt("\xF0\x9F", 0, true).length, 1);
}

TEST(CharacterOffsets, CountCodeUnitsAsTheDecodedTextDoes) {
    // Long enough for many checkpoints, with characters of every length across them.
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += i % 7 == 0 ? "\xF0\x9F\x98\x80" : i % 5 == 0 ? "\xE8" : "ab\xC3\xA8";
    QString text;
    ciarlotto_ui::AppendDecoded(bytes, text);
    ciarlotto_ui::CharacterOffsets offsets;
    EXPECT_EQ(offsets.Count(bytes), text.size());
    std::int64_t character = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        ASSERT_EQ(offsets.CharacterOf(bytes, static_cast<std::int64_t>(i)), character) << i;
        ASSERT_EQ(offsets.ByteOf(bytes, character), static_cast<std::int64_t>(i)) << i;
        const auto decoded = ciarlotto_ui::DecodeAt(bytes, i);
        if (decoded.character >= 0x10000) {  // the second half of a pair: the same character
            ASSERT_EQ(offsets.ByteOf(bytes, character + 1), static_cast<std::int64_t>(i));
        }
        character += ciarlotto_ui::Utf16Length(decoded.character);
        i += static_cast<std::size_t>(decoded.length);
    }
    EXPECT_EQ(offsets.ByteOf(bytes, character + 5), static_cast<std::int64_t>(bytes.size()));

    // Growing by appends, an unfinished character at the end counts as its bytes alone until
    // the rest arrives.
    ciarlotto_ui::CharacterOffsets growing;
    std::string grown;
    for (const char c : bytes) {
        grown.push_back(c);
        QString shown;
        ciarlotto_ui::AppendDecoded(grown, shown);
        if (grown.size() % 997 == 0 || grown.size() > bytes.size() - 8) {
            ASSERT_EQ(growing.Count(grown), shown.size()) << grown.size();
        }
    }
}

TEST(ByteDecoding, ShowsUtf8AndOtherwiseWindows1252) {
    const auto decoded = [](const std::string& bytes) {
        QString out;
        ciarlotto_ui::AppendDecoded(bytes, out);
        return out;
    };
    EXPECT_EQ(decoded("caff\xC3\xA8"), QString::fromUtf8("caffè"));
    EXPECT_EQ(decoded("caff\xE8"), QString::fromUtf8("caffè"));  // a lone byte: Western
    EXPECT_EQ(decoded("\x80\x93\x94"), QString::fromUtf8("€“”"));
    EXPECT_EQ(decoded("\xF0\x9F\x98\x80"), QString::fromUtf8("😀"));
    EXPECT_EQ(decoded("\xC0\xAF"), QString::fromUtf8("À¯"));            // overlong: two bytes
    EXPECT_EQ(decoded("\xED\xA0\x80"), QString::fromUtf8("í\u00A0€"));  // a surrogate: three bytes
    // Control codes are themselves; only drawn, and told to a screen reader, as their pictures.
    EXPECT_EQ(decoded(std::string("\0\x1B\x7F", 3)),
              QString::fromUtf8(std::string("\0\x1B\x7F", 3)));
    QString shown;
    ciarlotto_ui::AppendShown(std::string("\0\x1B\x7F\t\r\n\xC2\x85", 8), shown);
    EXPECT_EQ(shown, QString::fromUtf8("␀␛␡\t\r\n\u0085"));
    EXPECT_EQ(decoded("\xE2\x82"), QString::fromUtf8("â‚"));  // cut short
    // The same characters in UTF-8 for another program's paste.
    for (const std::string bytes :
         {"caff\xC3\xA8 caff\xE8\r\n", "\x80\x1B\xF0\x9F\x98\x80\xED\xA0\x80\xE2\x82"}) {
        EXPECT_EQ(ciarlotto_ui::DecodedUtf8(bytes), decoded(bytes).toUtf8());
    }
}

class TextViewTest : public testing::Test {
  protected:
    void SetUp() override {
        view.resize(300, 200);
        view.show();
    }
    ciarlotto_ui::TextView view;
};

TEST_F(TextViewTest, SharesTheBytesItShows) {
    auto bytes = std::make_shared<const std::string>("riga uno\r\nriga due\nriga tre");
    view.SetBytes(bytes);
    EXPECT_EQ(view.Bytes().data(), bytes->data());
    EXPECT_EQ(view.LineCount(), 3u);
    EXPECT_EQ(view.Text(), QString("riga uno\r\nriga due\nriga tre"));
    view.SelectAll();
    EXPECT_EQ(view.SelectedText(), view.Text());
}

TEST_F(TextViewTest, AppendsFollowTheEndUntilTheUserScrollsAway) {
    view.Clear();
    for (int i = 0; i < 2000; ++i) view.Append(i % 40 == 39 ? '\n' : 'x');
    view.FinishAppends();
    EXPECT_EQ(view.Bytes().size(), 2000u);
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    for (int i = 0; i < 400; ++i) view.Append('y');
    view.FinishAppends();
    EXPECT_EQ(bar->value(), 0);
    // A UTF-8 character shows when its last byte has come.
    view.Clear();
    view.Append(0xC3);
    EXPECT_EQ(view.LineCount(), 1u);
    view.Append(0xA8);
    view.FinishAppends();
    EXPECT_EQ(view.Text(), QString::fromUtf8("è"));
}

TEST_F(TextViewTest, AClickStopsFollowingTheEndUntilTheUserScrollsBackOrARunStarts) {
    view.Clear();
    const auto append = [&](int count) {
        for (int i = 0; i < count; ++i) view.Append(i % 40 == 39 ? '\n' : 'x');
        // Laid out and shown, however late a loaded machine runs the frame's timer: the scroll
        // bar's range has caught up with the lines (each append here adds some).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const int lines = static_cast<int>(view.LineCount());
                return view.LayoutComplete() && view.verticalScrollBar()->maximum() ==
                                                    std::max(0, lines - view.VisibleLines());
            },
            60000));
    };
    append(2000);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    // Pressed to select while output comes: the view stays where the user is reading. The points
    // are characters' own, as a wrapped line's last row may be shorter than any fixed distance.
    const std::int64_t pressed = view.OffsetAt(QPoint(0, view.viewport()->height() / 2));
    const QPoint inside = view.CharacterRect(pressed).center();
    const QPoint further = view.CharacterRect(pressed + 3).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    const int reading = bar->value();
    append(2000);
    EXPECT_EQ(bar->value(), reading);
    QTest::mouseMove(view.viewport(), further);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, further);
    EXPECT_TRUE(view.Cursor().Current().Has());
    append(2000);
    EXPECT_EQ(bar->value(), reading);
    EXPECT_FALSE(view.FollowingEnd());
    // Scrolled back to the end: followed again.
    bar->setValue(bar->maximum());
    append(2000);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A new run (its output cleared first) follows its end whatever the last one did.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_FALSE(view.FollowingEnd());
    view.Clear();
    append(4000);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->value(), 0);
}

TEST_F(TextViewTest, TripleClickSelectsTheLineAndADragPastTheEdgeKeepsScrolling) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "riga " + std::to_string(i) + " del testo\n";
    view.SetBytes(std::make_shared<const std::string>(text));
    view.CompleteLayout();
    QWidget* area = view.viewport();
    const auto [from, to] = view.Document().LineAround(20);  // "riga 1 del testo\n"
    const QPoint word = view.CharacterRect(from + 8).center();
    QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, word);
    EXPECT_EQ(view.SelectedText(), "del");
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, word);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, word);
    EXPECT_EQ(view.SelectedText(), "riga 1 del testo\n");
    EXPECT_EQ(view.Document().TextOf(from, to), view.SelectedText());

    // Pressed, then held still below the box: it goes on scrolling and selecting.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(1, 5));
    QMouseEvent below(QEvent::MouseMove, QPointF(10, area->height() + 20),
                      area->mapToGlobal(QPointF(10, area->height() + 20)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &below);
    const int first = view.verticalScrollBar()->value();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.verticalScrollBar()->value() >= first + 3; }, 60000));
    const std::int64_t reached = view.Cursor().Position();
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(10, area->height() + 20));
    const int stopped = view.verticalScrollBar()->value();
    ASSERT_TRUE(TimersDueWithinHaveFired(200));  // four ticks of a drag that went on
    EXPECT_EQ(view.verticalScrollBar()->value(), stopped);
    EXPECT_EQ(view.Cursor().Current().Start(), 0);
    EXPECT_GE(reached, view.Document().Lines().LineStart(static_cast<std::size_t>(stopped)));
}

TEST_F(TextViewTest, KeyboardSelectionAndSelectAllOfferThePrimarySelection) {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection()) GTEST_SKIP() << "no selection clipboard on this platform";
    view.SetBytes(std::make_shared<const std::string>("prima riga\nseconda riga"));
    view.setFocus();
    clipboard->setText("altro", QClipboard::Selection);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard->text(QClipboard::Selection) == "pr"; }));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return clipboard->text(QClipboard::Selection) == view.Text(); }));
}

// One character of a text copied: its bytes, and the UTF-8 of what is copied for it.
struct CopiedCharacter {
    std::string bytes;
    std::string copied;
};

const std::string kNul(1, '\0');

const std::vector<std::vector<CopiedCharacter>> kCopies = {
    // Control codes as themselves, not the pictures drawn for them.
    {{"a", "a"}, {"\x07", "\x07"}, {"b", "b"}, {"\x01", "\x01"}, {"c", "c"}, {"\n", "\n"}},
    {{kNul, kNul}, {"x", "x"}, {"\x1B", "\x1B"}, {"\x7F", "\x7F"}, {"\t", "\t"}, {kNul, kNul}},
    // Line breaks as they are: CR LF (one character), a lone CR, a lone LF.
    {{"u", "u"},
     {"\r\n", "\r\n"},
     {"d", "d"},
     {"\r", "\r"},
     {"\r", "\r"},
     {"e", "e"},
     {"\n", "\n"},
     {"\r\n", "\r\n"}},
    // Bytes 128-255 that are not UTF-8, as Windows-1252 shows them (its five holes as the C1
    // codes), a lead byte before a byte that does not continue it, a character cut short (a
    // lead byte before two that continue it would be UTF-8: "\xE8\x80\x93" is U+8013).
    {{"\xE8", "\xC3\xA8"},
     {" ", " "},
     {"\x80", "\xE2\x82\xAC"},
     {"\x93", "\xE2\x80\x9C"},
     {"\x94", "\xE2\x80\x9D"},
     {"\x81", "\xC2\x81"},
     {"\x9D", "\xC2\x9D"},
     {"\xFF", "\xC3\xBF"},
     {"\xC3", "\xC3\x83"},
     {"(", "("},
     {"\xE2", "\xC3\xA2"},
     {"\x82", "\xE2\x80\x9A"}},
    // Valid UTF-8 as it stands: accents, a combining one, an emoji, Hebrew, a wide character,
    // a C1 code.
    {{"\xC3\xA8", "\xC3\xA8"},
     {"e", "e"},
     {"\xCC\x81", "\xCC\x81"},
     {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
     {"\xD7\xA9", "\xD7\xA9"},
     {"\xE6\xBC\xA2", "\xE6\xBC\xA2"},
     {"\xC2\x85", "\xC2\x85"},
     {"\x01", "\x01"}},
};

// What a clipboard was handed holds `copied`, as text and in every format it offers.
void ExpectCopied(const QMimeData* data, const std::string& copied, const std::string& what) {
    ASSERT_NE(data, nullptr) << what;
    const QByteArray utf8(copied.data(), static_cast<qsizetype>(copied.size()));
    EXPECT_EQ(data->text(), QString::fromUtf8(utf8)) << what;
    ASSERT_FALSE(data->formats().isEmpty());
    for (const QString& format : data->formats()) {
        EXPECT_EQ(data->data(format), utf8) << what << " " << format.toStdString();
    }
    EXPECT_EQ(data->data("text/plain;charset=utf-8"), utf8) << what;
}

TEST_F(TextViewTest, CopiesTheTextsOwnCharactersWholeAndInPart) {
    QClipboard* clipboard = QApplication::clipboard();
    view.setFocus();
    for (std::size_t which = 0; which < kCopies.size(); ++which) {
        const auto& characters = kCopies[which];
        std::string bytes;
        std::vector<std::int64_t> starts{0};
        for (const CopiedCharacter& character : characters) {
            bytes += character.bytes;
            starts.push_back(static_cast<std::int64_t>(bytes.size()));
        }
        view.SetBytes(std::make_shared<const std::string>(bytes));
        view.CompleteLayout();
        // As the user copies it all: Ctrl+A, Ctrl+C.
        std::string all;
        for (const CopiedCharacter& character : characters) all += character.copied;
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        ExpectCopied(clipboard->mimeData(), all, "case " + std::to_string(which));
        if (clipboard->supportsSelection()) {
            ExpectCopied(clipboard->mimeData(QClipboard::Selection), all,
                         "selection, case " + std::to_string(which));
        }
        // Every piece from one character to another, on the clipboard and as the selection
        // clipboard is handed it.
        for (std::size_t from = 0; from < characters.size(); ++from) {
            std::string piece;
            for (std::size_t to = from + 1; to <= characters.size(); ++to) {
                piece += characters[to - 1].copied;
                const std::string what = "case " + std::to_string(which) + " [" +
                                         std::to_string(from) + ", " + std::to_string(to) + ")";
                view.Cursor().Select(starts[from], starts[to]);
                EXPECT_EQ(view.SelectedText(),
                          QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())))
                    << what;
                view.CopySelection();
                ExpectCopied(clipboard->mimeData(), piece, what);
                const std::unique_ptr<QMimeData> primary(view.SelectionData());
                ExpectCopied(primary.get(), piece, "selection, " + what);
            }
        }
    }
    view.Cursor().Select(2, 2);
    EXPECT_EQ(view.SelectionData(), nullptr);
}

TEST_F(TextViewTest, KeysMoveAsInAStockBox) {
    // Three lines of 20 columns: the first wraps after its last space that fits.
    view.resize(20 * 7 + 60, 200);
    std::string text = "uno due tre quattro cinque sei\nsette\n\notto nove dieci";
    view.SetBytes(std::make_shared<const std::string>(text));
    view.CompleteLayout();
    view.setFocus();
    const auto& lines = view.Document().Lines();
    ASSERT_GE(view.LineCount(), 4u);
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, std::int64_t from) {
        view.Cursor().MoveTo(from, false);
        QTest::keyClick(&view, key, modifiers);
        return view.Cursor().Position();
    };
    const auto sette = static_cast<std::int64_t>(text.find("sette"));
    const std::size_t setteLine = lines.LineOf(sette);
    // Down and up keep the column, or stop at the end of a shorter line.
    EXPECT_EQ(press(Qt::Key_Down, {}, 2), lines.LineStart(1) + 2);
    EXPECT_EQ(press(Qt::Key_Up, {}, lines.LineStart(1) + 2), 2);
    EXPECT_EQ(press(Qt::Key_Up, {}, 0), 0);
    EXPECT_EQ(press(Qt::Key_Down, {}, lines.LineStart(setteLine - 1) + 9), sette + 5);
    const auto last = static_cast<std::int64_t>(text.size());
    EXPECT_EQ(press(Qt::Key_Down, {}, last - 2), last - 2);  // on the last line, as a stock box
    // Home and End go to the ends of the line as shown; with Ctrl to those of the text.
    EXPECT_EQ(press(Qt::Key_End, {}, 1), lines.LineStart(1));  // at the wrap point
    EXPECT_EQ(press(Qt::Key_Home, {}, sette + 3), sette);
    EXPECT_EQ(press(Qt::Key_End, {}, sette + 3), sette + 5);  // before its line feed
    EXPECT_EQ(press(Qt::Key_End, Qt::ControlModifier, 3), last);
    EXPECT_EQ(press(Qt::Key_Home, Qt::ControlModifier, last - 3), 0);
    // A page is the lines that show; Shift keeps the anchor.
    EXPECT_EQ(press(Qt::Key_PageDown, {}, 0),
              last - static_cast<std::int64_t>(std::string("otto nove dieci").size()));
    view.Cursor().MoveTo(sette, false);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedText(), "sett");
    // Keys that would edit are not taken.
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(view.Bytes(), text);
    EXPECT_EQ(view.SelectedText(), "sett");
}

TEST_F(TextViewTest, CtrlAndArrowsGoFromWordToWordAsAStockBox) {
    const std::string latin =
        "Nel mezzo, del cammin... di (nostra) vita\n\n  mi ritrovai per-una selva.\noscura! fine";
    // Lines that run right to left: Ctrl+Left goes on through the text, as Left does.
    const std::string hebrew =
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, \xD7\x9E\xD7\x94 "
        "\xD7\xA0\xD7\xA9\xD7\x9E\xD7\xA2\n\xD7\x98\xD7\x95\xD7\x91 (\xD7\x9E\xD7\x90\xD7\x93)!";
    QPlainTextEdit stock;
    stock.setReadOnly(true);
    stock.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stock.show();
    struct Walk {
        const std::string& text;
        Qt::Key key;
        bool fromStart;
    };
    for (const Walk& walk :
         {Walk{latin, Qt::Key_Right, true}, Walk{latin, Qt::Key_Left, false},
          Walk{hebrew, Qt::Key_Left, true}, Walk{hebrew, Qt::Key_Right, false}}) {
        view.SetBytes(std::make_shared<const std::string>(walk.text));
        view.CompleteLayout();
        stock.setPlainText(QString::fromStdString(walk.text));
        const auto end = static_cast<std::int64_t>(walk.text.size());
        view.Cursor().MoveTo(walk.fromStart ? 0 : end, false);
        QTextCursor moved = stock.textCursor();
        moved.movePosition(walk.fromStart ? QTextCursor::Start : QTextCursor::End);
        stock.setTextCursor(moved);
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(&view, walk.key, Qt::ControlModifier);
            QTest::keyClick(&stock, walk.key, Qt::ControlModifier);
            ASSERT_EQ(view.Document().CharacterOf(view.Cursor().Position()),
                      stock.textCursor().position())
                << walk.key << " " << i;
        }
        EXPECT_EQ(view.Cursor().Position(), walk.fromStart ? end : 0);
    }
    // With Shift it selects, as a stock box does.
    view.SetBytes(std::make_shared<const std::string>(latin));
    view.CompleteLayout();
    QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedText(), "Nel ");
}

TEST(FixedPitchFont, ReplacesAProportionalDesktopFont) {
    QFont proportional("DejaVu Sans", 11);
    ASSERT_FALSE(QFontInfo(proportional).fixedPitch());
    const QFont chosen = ciarlotto_ui::FixedPitchFont(proportional);
    EXPECT_TRUE(QFontInfo(chosen).fixedPitch()) << chosen.family().toStdString();
    EXPECT_EQ(chosen.pointSize(), 11);
    const QFont mono("DejaVu Sans Mono", 9);
    EXPECT_EQ(ciarlotto_ui::FixedPitchFont(mono), mono);
    EXPECT_TRUE(QFontInfo(ciarlotto_ui::TextView().font()).fixedPitch());
}

TEST_F(TextViewTest, ArrowsStepOverAccentsAndTurnOnALineRightToLeft) {
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    view.SetBytes(std::make_shared<const std::string>("caffe\xCC\x80!\n" + shalom + "\n"));
    view.CompleteLayout();
    view.setFocus();
    const auto press = [&](Qt::Key key, std::int64_t from) {
        view.Cursor().MoveTo(from, false);
        QTest::keyClick(&view, key);
        return view.Cursor().Position();
    };
    // The e and its accent are one step.
    EXPECT_EQ(press(Qt::Key_Right, 4), 7);
    EXPECT_EQ(press(Qt::Key_Left, 7), 4);
    // Hebrew runs from the right: Left goes on through the word, Right back, and past its ends
    // to the lines around it.
    const std::int64_t word = 9;
    EXPECT_EQ(press(Qt::Key_Left, word), word + 2);
    EXPECT_EQ(press(Qt::Key_Right, word + 2), word);
    EXPECT_EQ(press(Qt::Key_Left, word + 8), word + 9);
    EXPECT_EQ(press(Qt::Key_Right, word), word - 1);
}

TEST_F(TextViewTest, OutOfMemoryForTheLinesShowsWhatIsLaidOutAndSaysSo) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "allocations are not made to fail under ThreadSanitizer";
#endif
    // A line feed a line: the kept starts grow past 8 KiB while the text is laid out in slices
    // from a timer, as under a tight memory limit.
    const auto text = std::make_shared<const std::string>(std::string(24 << 20, '\n'));
    view.SetBytes(text);
    int told = 0;
    QObject::connect(&view, &ciarlotto_ui::TextView::LayoutOutOfMemory, [&] { ++told; });
    // Hidden meanwhile, so that only the layout's timer runs: Qt's own painting is not made to
    // fail here.
    view.hide();
    failAllocationsFrom = 8192;
    const bool ranOut = QTest::qWaitFor([&] { return told > 0; }, 60000);
    failAllocationsFrom = SIZE_MAX;
    EXPECT_TRUE(ranOut);
    view.show();
    view.viewport()->repaint();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(view.LayoutComplete());
    EXPECT_GT(view.LineCount(), 1000u);
    EXPECT_LT(view.LineCount(), text->size());
    EXPECT_EQ(view.Bytes().data(), text->data());  // nothing loaded is lost
    // With memory again, the next relayout lays it all out.
    view.resize(view.width() + 40, view.height());
    view.CompleteLayout();
    EXPECT_TRUE(view.LayoutComplete());
    EXPECT_EQ(view.LineCount(), text->size() + 1);
}

TEST_F(TextViewTest, AScreenReaderCountsALongTextWithoutWalkingItAtOnce) {
    testing_support::AccessibilityRecorder recorder;
    std::string text;
    while (text.size() < (std::size_t{48} << 20)) text += "caff\xC3\xA8 \xF0\x9F\x98\x80 ";
    view.SetBytes(std::make_shared<const std::string>(text));
    QAccessibleTextInterface* reader =
        QAccessible::queryAccessibleInterface(&view)->textInterface();
    // Asked at once, the count is of what has been counted so far, never the whole walk.
    EXPECT_LT(reader->characterCount(), 4 << 20);
    QString shown;
    ciarlotto_ui::AppendDecoded(text, shown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->characterCount() == shown.size(); }, 60000));
    EXPECT_EQ(reader->characterCount(), shown.size());
}

TEST_F(TextViewTest, LaysOutALongTextInSlices) {
    std::string text;
    for (int i = 0; i < 600000; ++i) text += "parola ";
    view.SetBytes(std::make_shared<const std::string>(text));
    EXPECT_FALSE(view.LayoutComplete());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.LayoutComplete(); }, 60000));
    EXPECT_GT(view.LineCount(), 10000u);
}

// A picture of the viewport with every pixel told apart: background, highlight, or ink.
class Picture {
  public:
    explicit Picture(ciarlotto_ui::TextView& view)
        : image_(view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32)),
          base_(view.palette().color(QPalette::Base).rgb()),
          highlight_(view.palette().color(QPalette::Highlight).rgb()) {}
    int Width() const { return image_.width(); }
    bool Ink(int x, int y) const { return Pixel(x, y) != base_ && Pixel(x, y) != highlight_; }
    bool Highlighted(int x, int y) const { return Pixel(x, y) == highlight_; }
    // Columns of `row` (a line's rectangle) that hold ink.
    std::vector<int> InkColumns(const QRect& row) const {
        std::vector<int> columns;
        for (int x = 0; x < image_.width(); ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y) {
                if (Ink(x, y)) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }

  private:
    QRgb Pixel(int x, int y) const { return image_.pixel(x, y); }
    QImage image_;
    QRgb base_, highlight_;
};

// The columns of a picture that hold ink, left to right.
struct InkColumns {
    std::vector<int> x;
    int Span() const { return x.empty() ? 0 : x.back() - x.front() + 1; }
    int WidestGap() const {
        int gap = 0;
        for (std::size_t i = 1; i < x.size(); ++i) gap = std::max(gap, x[i] - x[i - 1] - 1);
        return gap;
    }
};

// Where a stock read-only box draws ink for `line` alone, in `font` and `colours`: the reference
// for how tight a shaped run stands.
InkColumns StockInk(const QString& line, const QFont& font, const QPalette& colours) {
    QPlainTextEdit stock;
    stock.setReadOnly(true);
    stock.setLineWrapMode(QPlainTextEdit::NoWrap);
    stock.setFont(font);
    stock.setPalette(colours);
    stock.setPlainText(line);
    stock.resize(1000, 80);
    stock.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&stock));
    const QImage image = stock.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb base = colours.color(QPalette::Base).rgb();
    InkColumns ink;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != base) {
                ink.x.push_back(x);
                break;
            }
        }
    }
    return ink;
}

// Whether the faces here draw every character of `line`, none as the box of a missing glyph.
bool FacesDraw(const QString& line, const QFont& font) {
    QTextLayout layout(line, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const char32_t character : line.toUcs4()) {
        if (QChar::isSpace(character)) continue;
        if (std::none_of(runs.begin(), runs.end(), [&](const QGlyphRun& run) {
                // A face of its own: the box drawn for a missing glyph has no tables.
                const QRawFont face = run.rawFont();
                return !face.fontTable("cmap").isEmpty() && face.supportsCharacter(character);
            }))
            return false;
    }
    return true;
}

class TextViewPaintTest : public testing::Test {
  protected:
    void SetUp() override {
        view.resize(301, 200);              // an odd width, so that cells never fit it exactly
        QPalette colours = view.palette();  // highlighted text unlike the background
        colours.setColor(QPalette::Base, Qt::white);
        colours.setColor(QPalette::Text, Qt::black);
        colours.setColor(QPalette::Highlight, Qt::blue);
        colours.setColor(QPalette::HighlightedText, Qt::yellow);
        view.setPalette(colours);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void Show(const std::string& bytes) {
        view.SetBytes(std::make_shared<const std::string>(bytes));
        view.CompleteLayout();
        view.viewport()->repaint();
    }
    ciarlotto_ui::TextView view;
};

TEST_F(TextViewPaintTest, EveryCharacterOfAWrappedLineShowsWhereTheLayoutPutsIt) {
    // Full blocks fill their cells: the ink of a line is exactly the cells of its characters.
    std::string blocks;
    for (int i = 0; i < 400; ++i) blocks += "\xE2\x96\x88";
    Show(blocks);
    ASSERT_GT(view.LineCount(), 2u);
    const QRect inside = view.viewport()->rect();
    const Picture picture(view);
    std::int64_t start = 0;
    for (std::size_t line = 0; line + 1 < view.LineCount(); ++line) {
        const std::int64_t end = view.Document().LineAround(start).second;
        const QRect first = view.CharacterRect(start);
        const QRect last = view.CharacterRect(end - 3);
        EXPECT_TRUE(inside.contains(first) && inside.contains(last)) << line;
        const std::vector<int> ink = picture.InkColumns(first.adjusted(0, 2, 0, -2));
        ASSERT_FALSE(ink.empty());
        EXPECT_LE(std::abs(ink.front() - first.left()), 1) << line;
        EXPECT_LE(std::abs(ink.back() - last.right()), 1) << line;
        EXPECT_LT(ink.back(), inside.width() - 1) << line;
        start = end;
    }
}

TEST_F(TextViewPaintTest, TheSelectionLiesOverTheGlyphsItSelects) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
    Show(text);
    const auto [start, end] = view.Document().LineAround(0);
    const Picture plain(view);
    // Select the second half of the first line, up to its last character.
    const std::int64_t from = (start + end) / 2;
    view.Cursor().Select(from, end);
    view.viewport()->repaint();
    const Picture selected(view);
    for (std::int64_t at = start; at < end; ++at) {
        const QRect cell = view.CharacterRect(at);
        for (int x = cell.left(); x <= cell.right(); ++x) {
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                if (!plain.Ink(x, y)) continue;
                // Ink of a selected glyph sits on the highlight or is drawn over it; ink of the
                // others never is.
                if (at >= from) {
                    ASSERT_TRUE(selected.Highlighted(x, y) || selected.Ink(x, y)) << at;
                } else if (x < cell.right()) {
                    ASSERT_FALSE(selected.Highlighted(x, y)) << at;
                }
            }
        }
    }
    const QRect last = view.CharacterRect(end - 1);
    EXPECT_TRUE(selected.Highlighted(last.center().x(), last.top() + 1));
    EXPECT_FALSE(selected.Highlighted(last.right() + 2, last.top() + 1));
}

TEST_F(TextViewPaintTest, CharactersFromOtherFacesStayInTheirCells) {
    // A wide character, an emoji, a control picture, Cyrillic, a lone Western byte, a
    // combining accent, a sign far wider than a cell (U+2A0C) and one a face may lack (U+0BF5),
    // each between spaces.
    const std::string text =
        "\xE6\xBC\xA2 \xF0\x9F\x98\x80 \x01 \xD0\x96 \xE8 e\xCC\x81 W \xE2\x80\xA6 \xEF\xBC\xA1 "
        "\xE2\xA8\x8C \xE0\xAF\xB5";
    Show(text);
    const Picture picture(view);
    QRegion cells;
    std::vector<QRect> own;  // of each character but the spaces
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = ciarlotto_ui::DecodeAt(text, i);
        const QRect cell = view.CharacterRect(static_cast<std::int64_t>(i));
        if (decoded.character != U' ') {
            cells += cell.adjusted(-1, 0, 1, 0);
            own.push_back(cell);
        }
        i += static_cast<std::size_t>(decoded.length);
    }
    // Each has room of its own (a wide one as much as its glyph takes, as in a stock box); an
    // accent shares its letter's.
    for (const QRect& one : own) {
        ASSERT_GT(one.width(), 1);
        for (const QRect& other : own) {
            if (one == other) continue;
            ASSERT_LE(one.intersected(other).width(), 1) << one.x() << " " << other.x();
        }
    }
    const QRect line = view.CharacterRect(0).adjusted(-100, 0, 10000, 0);
    for (int x = 0; x < picture.Width(); ++x) {
        for (int y = line.top(); y <= line.bottom(); ++y) {
            if (picture.Ink(x, y)) {
                ASSERT_TRUE(cells.contains(QPoint(x, y))) << x << "," << y;
            }
        }
    }
}

TEST_F(TextViewPaintTest, OtherWritingSystemsStandAsAStockBoxShowsThem) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom
    const std::string arabic = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // salam
    const std::string text = "caffe\xCC\x80 ciao " + hebrew + " fine\n" + arabic + " " + arabic;
    Show(text);
    const Picture picture(view);
    const auto at = [&](std::size_t offset) {
        return view.CharacterRect(static_cast<std::int64_t>(offset));
    };
    // The accent on its letter, where the letter is; the space after it one cell on.
    const std::size_t e = 4, grave = 5, space = 7;
    EXPECT_EQ(at(grave), at(e));
    EXPECT_LE(std::abs(at(space).left() - (at(e).right() + 1)), 1);
    EXPECT_EQ(view.CharacterAt(at(e).center()), static_cast<std::int64_t>(e));
    // Hebrew inside an Italian line: its letters from the right, between the words around it.
    const std::size_t shin = text.find(hebrew), fine = text.find(" fine");
    for (std::size_t k = 0; k + 2 < hebrew.size(); k += 2) {
        EXPECT_GT(at(shin + k).left(), at(shin + k + 2).left()) << k;
        EXPECT_EQ(view.CharacterAt(at(shin + k).center()), static_cast<std::int64_t>(shin + k));
    }
    EXPECT_GT(at(shin + 6).left(), at(shin - 1).left());  // after "ciao "
    EXPECT_LT(at(shin).right(), at(fine).left() + 1);
    // Its letters stand together as the font sets them, not one to a cell with gaps between.
    int inkLeft = picture.Width(), inkRight = -1, widestGap = 0;
    for (int x = at(shin + 6).left(), gap = 0; x <= at(shin).right(); ++x) {
        bool ink = false;
        for (int y = at(shin).top(); y <= at(shin).bottom(); ++y) ink = ink || picture.Ink(x, y);
        if (!ink) {
            ++gap;
            continue;
        }
        if (inkRight >= 0) widestGap = std::max(widestGap, gap);
        inkLeft = std::min(inkLeft, x);
        inkRight = x;
        gap = 0;
    }
    ASSERT_GE(inkRight, inkLeft);
    EXPECT_LE(widestGap,
              StockInk(QString::fromStdString(hebrew), view.font(), view.palette()).WidestGap() + 1)
        << inkLeft << ".." << inkRight;
    // An Arabic line runs from the right edge, its first letter rightmost.
    const std::size_t sin = text.find(arabic);
    EXPECT_GE(at(sin).right(), view.viewport()->width() - 3 - at(sin).width() - 1);
    for (std::size_t k = 0; k + 2 < arabic.size(); k += 2) {
        EXPECT_GT(at(sin + k).left(), at(sin + k + 2).left()) << k;
    }
    // Every bit of ink lies in the cells of the characters.
    QRegion cells;
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = ciarlotto_ui::DecodeAt(text, i);
        if (decoded.character != U' ' && decoded.character != U'\n')
            cells += at(i).adjusted(-1, 0, 1, 0);
        i += static_cast<std::size_t>(decoded.length);
    }
    for (const std::size_t line : {e, sin}) {
        const QRect row = at(line);
        for (int x = 0; x < picture.Width(); ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y) {
                if (picture.Ink(x, y)) {
                    ASSERT_TRUE(cells.contains(QPoint(x, y))) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(TextViewPaintTest, ShapedRunsStandAsTightAsInAStockBox) {
    // Lines of one writing system each, after a word of Latin or alone: drawn as a stock box
    // draws them, in the view's face and in one without Hebrew (where a face of other widths
    // gives the letters). No wider than there, no gap between letters or before a stop wider.
    const std::vector<std::string> lines = {
        "Chinese: "
        "\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8\x80\xE4\xB8\xAA\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x8C"
        "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82",
        "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7"
        "\xE3\x81\x99\xE3\x80\x82",
        "\xD7\x96\xD7\x95\xD7\x94\xD7\x99 \xD7\xA9\xD7\x95\xD7\xA8\xD7\x94 \xD7\x9C\xD7\x91\xD7\x93"
        "\xD7\x99\xD7\xA7\xD7\x94.",
        "Hebrew: \xD7\x9C\xD7\x91\xD7\x93\xD7\x99\xD7\xA7\xD7\x94. "
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D!",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xD8\x8C \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7"
        "\xD9\x84\xD9\x85.",
        "\xE0\xA4\xAF\xE0\xA4\xB9 \xE0\xA4\x8F\xE0\xA4\x95 \xE0\xA4\xAA\xE0\xA4\xB0\xE0\xA5\x80"
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA3 \xE0\xA4\xB9\xE0\xA5\x88\xE0\xA5\xA4",
        "Thai: \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 "
        "\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA7\xE0\xB9\x82\xE0\xB8\xA5\xE0\xB8\x81",
        "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 \xEC\x84\xB8\xEA\xB3\x84",
    };
    int compared = 0;
    for (const QFont& face : {view.font(), QFont("DejaVu Sans Mono", view.font().pointSize())}) {
        view.setFont(face);
        for (const std::string& line : lines) {
            if (!FacesDraw(QString::fromStdString(line), view.font())) continue;  // boxes
            ++compared;
            Show(line);
            ASSERT_EQ(view.LineCount(), 1u) << line;
            const Picture picture(view);
            const QRect row = view.CharacterRect(0);
            const InkColumns drawn{picture.InkColumns(row)};
            const InkColumns stock =
                StockInk(QString::fromStdString(line), view.font(), view.palette());
            // The room the line's characters take: narrower than the stock box's line only when
            // its letters are wider than their cells, and then narrowed to them.
            int left = picture.Width(), right = 0;
            for (std::size_t i = 0; i < line.size();) {
                const QRect at = view.CharacterRect(static_cast<std::int64_t>(i));
                left = std::min(left, at.left());
                right = std::max(right, at.right());
                i += static_cast<std::size_t>(ciarlotto_ui::DecodeAt(line, i).length);
            }
            ASSERT_FALSE(drawn.x.empty()) << line;
            EXPECT_LE(drawn.Span(), stock.Span() + 2) << line << " " << face.family().toStdString();
            EXPECT_GE(drawn.Span(), std::min(stock.Span(), right - left + 1) - 2) << line;
            EXPECT_LE(drawn.WidestGap(), stock.WidestGap() + 1)
                << line << " " << face.family().toStdString();
        }
    }
    EXPECT_GT(compared, 0) << "no face here draws any of these writing systems";
}

TEST_F(TextViewPaintTest, CopyingHandsTheClipboardTheBytesNotACopy) {
    std::string text = "primo \xE8 secondo \xC3\xA8\r\n";
    Show(text);
    view.SelectAll();
    view.CopySelection();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(qobject_cast<const ciarlotto_ui::BytesMimeData*>(copied), nullptr);
    EXPECT_TRUE(copied->hasText());
    EXPECT_EQ(copied->text(), view.Text());
    EXPECT_EQ(copied->data("text/plain"), view.Text().toUtf8());

    // Output copied while it grows, then cleared for the next run: the copy stays as it was.
    view.Clear();
    for (const char c : std::string("uscita ")) view.Append(static_cast<unsigned char>(c));
    view.Cursor().Select(0, 6);
    view.CopySelection();
    for (const char c : std::string("ancora")) view.Append(static_cast<unsigned char>(c));
    EXPECT_EQ(QApplication::clipboard()->text(), "uscita");
    view.Clear();
    view.Append('x');
    EXPECT_EQ(QApplication::clipboard()->text(), "uscita");
}

// The text interface answered from the whole text as Qt would: the reference for the view's.
class WholeText : public QAccessibleTextInterface {
  public:
    explicit WholeText(QString text) : text_(std::move(text)) {}
    QString text(int from, int to) const override { return text_.mid(from, to - from); }
    int characterCount() const override { return static_cast<int>(text_.size()); }
    int cursorPosition() const override { return 0; }
    void selection(int, int* from, int* to) const override { *from = *to = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int*, int*) const override { return {}; }

  private:
    QString text_;
};

class TextViewAccessibilityTest : public testing::Test {
  protected:
    void SetUp() override {
        frame.setTitle("Testo d'uscita");
        frame.resize(320, 220);
        view = new ciarlotto_ui::TextView(&frame);
        view->setGeometry(8, 16, 300, 190);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
    QAccessibleInterface* Interface() const { return QAccessible::queryAccessibleInterface(view); }
    QAccessibleTextInterface* Text() const { return Interface()->textInterface(); }

    QGroupBox frame;
    ciarlotto_ui::TextView* view = nullptr;
};

const std::string kMixed =
    "Nel mezzo del cammin di nostra vita. Mi ritrovai per una selva oscura!\r\n"
    "caff\xC3\xA8 caff\xE8 \xF0\x9F\x98\x80 faccina\x01 \xE2\x82 fine\n"
    "una parola lunghissimaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa. "
    "Basta";

TEST_F(TextViewAccessibilityTest, IsAReadOnlyMultiLineTextNamedByItsFrame) {
    view->SetBytes(std::make_shared<const std::string>(kMixed));
    QAccessibleInterface* accessible = Interface();
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Testo d'uscita");
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().focusable);
    ASSERT_NE(Text(), nullptr);
}

TEST_F(TextViewAccessibilityTest, GivesTheTextByOffsetsAndBoundariesAsQtDoes) {
    view->SetBytes(std::make_shared<const std::string>(kMixed));
    const QString shown = view->Document().ShownTextOf(0, view->Document().Size());
    const WholeText reference(shown);
    QAccessibleTextInterface* text = Text();
    ASSERT_EQ(text->characterCount(), shown.size());
    for (int at = 0; at <= shown.size(); ++at) {
        ASSERT_EQ(text->text(at, at + 5), shown.mid(at, 5)) << at;
        for (const auto boundary :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::ParagraphBoundary}) {
            int from = 0, to = 0, wantFrom = 0, wantTo = 0;
            if (at < shown.size()) {  // where Qt's own never returns for a word at the end
                ASSERT_EQ(text->textAtOffset(at, boundary, &from, &to),
                          reference.textAtOffset(at, boundary, &wantFrom, &wantTo))
                    << at << " " << boundary;
                EXPECT_EQ(std::pair(from, to), std::pair(wantFrom, wantTo))
                    << at << " " << boundary;
            }
            if (boundary == QAccessible::ParagraphBoundary) continue;  // Qt's keep CR LF apart
            ASSERT_EQ(text->textBeforeOffset(at, boundary, &from, &to),
                      reference.textBeforeOffset(at, boundary, &wantFrom, &wantTo))
                << at << " " << boundary;
            ASSERT_EQ(text->textAfterOffset(at, boundary, &from, &to),
                      reference.textAfterOffset(at, boundary, &wantFrom, &wantTo))
                << at << " " << boundary;
        }
    }
    // Lines are the lines shown: they wrap, and together they make the text.
    QString joined;
    for (int at = 0, from = 0, to = 0; at < shown.size(); at = to) {
        joined += text->textAtOffset(at, QAccessible::LineBoundary, &from, &to);
        ASSERT_EQ(from, at);
        ASSERT_GT(to, from);
    }
    EXPECT_EQ(joined, shown);
    EXPECT_GT(view->LineCount(), 4u);
    int from = 0, to = 0, atFrom = 0, atTo = 0;
    const QString second = text->textAfterOffset(0, QAccessible::LineBoundary, &from, &to);
    EXPECT_EQ(second, text->textAtOffset(from, QAccessible::LineBoundary, &atFrom, &atTo));
    EXPECT_EQ(std::pair(from, to), std::pair(atFrom, atTo));
    const QString first = text->textBeforeOffset(from, QAccessible::LineBoundary, &atFrom, &atTo);
    EXPECT_EQ(first, text->textAtOffset(0, QAccessible::LineBoundary, &from, &to));
}

TEST_F(TextViewAccessibilityTest, CaretSelectionAndGeometryFollowTheView) {
    view->SetBytes(std::make_shared<const std::string>(kMixed));
    const QString shown = view->Text();
    QAccessibleTextInterface* text = Text();
    const int smiley = static_cast<int>(shown.indexOf(QString::fromUtf8("\xF0\x9F\x98\x80")));
    text->setSelection(0, smiley, smiley + 2);
    EXPECT_EQ(view->SelectedText(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    int from = 0, to = 0;
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &from, &to);
    EXPECT_EQ(std::pair(from, to), std::pair(smiley, smiley + 2));
    text->setCursorPosition(5);
    EXPECT_EQ(text->cursorPosition(), 5);
    EXPECT_EQ(text->selectionCount(), 0);

    // A point inside a character's rectangle is that character.
    for (int at = 0; at < 120; ++at) {
        if (shown[at] == '\r' || shown[at] == '\n' || shown[at].isLowSurrogate()) continue;
        const QRect cell = text->characterRect(at);
        ASSERT_FALSE(cell.isEmpty()) << at;
        EXPECT_EQ(text->offsetAtPoint(cell.center() - QPoint(cell.width() / 4, 0)), at) << at;
    }
    EXPECT_EQ(text->offsetAtPoint(view->viewport()->mapToGlobal(QPoint(-5, -5))), -1);
}

TEST_F(TextViewAccessibilityTest, TellsControlCodesAsTheirPicturesAtTheTextsOffsets) {
    const std::string bytes(
        "a\x07"
        "b\0c\r\nd\x7F\xE8",
        10);
    view->SetBytes(std::make_shared<const std::string>(bytes));
    QAccessibleTextInterface* text = Text();
    // As drawn, so that a screen reader can name them, and a NUL can cross the bus; one code
    // unit each, as in the text copied.
    const QString told = QString::fromUtf8(
        "a\xE2\x90\x87"
        "b\xE2\x90\x80"
        "c\r\nd\xE2\x90\xA1\xC3\xA8");
    ASSERT_EQ(view->Text().size(), told.size());
    EXPECT_EQ(text->characterCount(), told.size());
    EXPECT_EQ(text->text(0, text->characterCount()), told);
    int from = 0, to = 0;
    EXPECT_EQ(text->textAtOffset(3, QAccessible::CharBoundary, &from, &to),
              QString::fromUtf8("\xE2\x90\x80"));
    EXPECT_EQ(std::pair(from, to), std::pair(3, 4));
    text->setSelection(0, 1, 4);
    EXPECT_EQ(view->SelectedText(), QString::fromUtf8(std::string("\x07"
                                                                  "b\0",
                                                                  3)));
}

TEST_F(TextViewAccessibilityTest, TellsOfAppendsOnceAFrameAndOfClears) {
    testing_support::AccessibilityRecorder recorder;
    view->Clear();
    recorder.Clear();
    const std::string first = "caff\xC3\xA8 \xF0\x9F\x98";  // ends inside a character
    for (const char c : first) view->Append(static_cast<unsigned char>(c));
    EXPECT_TRUE(recorder.TextEvents(view).empty());  // nothing until the frame
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.TextEvents(view).size() == 1u; }));
    ASSERT_TRUE(TimersDueWithinHaveFired(40));  // frames more, were there any
    auto events = recorder.TextEvents(view);
    ASSERT_EQ(events.size(), 1u);  // the unfinished character waits for its last byte
    EXPECT_EQ(events[0].type, QAccessible::TextInserted);
    EXPECT_EQ(events[0].position, 0);
    EXPECT_EQ(events[0].text, QString::fromUtf8("caff\xC3\xA8 "));

    view->Append(0x80);
    view->Append('!');
    view->FinishAppends();
    events = recorder.TextEvents(view);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].position, 6);
    EXPECT_EQ(events[1].text, QString::fromUtf8("\xF0\x9F\x98\x80!"));
    EXPECT_EQ(Text()->characterCount(), 9);

    view->Clear();
    events = recorder.TextEvents(view);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].type, QAccessible::TextRemoved);
    EXPECT_EQ(events[2].position, 0);
    EXPECT_EQ(events[2].text.size(), 9);
    EXPECT_EQ(Text()->characterCount(), 0);

    view->SetBytes(std::make_shared<const std::string>("nuovo"));
    events = recorder.TextEvents(view);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].type, QAccessible::TextInserted);
    EXPECT_EQ(events[3].text, "nuovo");
}

}  // namespace
