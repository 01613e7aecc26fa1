#pragma once
// Window transitions: a real animation of the window (Qt animation classes). NewTransition gives nil
// where the window system can't animate (the offscreen platform).
#include <memory>

class Window;

struct CGSWindowMBS {
    Window* window = nullptr;
};

struct CGSTransitionRequestMBS {
    int TransitionType = 0;
    int TransitionOption = 0;
    std::shared_ptr<CGSWindowMBS> Win;
    bool HasBackColor = false;
    bool HasBackGround = false;
};

class CGSTransitionMBS {
public:
    virtual ~CGSTransitionMBS() = default;
    // Starts the animation (duration in seconds).
    virtual void Invoke(float duration) = 0;
    // Returns when it has run (the event loop keeps running meanwhile).
    virtual void Wait(float duration) = 0;
    virtual void Release() = 0;
};

class CGSConnectionMBS {
public:
    std::shared_ptr<CGSWindowMBS> CGSWindow(Window& window);
    std::shared_ptr<CGSTransitionMBS> NewTransition(const CGSTransitionRequestMBS& request);
};
