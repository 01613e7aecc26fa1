/*
 * Computes HMAC-SHA1 with Qt's QMessageAuthenticationCode, wrapping key and data via fromRawData
 * without copying, and returns the raw MAC bytes as a string.
 */
#include "kit/SHA1MBS.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

std::string SHA1MBS::HMAC(const std::string& key, const std::string& data) {
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())),
        QByteArray::fromRawData(key.data(), static_cast<qsizetype>(key.size())), QCryptographicHash::Sha1);
    return std::string(mac.constData(), static_cast<size_t>(mac.size()));
}
