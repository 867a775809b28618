#pragma once
// What the playback engine scrolls: a vertical scroll position over a scrollable height. The view adapts
// its scroll area to it; tests use a plain fake. Offsets are whole pixels, 0 at the top.
namespace kavro {

class ScrollSurface {
public:
    enum class Motion { Instant, Smooth };

    virtual ~ScrollSurface() = default;
    // Offset from the top (scrollTop).
    virtual int scrollOffset() const = 0;
    // Largest offset: everything scrolled minus the visible height (scrollHeight - clientHeight), >= 0.
    virtual int scrollMaximum() const = 0;
    // Moves to `offset` (clamped to 0..maximum). A smooth move animates; an instant one lands at once.
    virtual void scrollTo(int offset, Motion motion) = 0;
    // Moves by `delta`; a smooth move that starts during another adds to where that one is heading.
    virtual void scrollBy(int delta, Motion motion) = 0;

    // The area is at the end exactly when scrollHeight equals scrollTop + clientHeight.
    bool atEnd() const { return scrollOffset() >= scrollMaximum(); }
};

} // namespace kavro
