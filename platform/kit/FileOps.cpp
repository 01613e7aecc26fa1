#include "kit/FileOps.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "framework/Files.h"

std::string UnixpathMBS(const FolderItem& file) { return file.NativePath(); }

bool IsPictureFileMBS(const FolderItem& file) {
    const QString path = QString::fromStdString(file.NativePath());
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    // Judge by the bytes, never by the name: a text file called .png is no picture.
    QImageReader reader;
    reader.setDecideFormatFromContent(true);
    reader.setFileName(path);
    if (!reader.canRead()) return false;
    // A recognised header is not enough; the picture must decode.
    const QImage image = reader.read();
    return !image.isNull();
}
