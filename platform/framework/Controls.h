#pragma once
// Controls. A control is created on its window with Window::AddControl<T>(name[, container]) and lives
// as long as the window. Event handlers are std::function members named after the event; they run on
// the main thread, and an exception leaving one goes to the application's UnhandledException.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Window.h"

class Picture;

class Control {
public:
    Control(Window& window, const std::string& name, Control* container);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Window& ParentWindow() const { return window_; }
    Control* Container() const { return container_; }

    // Position relative to the window's content area, in pixels.
    int Left() const;
    void SetLeft(int v);
    int Top() const;
    void SetTop(int v);
    int Width() const;
    void SetWidth(int v);
    int Height() const;
    void SetHeight(int v);
    bool Visible() const;
    void SetVisible(bool v);
    bool Enabled() const;
    void SetEnabled(bool v);
    void SetLockLeft(bool v);
    void SetLockTop(bool v);
    void SetLockRight(bool v);
    void SetLockBottom(bool v);
    void SetTabIndex(int v);
    void SetTabStop(bool v);
    void SetAutoDeactivate(bool v);
    std::string HelpTag() const;
    void SetHelpTag(const std::string& tag);
    // What assistive technology (a screen reader) says for the control: its name, and a description
    // it reads after the name. A label or button is named by its text unless given a name here.
    std::string AccessibleName() const;
    void SetAccessibleName(const std::string& name);
    std::string AccessibleDescription() const;
    void SetAccessibleDescription(const std::string& description);

    // Text style, for controls that show text. Fonts: "System" (the application font) and
    // "SmallSystem" (the same family at about 85 % of its size); a size of 0 is the font's default.
    std::string TextFont() const;
    void SetTextFont(const std::string& font);
    double TextSize() const;
    void SetTextSize(double points);
    bool Bold() const;
    void SetBold(bool v);
    bool Italic() const;
    void SetItalic(bool v);
    bool Underline() const;
    void SetUnderline(bool v);
    void SetTextUnit(int code);
    Color TextColor() const;
    void SetTextColor(Color c);

    struct Impl;
    Impl& impl() const { return *d; }

protected:
    // Gives the control its widget (a QWidget*, passed as void* to keep Qt out of this header).
    void attachWidget(void* qwidget);
    void* widget() const;

private:
    Window& window_;
    std::string name_;
    Control* container_;
    std::unique_ptr<Impl> d;
};

class Label : public Control {
public:
    Label(Window& window, const std::string& name, Control* container = nullptr);
    std::string Text() const;
    void SetText(const std::string& text);
    // Alignment codes: 0 default (left), 1 left, 2 right, 3 centre.
    int TextAlign() const;
    void SetTextAlign(int code);
    void SetMultiline(bool v);
    void SetTransparent(bool v);
    void SetSelectable(bool v);
};

class TextArea : public Control {
public:
    TextArea(Window& window, const std::string& name, Control* container = nullptr);
    std::string Text() const;
    // Replaces the text; raises TextChange.
    void SetText(const std::string& text);
    // At most this many characters can be typed (0 = no limit).
    int LimitText() const;
    void SetLimitText(int characters);
    void SetMultiline(bool v);
    void SetHasBorder(bool v);
    void SetScrollbarVertical(bool v);
    void SetScrollbarHorizontal(bool v);
    void SetUseFocusRing(bool v);
    void SetStyled(bool v);
    void SetBackColor(Color c);
    void SetAlignment(int code);
    // True: the selection shows only while the text area has the focus.
    void SetHideSelection(bool v);
    void SetAcceptTabs(bool v);
    void SetReadOnly(bool v);
    void SetFocus();

    std::function<void(TextArea&)> TextChange;
};

class PushButton : public Control {
public:
    PushButton(Window& window, const std::string& name, Control* container = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Default() const;
    void SetDefault(bool v);
    bool Cancel() const;
    void SetCancel(bool v);
    void SetButtonStyle(int code);
    // Presses the button as the user would (raises Action when enabled).
    void Push();

    std::function<void(PushButton&)> Action;
};

class Canvas : public Control {
public:
    Canvas(Window& window, const std::string& name, Control* container = nullptr);
    std::shared_ptr<Picture> Backdrop() const;
    void SetBackdrop(std::shared_ptr<Picture> picture);
    void SetDoubleBuffer(bool v);
    void SetEraseBackground(bool v);
    void SetAcceptFocus(bool v);
    void SetAcceptTabs(bool v);

    // x, y relative to the canvas.
    std::function<void(Canvas&, int x, int y)> DoubleClick;
};

class RoundRectangle : public Control {
public:
    RoundRectangle(Window& window, const std::string& name, Control* container = nullptr);
    Color FillColor() const;
    void SetFillColor(Color c);
    Color BorderColor() const;
    void SetBorderColor(Color c);
    int BorderWidth() const;
    void SetBorderWidth(int v);
    void SetOvalWidth(int v);
    void SetOvalHeight(int v);
};

class ProgressBar : public Control {
public:
    ProgressBar(Window& window, const std::string& name, Control* container = nullptr);
    int64_t Value() const;
    void SetValue(int64_t v);
    int64_t Maximum() const;
    // 0 draws an indeterminate bar.
    void SetMaximum(int64_t v);
};

class Timer;
namespace fwtest {
bool TimerCounting(const Timer& timer);
}

// A timer belongs to its window and stops with it. Mode 0 off, 1 fires once, 2 repeats.
// It starts counting when its mode and period are set.
class Timer : public Control {
public:
    Timer(Window& window, const std::string& name, Control* container = nullptr);
    ~Timer() override;
    int Mode() const;
    void SetMode(int mode);
    int Period() const;
    void SetPeriod(int milliseconds);
    // Starts the period again.
    void Reset();

    std::function<void(Timer&)> Action;

private:
    friend bool fwtest::TimerCounting(const Timer& timer);
    struct TimerImpl;
    std::unique_ptr<TimerImpl> t;
};

class HTMLViewerEngine;

// The web view. Its engine (Qt WebEngine) is a plug-in library loaded the first time a view is built.
// Building one registers the view's own Edit actions on its window under "EditClear", "EditCopy",
// "EditCut", "EditPaste" and "EditSelectAll".
class HTMLViewer : public Control {
public:
    HTMLViewer(Window& window, const std::string& name, Control* container = nullptr);
    ~HTMLViewer() override;
    // Starts loading and returns at once.
    void LoadURL(const std::string& url);
    void Refresh(bool eraseBackground = true);
    // The main frame's HTML as the view holds it when loading ended; "" before any document finished.
    std::string PageSource() const;
    std::string CurrentURL() const;

    // Raised for every document the view finishes, the user's own navigation included.
    std::function<void(HTMLViewer&, const std::string& url)> DocumentComplete;

    HTMLViewerEngine* engine() const;

private:
    std::unique_ptr<HTMLViewerEngine> engine_;
};
