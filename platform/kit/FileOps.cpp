#include "kit/FileOps.h"

#include <QFileInfo>
#include <QImageReader>
#include <QSize>
#include <QString>

#include "framework/Files.h"

std::string UnixpathMBS(const FolderItem& file) { return file.NativePath(); }

bool IsPictureFileMBS(const FolderItem& file) {
    const QString path = QString::fromStdString(file.NativePath());
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    // Judge by the bytes, never by the name: a text file called .png is no picture. Only the header
    // is read: decoding would cost the picture's full size in memory (and Qt refuses to decode the
    // largest ones) just to throw it away. Every format Qt reads here gives its size from the header.
    QImageReader reader;
    reader.setDecideFormatFromContent(true);
    reader.setFileName(path);
    if (!reader.canRead()) return false;
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty();
}
