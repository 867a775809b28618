#pragma once
// What one change of the editor's document did, so that a view can re-render only what changed.
//
// Ranges are document positions: [oldFrom, oldTo) of the tree before the change became
// [newFrom, newTo) of the tree after it; everything before and after is unchanged. The doc's children
// [topFrom, topFrom + topOldCount) were replaced by [topFrom, topFrom + topNewCount). When the change
// stayed inside one textblock, `textblock` is that block's path (valid in the new tree) and only its
// inline content changed. `reload` means the whole document was replaced (a note was loaded).
#include <vector>

namespace kavro {

struct EditorChange {
    int oldFrom = 0;
    int oldTo = 0;
    int newFrom = 0;
    int newTo = 0;
    int topFrom = 0;
    int topOldCount = 0;
    int topNewCount = 0;
    bool insideTextblock = false;
    std::vector<int> textblock;
    bool reload = false;
};

} // namespace kavro
