#include "ui/text_view/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace ciarlotto_ui {

QFont FixedPitchFont(const QFont& desktop) {
    if (QFontInfo(desktop).fixedPitch()) return desktop;
    for (const char* family : {"Liberation Mono", "DejaVu Sans Mono", "monospace"}) {
        QFont font = desktop;
        font.setFamilies({QString::fromLatin1(family)});
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        if (QFontInfo(font).fixedPitch()) return font;
    }
    return desktop;  // no face of fixed pitch at all: the cells still keep the characters apart
}

QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    return FixedPitchFont(font);
}

}  // namespace ciarlotto_ui
