/*
 * Answers a screen reader's questions about a text view and sends it events when the text, caret
 * or selection changes. Questions arrive as int UTF-16 offsets; the interface object turns them
 * into byte positions with ByteOf, works on the document's bytes and turns results back with
 * CharacterOf. It keeps no text of its own and reads the view's document and cursor for each
 * answer. Lines and paragraphs are looked up as byte ranges, while characters, words and sentences
 * are found in a decoded piece that widens as needed. Events are built only while a reader is
 * active.
 */
#include "ui/text_view/text_view_accessible.h"

#include <QAccessibleWidget>
#include <QGroupBox>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <new>
#include <tuple>

#include "ui/text_view/document/byte_decoding.h"
#include "ui/text_view/document/clamp.h"
#include "ui/text_view/text_view.h"

namespace ciarlotto_ui {

namespace {

// A screen reader is told the first this many characters of a text replaced or removed whole;
// it reads the rest when it asks.
constexpr std::int64_t kAnnouncedAtMost = std::int64_t{1} << 20;

// Qt's rules for characters, words and sentences in a piece of text: a segment runs from one
// boundary that starts or ends an item to the next.
class Segments {
  public:
    Segments(QAccessible::TextBoundaryType boundary, const QString& text)
        : finder_(Type(boundary), text), length_(static_cast<int>(text.size())) {}

    // A half-open range of offsets within the piece. The default -1 means no segment was found; a
    // range of zero length at the end of the piece does not count as Empty.
    struct Found {
        int from = -1, to = -1;
        bool Empty() const { return from < 0; }
    };

    // Gaps between words are segments too: in "ab cd" the edges are 0, 2, 3 and 5, so offset 4
    // gives 3 to 5 and offset 2 gives the space, 2 to 3.
    Found At(int offset) {
        const int from = EdgeAtOrBefore(offset);
        return {from, from >= length_ ? length_ : EdgeAfter(from)};
    }
    // Finds the start of the segment holding the offset, then searches from one unit earlier to
    // get past that edge: in "ab cd" offset 4 gives to = 3, then from = 2.
    Found Before(int offset) {
        if (offset <= 0) return {};
        const int to = EdgeAtOrBefore(offset);
        if (to == 0) return {};
        return {EdgeAtOrBefore(to - 1), to};
    }
    // In "ab cd" offset 1 gives 2 to 3. Offset 4 is in the last segment, so both ends come out as
    // 5 and nothing is found.
    Found After(int offset) {
        if (offset >= length_) return {};
        const int from = EdgeAfter(offset);
        const int to = from >= length_ ? length_ : EdgeAfter(from);
        if (from == to) return {};
        return {from, to};
    }

  private:
    // Segment handles lines, paragraphs and NoBoundary itself, so the default serves characters.
    // Graphemes keep a letter and its combining mark together.
    static QTextBoundaryFinder::BoundaryType Type(QAccessible::TextBoundaryType boundary) {
        switch (boundary) {
            case QAccessible::WordBoundary:
                return QTextBoundaryFinder::Word;
            case QAccessible::SentenceBoundary:
                return QTextBoundaryFinder::Sentence;
            default:
                return QTextBoundaryFinder::Grapheme;
        }
    }
    // The finder also stops where a break is merely possible. Those stops are passed over, or
    // segments would be split where no item begins or ends.
    bool AtEdge() const {
        return finder_.boundaryReasons() &
               (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    }
    // The last edge in (0, at], or 0.
    int EdgeAtOrBefore(int at) {
        finder_.setPosition(at);
        // The position itself is tested before moving, so an offset already on an edge is returned
        // unchanged. Running out of boundaries gives -1, which ends the loop.
        for (; at > 0; at = static_cast<int>(finder_.toPreviousBoundary())) {
            if (AtEdge()) return at;
        }
        return 0;
    }
    // The first edge after `at`, or the end.
    int EdgeAfter(int at) {
        finder_.setPosition(at);
        for (;;) {
            at = static_cast<int>(finder_.toNextBoundary());
            // The end of the piece closes the last segment even if no item ends there; -1 means
            // the finder has no further boundary.
            if (at < 0 || at >= length_) return length_;
            if (AtEdge()) return at;
        }
    }

    // Its position is shared by both searches, so each sets it before moving and relies on nothing
    // left by an earlier call.
    QTextBoundaryFinder finder_;
    int length_;
};

class TextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    // The role is the one for editable text; state() adds the read-only flag.
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast has to happen before the pointer becomes void*: with two base classes, the text
        // interface part need not lie at the address of the object itself.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        // Other kinds of text go to the base class. A name set on the view wins over the caption,
        // and with neither the name is empty.
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        if (!View()->accessibleName().isEmpty()) return View()->accessibleName();
        // Named by the caption of the frame around it, as a label names its buddy.
        for (QWidget* at = View()->parentWidget(); at; at = at->parentWidget()) {
            if (auto* frame = qobject_cast<QGroupBox*>(at)) return frame->title();
        }
        return {};
    }

    // Selection and caret
    void selection(int index, int* from, int* to) const override {
        const Selection& selection = Cursor().Current();
        // At most one selection exists, at index 0. Any other index, or a caret with nothing
        // selected, gives 0 to 0.
        if (index != 0 || !selection.Has()) {
            *from = *to = 0;
            return;
        }
        *from = ClampToInt(Doc().CharacterOf(selection.Start()));
        *to = ClampToInt(Doc().CharacterOf(selection.End()));
    }
    int selectionCount() const override { return Cursor().Current().Has() ? 1 : 0; }
    // Replaces the current selection, since there is room for only one.
    void addSelection(int from, int to) override { setSelection(0, from, to); }
    void removeSelection(int index) override {
        if (index != 0) return;
        // Both ends go to the cursor, so the selection is dropped and the caret stays where it
        // was.
        const std::int64_t cursor = Cursor().Current().cursor;
        Cursor().Select(cursor, cursor);
    }
    void setSelection(int index, int from, int to) override {
        if (index == 0) Cursor().Select(Doc().ByteOf(from), Doc().ByteOf(to));
    }
    int cursorPosition() const override {
        return ClampToInt(Doc().CharacterOf(Cursor().Current().cursor));
    }
    // Drops any selection and scrolls to the caret; setSelection does not scroll.
    void setCursorPosition(int position) override {
        const std::int64_t at = Doc().ByteOf(position);
        Cursor().Select(at, at);
        View()->EnsureVisible(at);
    }

    // Text
    int characterCount() const override { return ClampToInt(Doc().CharacterCount()); }

    QString text(int from, int to) const override {
        from = std::clamp(from, 0, characterCount());
        // The lower bound is the clamped start, so a reversed range gives an empty text.
        to = std::clamp(to, from, characterCount());
        // Whole characters around the range, then the code units asked for.
        const std::int64_t first = Doc().ByteOf(from);
        std::int64_t last = Doc().ByteOf(to);
        // An offset can fall inside a character of two code units. With "a", then a character of 4
        // bytes and 2 units, text(0, 2) gets last = 1, which is character 1 and less than 2, so
        // last grows to 5 and mid cuts the third unit off again.
        if (Doc().CharacterOf(last) < to)
            last += DecodeAt(Doc().Bytes(), static_cast<std::size_t>(last)).length;
        const int skipped = from - ClampToInt(Doc().CharacterOf(first));
        return Doc().ShownTextOf(first, last).mid(skipped, to - from);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* from,
                         int* to) const override {
        return Segment(offset, boundary, 0, from, to);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* from,
                             int* to) const override {
        return Segment(offset, boundary, -1, from, to);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* from,
                            int* to) const override {
        return Segment(offset, boundary, 1, from, to);
    }

    // Geometry, in screen coordinates
    QRect characterRect(int offset) const override {
        const QRect at = View()->CharacterRect(Doc().ByteOf(offset));
        // A null rectangle is returned as it is: mapping it to the screen would give it a
        // position.
        if (at.isNull()) return {};
        return QRect(View()->viewport()->mapToGlobal(at.topLeft()), at.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = View()->viewport()->mapFromGlobal(point);
        if (!View()->viewport()->rect().contains(at)) return -1;
        return ClampToInt(Doc().CharacterOf(View()->CharacterAt(at)));
    }
    void scrollToSubstring(int from, int) override { View()->EnsureVisible(Doc().ByteOf(from)); }
    // No attributes are reported, so the whole text counts as one run.
    QString attributes(int offset, int* from, int* to) const override {
        *from = 0;
        *to = std::max(offset, characterCount());
        return {};
    }

  private:
    // The cast holds because the constructor accepts only a TextView.
    TextView* View() const { return static_cast<TextView*>(widget()); }
    TextDocument& Doc() const { return View()->Document(); }
    TextCursor& Cursor() const { return View()->Cursor(); }

    // The segment at, before (-1) or after (1) `offset`.
    QString Segment(int offset, QAccessible::TextBoundaryType boundary, int direction, int* from,
                    int* to) const {
        *from = *to = -1;
        const int count = characterCount();
        // Two negative offsets have a meaning in the text interface: -1 is the end of the text and
        // -2 the caret. Others, and an empty text, leave both bounds at -1.
        if (offset == -1) offset = count;
        if (offset == -2) offset = cursorPosition();
        if (offset < 0 || offset > count || count == 0) return {};
        switch (boundary) {
            case QAccessible::LineBoundary:
                return ByBytes(offset, direction, from, to,
                               [this](std::int64_t at) { return Doc().LineAround(at); });
            case QAccessible::ParagraphBoundary:
                return ByBytes(offset, direction, from, to,
                               [this](std::int64_t at) { return Doc().ParagraphAround(at); });
            // The whole text is a single segment, so nothing comes before or after it.
            case QAccessible::NoBoundary:
                *from = 0;
                *to = count;
                return direction == 0 ? text(0, count) : QString();
            default:
                return InPiece(offset, boundary, direction, from, to);
        }
    }

    // Lines and paragraphs: byte ranges that hold a byte, their neighbours found by the bytes
    // just before and just after.
    template <typename Range>
    QString ByBytes(int offset, int direction, int* from, int* to, Range range) const {
        const std::int64_t size = Doc().Size();
        std::int64_t at = std::min(Doc().ByteOf(offset), size);
        // The end of the text holds no byte, so the last character is looked up instead.
        if (at == size && at > 0)
            at = static_cast<std::int64_t>(
                CharacterStartBefore(Doc().Bytes(), static_cast<std::size_t>(at)));
        auto [start, end] = range(at);
        if (direction < 0) {
            // Past the first or last range the bounds become an empty range at that end of the
            // text, not the -1 that InPiece leaves.
            if (start == 0) return Empty(0, from, to);
            std::tie(start, end) = range(start - 1);
        } else if (direction > 0) {
            if (end >= size) return Empty(characterCount(), from, to);
            std::tie(start, end) = range(end);
        }
        *from = ClampToInt(Doc().CharacterOf(start));
        *to = ClampToInt(Doc().CharacterOf(end));
        return Doc().ShownTextOf(start, end);
    }

    static QString Empty(int at, int* from, int* to) {
        *from = *to = at;
        return {};
    }

    // Characters, words and sentences by Qt's rules, in a piece of text around the offset that
    // grows until the segment found lies inside it.
    QString InPiece(int offset, QAccessible::TextBoundaryType boundary, int direction, int* from,
                    int* to) const {
        const int count = characterCount();
        // No character starts at the end offset, so the bounds stay at -1; At would give an empty
        // range there.
        if (boundary == QAccessible::CharBoundary && direction == 0 && offset == count) return {};
        // The reach goes 2048, 8192, 32768 and so on, which must in time cover the whole text and
        // end the loop. It is 64-bit so that adding it to an offset cannot overflow an int.
        for (std::int64_t reach = 2048;; reach *= 4) {
            // Going through bytes and back moves the start of the piece to the start of a
            // character. With offset 5000 the first piece starts near 2952, the second at 0.
            const int pieceFrom = ClampToInt(
                Doc().CharacterOf(Doc().ByteOf(std::max<std::int64_t>(0, offset - reach))));
            const int pieceTo = ClampToInt(std::min<std::int64_t>(count, offset + reach));
            const QString piece = text(pieceFrom, pieceTo);
            Segments segments(boundary, piece);
            const int local = offset - pieceFrom;
            const Segments::Found found = direction < 0   ? segments.Before(local)
                                          : direction > 0 ? segments.After(local)
                                                          : segments.At(local);
            const bool whole = pieceFrom == 0 && pieceTo == count;
            // A segment touching an end of the piece may go on beyond it, and one not found may
            // lie outside, so either calls for a wider piece unless the text ends there.
            const bool cut = found.Empty() || (found.from == 0 && pieceFrom > 0) ||
                             (found.to == piece.size() && pieceTo < count);
            if (whole || !cut) {
                if (found.Empty()) return {};
                *from = pieceFrom + found.from;
                *to = pieceFrom + found.to;
                return piece.mid(found.from, found.to - found.from);
            }
        }
    }
};

// News that finds no memory is not told: the box goes on without it.
template <typename Tell>
void TellSafely(Tell tell) {
    // Only a failed allocation is swallowed; other exceptions pass through.
    try {
        tell();
    } catch (const std::bad_alloc&) {
    }
}

QAccessibleInterface* TextViewFactory(const QString& className, QObject* object) {
    // Qt asks with the class names up the inheritance chain, so a subclass is served when
    // TextView's own name comes. Null lets Qt go on looking; a returned interface belongs to Qt.
    if (className != QLatin1String(TextView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<TextView*>(object);
    return view ? new TextViewAccessible(view) : nullptr;
}

}  // namespace

void InstallTextViewAccessibility() {
    // The static makes the call run once. The comma expression supplies the value, as
    // installFactory returns none.
    static const bool installed = (QAccessible::installFactory(TextViewFactory), true);
    (void)installed;
}

void TextViewAnnouncer::Appended(bool final) {
    TellSafely([&] {
        const TextDocument& document = view_->Document();
        const std::string_view bytes = document.Bytes();
        if (!document.Growing() || announced_ >= bytes.size()) return;
        if (!QAccessible::isActive()) {
            // Text that came while nobody listened counts as told, so a reader started later hears
            // only what follows.
            announced_ = bytes.size();
            return;
        }
        // Whole characters only: one whose last bytes have not come yet is told of when they have.
        std::size_t end = announced_;
        while (end < bytes.size()) {
            const int length = DecodeAt(bytes, end, final).length;
            // Zero length marks an unfinished character. If two bytes of a three-byte character
            // have come, the loop stops before them and the next call starts there.
            if (length == 0) break;
            end += static_cast<std::size_t>(length);
        }
        if (end == announced_) return;
        const auto from = static_cast<std::int64_t>(announced_);
        QAccessibleTextInsertEvent inserted(
            view_, ClampToInt(document.CharacterOf(from)),
            document.ShownTextOf(from, static_cast<std::int64_t>(end)));
        // Moved only once the event is built: if memory runs out before that, the same bytes are
        // tried again next time. Moved before the event is sent, so they are not told twice.
        announced_ = end;
        QAccessible::updateAccessibility(&inserted);
    });
}

// Has to run while the document still holds the old text, whose length it reads.
void TextViewAnnouncer::Removed() {
    TellSafely([&] {
        const TextDocument& document = view_->Document();
        if (!QAccessible::isActive() || document.Size() == 0) return;
        // The stock boxes tell the number of characters removed, not what they were.
        const std::int64_t count = document.CharacterOf(document.ByteOf(kAnnouncedAtMost));
        QAccessibleTextRemoveEvent removed(view_, 0, QString(static_cast<qsizetype>(count), u' '));
        QAccessible::updateAccessibility(&removed);
    });
}

// Leaves announced_ alone; Restart is what sets it back for later appends.
void TextViewAnnouncer::Inserted() {
    TellSafely([&] {
        const TextDocument& document = view_->Document();
        if (!QAccessible::isActive() || document.Size() == 0) return;
        QAccessibleTextInsertEvent inserted(
            view_, 0, document.ShownTextOf(0, document.ByteOf(kAnnouncedAtMost)));
        QAccessible::updateAccessibility(&inserted);
    });
}

void TextViewAnnouncer::CursorMoved() {
    TellSafely([&] {
        if (!QAccessible::isActive()) return;
        const TextDocument& document = view_->Document();
        const Selection& selection = view_->Cursor().Current();
        QAccessibleTextCursorEvent moved(view_, ClampToInt(document.CharacterOf(selection.cursor)));
        QAccessible::updateAccessibility(&moved);
        const int start = ClampToInt(document.CharacterOf(selection.Start()));
        // With nothing selected, the event still goes out with equal ends, which tells the reader
        // that an earlier selection is gone.
        const int end = selection.Has() ? ClampToInt(document.CharacterOf(selection.End())) : start;
        QAccessibleTextSelectionEvent selected(view_, start, end);
        QAccessible::updateAccessibility(&selected);
    });
}

}  // namespace ciarlotto_ui
