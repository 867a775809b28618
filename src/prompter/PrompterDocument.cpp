#include "prompter/PrompterDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace kavro {

PrompterDocument::PrompterDocument(QTextDocument& target)
    : m_target(target)
{
}

PrompterDocument::Update PrompterDocument::difference(const Node& before, const Node& after)
{
    const auto oldSize = static_cast<int>(before.content.size());
    const auto newSize = static_cast<int>(after.content.size());
    int prefix = 0;
    while (prefix < oldSize && prefix < newSize
        && before.content[static_cast<std::size_t>(prefix)]
            == after.content[static_cast<std::size_t>(prefix)]) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix
        && before.content[static_cast<std::size_t>(oldSize - 1 - suffix)]
            == after.content[static_cast<std::size_t>(newSize - 1 - suffix)]) {
        ++suffix;
    }
    Update update;
    update.from = prefix;
    update.oldCount = oldSize - prefix - suffix;
    update.newCount = newSize - prefix - suffix;
    return update;
}

PrompterDocument::Update PrompterDocument::show(Node tree, qreal topY)
{
    const bool comparable = m_shown && tree.type == NodeType::Doc && m_tree.type == NodeType::Doc;
    Update update = comparable ? difference(m_tree, tree) : Update {};
    const bool nothingInCommon = update.oldCount == static_cast<int>(m_tree.content.size())
        && update.newCount == static_cast<int>(tree.content.size());
    if (!comparable || (nothingInCommon && update.changed())) {
        m_tree = std::move(tree);
        renderAll();
        return Update { true, 0, 0, static_cast<int>(m_tree.content.size()), topY };
    }
    update.keptY = topY;
    if (!update.changed()) {
        m_tree = std::move(tree);
        return update;
    }
    // Where the top line is, in terms of top-level blocks, before the edit.
    int anchor = topLevelAt(topY);
    qreal within = anchor >= 0 ? topY - topOfTopLevel(anchor) : 0;
    if (anchor >= update.from && anchor < update.from + update.oldCount) {
        within = topY - topOfTopLevel(update.from);
        anchor = update.from;
    } else if (anchor >= update.from + update.oldCount) {
        anchor += update.newCount - update.oldCount;
    }
    m_tree = std::move(tree);
    update.full
        = m_renderer.rerenderTopLevel(m_target, m_tree, update.from, update.oldCount, update.newCount);
    if (anchor >= 0) {
        update.keptY = std::max<qreal>(0, topOfTopLevel(anchor) + within);
    }
    return update;
}

void PrompterDocument::setStyle(const NoteRenderStyle& style)
{
    m_renderer.setStyle(style);
    if (m_shown) {
        renderAll();
    }
}

void PrompterDocument::renderAll()
{
    m_renderer.render(m_tree, m_target);
    m_shown = true;
}

int PrompterDocument::topLevelAt(qreal y) const
{
    const auto& blocks = m_renderer.blocks();
    if (blocks.empty() || m_target.blockCount() != static_cast<int>(blocks.size())) {
        return -1;
    }
    const QAbstractTextDocumentLayout* layout = m_target.documentLayout();
    // Block tops grow with the block number: find the last block that starts at or above y.
    int low = 0;
    int high = static_cast<int>(blocks.size()) - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout->blockBoundingRect(m_target.findBlockByNumber(middle)).top() <= y) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    const auto& path = blocks[static_cast<std::size_t>(low)].path;
    return path.empty() ? -1 : path.front();
}

qreal PrompterDocument::topOfTopLevel(int topLevel) const
{
    int number = m_renderer.lowerBoundBlock({ topLevel });
    number = std::min(number, m_target.blockCount() - 1);
    return m_target.documentLayout()->blockBoundingRect(m_target.findBlockByNumber(number)).top();
}

} // namespace kavro
