#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "ui/byte_decoding.h"
#include "ui/line_layout.h"
#include "ui/text_view.h"

namespace {

using ciarlotto_ui::LineLayout;

std::vector<std::string> Lines(const std::string& bytes, int columns, bool final = true) {
    LineLayout layout;
    layout.Reset(columns);
    layout.Extend(bytes, final);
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
    // A multi-byte character takes one column.
    EXPECT_EQ(Lines("\xC3\xA8\xC3\xA8\xC3\xA8", 2), (L{"\xC3\xA8\xC3\xA8", "\xC3\xA8"}));
}

TEST(LineLayout, GrowsByAppendsAsIfLaidOutAtOnce) {
    const std::string text =
        "nel mezzo del cammin\r\ndi nostra vita \xC3\xA8 mi ritrovai\rper una selva";
    LineLayout grown;
    grown.Reset(7);
    std::string bytes;
    for (const char c : text) {
        bytes.push_back(c);
        grown.Extend(bytes, false);
    }
    grown.Extend(bytes, true);
    const auto whole = Lines(text, 7);
    ASSERT_EQ(grown.LineCount(), whole.size());
    // A CR waits for the next byte, an unfinished UTF-8 character for the rest of it.
    LineLayout waiting;
    waiting.Reset(80);
    waiting.Extend("ab\r", false);
    EXPECT_EQ(waiting.LaidOut(), 2);
    waiting.Extend("ab\xC3", false);
    EXPECT_EQ(waiting.LaidOut(), 2);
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
    EXPECT_EQ(decoded(std::string("\0\x1B", 2)), QString::fromUtf8("␀␛"));
    EXPECT_EQ(decoded("\xE2\x82"), QString::fromUtf8("â‚"));  // cut short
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

TEST_F(TextViewTest, LaysOutALongTextInSlices) {
    std::string text;
    for (int i = 0; i < 600000; ++i) text += "parola ";
    view.SetBytes(std::make_shared<const std::string>(text));
    EXPECT_FALSE(view.LayoutComplete());
    for (int i = 0; i < 1000 && !view.LayoutComplete(); ++i) QTest::qWait(1);
    EXPECT_TRUE(view.LayoutComplete());
    EXPECT_GT(view.LineCount(), 10000u);
}

}  // namespace
