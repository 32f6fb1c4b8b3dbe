#include "ui/text_view/text_view_accessible.h"

#include <QAccessibleWidget>
#include <QGroupBox>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <tuple>

#include "ui/text_view/document/byte_decoding.h"
#include "ui/text_view/text_view.h"

namespace ciarlotto_ui {

namespace {

int ToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

// Qt's rules for characters, words and sentences in a piece of text: a segment runs from one
// boundary that starts or ends an item to the next.
class Segments {
  public:
    Segments(QAccessible::TextBoundaryType boundary, const QString& text)
        : finder_(Type(boundary), text), length_(static_cast<int>(text.size())) {}

    struct Found {
        int from = -1, to = -1;
        bool Empty() const { return from < 0; }
    };

    Found At(int offset) {
        const int from = EdgeAtOrBefore(offset);
        return {from, from >= length_ ? length_ : EdgeAfter(from)};
    }
    Found Before(int offset) {
        if (offset <= 0) return {};
        const int to = EdgeAtOrBefore(offset);
        if (to == 0) return {};
        return {EdgeAtOrBefore(to - 1), to};
    }
    Found After(int offset) {
        if (offset >= length_) return {};
        const int from = EdgeAfter(offset);
        const int to = from >= length_ ? length_ : EdgeAfter(from);
        if (from == to) return {};
        return {from, to};
    }

  private:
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
    bool AtEdge() const {
        return finder_.boundaryReasons() &
               (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    }
    // The last edge in (0, at], or 0.
    int EdgeAtOrBefore(int at) {
        finder_.setPosition(at);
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
            if (at < 0 || at >= length_) return length_;
            if (AtEdge()) return at;
        }
    }

    QTextBoundaryFinder finder_;
    int length_;
};

class TextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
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
        const Selection& selection = View()->CurrentSelection();
        if (index != 0 || !selection.Has()) {
            *from = *to = 0;
            return;
        }
        *from = ToInt(View()->CharacterOf(selection.Start()));
        *to = ToInt(View()->CharacterOf(selection.End()));
    }
    int selectionCount() const override { return View()->CurrentSelection().Has() ? 1 : 0; }
    void addSelection(int from, int to) override { setSelection(0, from, to); }
    void removeSelection(int index) override {
        if (index != 0) return;
        const std::int64_t cursor = View()->CurrentSelection().cursor;
        View()->Select(cursor, cursor);
    }
    void setSelection(int index, int from, int to) override {
        if (index == 0) View()->Select(View()->ByteOf(from), View()->ByteOf(to));
    }
    int cursorPosition() const override {
        return ToInt(View()->CharacterOf(View()->CurrentSelection().cursor));
    }
    void setCursorPosition(int position) override {
        const std::int64_t at = View()->ByteOf(position);
        View()->Select(at, at);
        View()->EnsureVisible(at);
    }

    // Text
    int characterCount() const override { return ToInt(View()->CharacterCount()); }

    QString text(int from, int to) const override {
        from = std::clamp(from, 0, characterCount());
        to = std::clamp(to, from, characterCount());
        // Whole characters around the range, then the code units asked for.
        const std::int64_t first = View()->ByteOf(from);
        std::int64_t last = View()->ByteOf(to);
        if (View()->CharacterOf(last) < to)
            last += DecodeAt(View()->Bytes(), static_cast<std::size_t>(last)).length;
        const int skipped = from - ToInt(View()->CharacterOf(first));
        return View()->TextOf(first, last).mid(skipped, to - from);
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
        const QRect at = View()->CharacterRect(View()->ByteOf(offset));
        if (at.isNull()) return {};
        return QRect(View()->viewport()->mapToGlobal(at.topLeft()), at.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = View()->viewport()->mapFromGlobal(point);
        if (!View()->viewport()->rect().contains(at)) return -1;
        return ToInt(View()->CharacterOf(View()->OffsetAt(at)));
    }
    void scrollToSubstring(int from, int) override { View()->EnsureVisible(View()->ByteOf(from)); }
    QString attributes(int offset, int* from, int* to) const override {
        *from = 0;
        *to = std::max(offset, characterCount());
        return {};
    }

  private:
    TextView* View() const { return static_cast<TextView*>(widget()); }

    // The segment at, before (-1) or after (1) `offset`.
    QString Segment(int offset, QAccessible::TextBoundaryType boundary, int direction, int* from,
                    int* to) const {
        *from = *to = -1;
        const int count = characterCount();
        if (offset == -1) offset = count;
        if (offset == -2) offset = cursorPosition();
        if (offset < 0 || offset > count || count == 0) return {};
        switch (boundary) {
            case QAccessible::LineBoundary:
                return ByBytes(offset, direction, from, to,
                               [this](std::int64_t at) { return View()->LineBytes(at); });
            case QAccessible::ParagraphBoundary:
                return ByBytes(offset, direction, from, to,
                               [this](std::int64_t at) { return Paragraph(at); });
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
        const auto size = static_cast<std::int64_t>(View()->Bytes().size());
        std::int64_t at = std::min(View()->ByteOf(offset), size);
        if (at == size && at > 0)
            at = static_cast<std::int64_t>(
                CharacterStartBefore(View()->Bytes(), static_cast<std::size_t>(at)));
        auto [start, end] = range(at);
        if (direction < 0) {
            if (start == 0) return Empty(0, from, to);
            std::tie(start, end) = range(start - 1);
        } else if (direction > 0) {
            if (end >= size) return Empty(characterCount(), from, to);
            std::tie(start, end) = range(end);
        }
        *from = ToInt(View()->CharacterOf(start));
        *to = ToInt(View()->CharacterOf(end));
        return View()->TextOf(start, end);
    }

    static QString Empty(int at, int* from, int* to) {
        *from = *to = at;
        return {};
    }

    // From just after the line break before byte `at` to just after the one at or after it.
    std::pair<std::int64_t, std::int64_t> Paragraph(std::int64_t at) const {
        const std::string_view bytes = View()->Bytes();
        const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
        auto start = static_cast<std::size_t>(at);
        if (bytes.substr(start > 0 ? start - 1 : 0, 2) == "\r\n") --start;  // inside a CR LF
        while (start > 0 && !isBreak(bytes[start - 1])) --start;
        auto end = static_cast<std::size_t>(at);
        while (end < bytes.size() && !isBreak(bytes[end])) ++end;
        if (end < bytes.size()) end += bytes.substr(end, 2) == "\r\n" ? 2 : 1;
        return {static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)};
    }

    // Characters, words and sentences by Qt's rules, in a piece of text around the offset that
    // grows until the segment found lies inside it.
    QString InPiece(int offset, QAccessible::TextBoundaryType boundary, int direction, int* from,
                    int* to) const {
        const int count = characterCount();
        if (boundary == QAccessible::CharBoundary && direction == 0 && offset == count) return {};
        for (std::int64_t reach = 2048;; reach *= 4) {
            const int pieceFrom = ToInt(
                View()->CharacterOf(View()->ByteOf(std::max<std::int64_t>(0, offset - reach))));
            const int pieceTo = ToInt(std::min<std::int64_t>(count, offset + reach));
            const QString piece = text(pieceFrom, pieceTo);
            Segments segments(boundary, piece);
            const int local = offset - pieceFrom;
            const Segments::Found found = direction < 0   ? segments.Before(local)
                                          : direction > 0 ? segments.After(local)
                                                          : segments.At(local);
            const bool whole = pieceFrom == 0 && pieceTo == count;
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

QAccessibleInterface* TextViewFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TextView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<TextView*>(object);
    return view ? new TextViewAccessible(view) : nullptr;
}

}  // namespace

void InstallTextViewAccessibility() {
    static const bool installed = (QAccessible::installFactory(TextViewFactory), true);
    (void)installed;
}

}  // namespace ciarlotto_ui
