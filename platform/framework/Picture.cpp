// Pictures on QImage; the framework's caution and note icons from the Qt style.
#include "Picture.h"

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStyle>

#include "FrameworkInternal.h"

struct Picture::Impl {
    QImage image;
    std::unique_ptr<Graphics> graphics;
};

namespace {
class ImageGraphics : public Graphics {
public:
    ImageGraphics(QImage* target, std::function<void(const std::string&)> onDraw)
        : target_(target), onDraw_(std::move(onDraw)) {}
    void DrawCautionIcon(int x, int y) override { draw(QStyle::SP_MessageBoxWarning, "caution", x, y); }
    void DrawNoteIcon(int x, int y) override { draw(QStyle::SP_MessageBoxInformation, "note", x, y); }

private:
    void draw(QStyle::StandardPixmap which, const char* name, int x, int y) {
        if (onDraw_) onDraw_(std::string(name) + " " + std::to_string(x) + "," + std::to_string(y));
        if (!target_ || target_->isNull() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        QIcon icon = QApplication::style()->standardIcon(which);
        // A badge of a quarter of the picture's size, at least 16 pixels.
        int side = std::max(16, std::min(target_->width(), target_->height()) / 4);
        if (target_->format() != QImage::Format_ARGB32_Premultiplied)
            *target_ = target_->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(target_);
        p.drawPixmap(x, y, icon.pixmap(side, side));
    }

    QImage* target_;
    std::function<void(const std::string&)> onDraw_;
};
}  // namespace

namespace fwinternal {
QImage& imageOf(const Picture& picture) { return picture.impl().image; }

std::shared_ptr<Picture> pictureFromImage(const QImage& image) {
    auto picture = std::make_shared<Picture>(1, 1);
    picture->impl().image = image;
    return picture;
}

QImage readImage(const QString& path) {
    QImage image;
    // A PNG goes straight to Qt's own reader: a reader left to guess the format loads every image
    // plug-in (and libjpeg) to ask each of them first.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.peek(8) == QByteArrayLiteral("\x89PNG\r\n\x1a\n")) {
        QImageReader png(&file, "png");
        png.setAutoDetectImageFormat(false);
        image = png.read();
    }
    file.close();
    if (image.isNull()) image = QImageReader(path).read();
    if (image.isNull()) return image;
    // The format the raster engine draws directly; other formats take a slower path on every paint
    // (for taller pictures one that starts worker threads).
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

std::unique_ptr<Graphics> makeGraphics(QImage* target, std::function<void(const std::string&)> onDraw) {
    return std::make_unique<ImageGraphics>(target, std::move(onDraw));
}
}  // namespace fwinternal

Picture::Picture(int width, int height) : d(std::make_unique<Impl>()) {
    d->image = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    d->image.fill(Qt::transparent);
}

Picture::~Picture() = default;

int Picture::Width() const { return d->image.width(); }
int Picture::Height() const { return d->image.height(); }

Graphics& Picture::GraphicsContext() {
    if (!d->graphics) d->graphics = fwinternal::makeGraphics(&d->image, nullptr);
    return *d->graphics;
}

std::shared_ptr<Picture> Picture::Open(const std::string& path) {
    QImage image = fwinternal::readImage(QString::fromStdString(path));
    if (image.isNull()) return nullptr;
    return fwinternal::pictureFromImage(image);
}
