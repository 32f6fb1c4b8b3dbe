/*
 * Hands a fixed range of shared bytes to the clipboard, decoding it anew at each request for plain
 * text and answering other types with an empty QVariant.
 */
#include "ui/text_view/byte_mime_data.h"

#include <string_view>

#include "ui/text_view/document/decoded_text.h"

namespace ciarlotto_ui {

BytesMimeData::BytesMimeData(std::shared_ptr<const std::string> bytes, std::size_t from,
                             std::size_t to)
    : bytes_(std::move(bytes)), from_(from), to_(to) {}

QStringList BytesMimeData::formats() const {
    return {QStringLiteral("text/plain")};
}

QVariant BytesMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != u"text/plain" && mimeType != u"text/plain;charset=utf-8") return {};
    // substr throws when from_ lies past the end, so from_ <= to_ <= size must hold.
    const std::string_view piece = std::string_view(*bytes_).substr(from_, to_ - from_);
    if (type.id() == QMetaType::QByteArray) return DecodedUtf8(piece);
    QString text;
    AppendDecoded(piece, text);
    return text;
}

}  // namespace ciarlotto_ui
