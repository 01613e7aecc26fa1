#pragma once
// Pictures and drawing on them.
#include <memory>
#include <string>

class Graphics;

class Picture {
public:
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    int Width() const;
    int Height() const;
    // A graphics context drawing into this picture.
    Graphics& GraphicsContext();
    // Loads a picture file; nil when missing or not a picture Qt can read.
    static std::shared_ptr<Picture> Open(const std::string& path);
    struct Impl;
    Impl& impl() const { return *d; }

private:
    std::unique_ptr<Impl> d;
};

class Graphics {
public:
    virtual ~Graphics() = default;
    // The framework's caution (warning) and note (information) icons, drawn with their top left at x, y.
    virtual void DrawCautionIcon(int x, int y) = 0;
    virtual void DrawNoteIcon(int x, int y) = 0;
};
