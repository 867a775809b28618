#pragma once
// What voice-follow moves: the prompter's scrolled text, seen through the geometry follow needs. The
// prompter adapts its view to it; tests use a plain fake. Pixels, offsets 0 at the top.
namespace kavro {

class FollowSurface {
public:
    virtual ~FollowSurface() = default;
    // Where the line holding the UTF-16 text offset (of the script handed to the tracker) starts, in
    // scrolled-content pixels.
    virtual int contentYForTextOffset(int textOffset) const = 0;
    // The reading line's distance from the top of the view: the eye-line guide when it is shown, else
    // 35 % of the view's height.
    virtual int readingLineY() const = 0;
    virtual int viewHeight() const = 0;
    virtual int scrollOffset() const = 0;
    virtual int scrollMaximum() const = 0;
    // Moves to `offset` at once (clamped by the surface); the controller does the easing.
    virtual void scrollTo(int offset) = 0;
};

} // namespace kavro
