#pragma once

// A copied piece of a text box for the clipboard. It shares the box's bytes instead of copying
// them, and decodes them only when a paste asks, so that copying costs the same at any size.

#include <QMimeData>
#include <memory>
#include <string>

namespace ciarlotto_ui {

class BytesMimeData : public QMimeData {
    Q_OBJECT

  public:
    /// Bytes [from, to) of `bytes`, which start and end on characters. Bytes only ever appended
    /// to after the copy are fine: the piece stays as it was.
    BytesMimeData(std::shared_ptr<const std::string> bytes, std::size_t from, std::size_t to);

    QStringList formats() const override;

  protected:
    /// Plain text, decoded as the box decodes it, control codes as themselves (not the pictures
    /// drawn for them): a QString, or UTF-8 bytes when bytes are asked for (as pasting into
    /// another program does). O(size of the piece).
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  private:
    std::shared_ptr<const std::string> bytes_;
    std::size_t from_;
    std::size_t to_;
};

}  // namespace ciarlotto_ui
