// Random command sequences on random valid documents: nothing crashes, every state follows the
// content rules and survives encode → decode, and undoing everything restores the original exactly.
// A second run does the same on documents that read but break the structure rules: nothing crashes,
// the broken blocks are never touched, and undo still restores the original.
#include "EditorNotation.h"
#include "notes/editor/EditorSupport.h"
#include "support/VirtualClock.h"

#include <QElapsedTimer>
#include <QTest>
#include <random>

using namespace kavro;
using namespace kavro::test;

// Qt Test case class; each private slot is one test, and QTEST_GUILESS_MAIN at the end runs them
// without a GUI.
class TestEditorFuzz : public QObject {
    Q_OBJECT
private slots:
    // Fuzzes the editor on documents that follow the content rules, checking every step and then
    // the full undo and redo chain.
    void randomSequences();
    // Fuzzes the editor on documents with structure faults and checks that the faulty top-level
    // blocks stay exactly as loaded.
    void ruleBreakingSequences();
};

namespace {

// One mt19937 stream feeds the document and then every operation, in call order. The same seed
// therefore replays the same run, but adding, removing or reordering any draw shifts every later
// choice for that seed.
class Generator {
public:
    explicit Generator(quint32 seed)
        : m_rng(seed)
    {
    }

    // Uniform integer in [0, n-1], so pick(4) gives 0 to 3; n must be at least 1, since a
    // distribution with upper bound below zero is undefined.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // True when a draw from 0..99 is below percent: chance(15) holds for 15 of the 100 values,
    // chance(0) never and chance(100) always.
    bool chance(int percent) { return pick(100) < percent; }

    QString word()
    {
        // Letters, a space, digits, quotes and markdown punctuation, so typed words can meet
        // marks, input rules and escaping.
        static const QString alphabet = QStringLiteral("ab -*_`#>~=.\"'1x(\xE2\x80\x94");
        QString out;
        // One to five characters, so a word is never empty.
        const int n = 1 + pick(5);
        for (int i = 0; i < n; ++i) {
            out += alphabet.at(pick(static_cast<int>(alphabet.size())));
        }
        return out;
    }

    // Zero to three inline pieces. With code set, the pieces are unmarked text that may hold
    // newlines and never hard breaks, as code-block content.
    std::vector<Node> inlineContent(bool code)
    {
        std::vector<Node> out;
        const int n = pick(4);
        for (int i = 0; i < n; ++i) {
            if (!code && chance(15)) {
                out.push_back(Node::make(NodeType::HardBreak));
                continue;
            }
            Marks marks = 0;
            // 40% of runs get marks. 20% of those are code alone; otherwise one bit from 1 <<
            // pick(kMarkCount) with the code bit masked out, which is 0 when the code bit was the
            // one picked.
            if (!code && chance(40)) {
                marks = chance(20) ? Marks(MarkCode)
                                   : static_cast<Marks>(1 << pick(kMarkCount)) & ~Marks(MarkCode);
                if (chance(30)) {
                    marks |= MarkItalic;
                }
                // Code stands alone: MarkCode plus an added MarkItalic is reset to MarkCode.
                if (marks & MarkCode) {
                    marks = MarkCode;
                }
            }
            QString text = word();
            if (code && chance(30)) {
                text += QStringLiteral("\n");
            }
            // Joins text onto the previous text node when its marks are equal, so no two
            // neighbouring text nodes carry the same marks.
            if (!out.empty() && out.back().type == NodeType::Text && out.back().marks == marks) {
                out.back().text += text;
            } else {
                out.push_back(Node::makeText(text, marks));
            }
        }
        return out;
    }

    Node block(int depth)
    {
        // Past depth 2 only kinds 0 to 3 (paragraph, heading, rule or code block) can come, so
        // nesting stops. Above that, kinds 5 and 6 both reach the list branch: lists and
        // paragraphs each get 2 of 7 picks.
        const int kind = depth > 2 ? pick(4) : pick(7);
        switch (kind) {
        case 0:
        case 1: {
            Node p = Node::make(NodeType::Paragraph);
            p.content = inlineContent(false);
            return p;
        }
        case 2: {
            // Level 9 in 10% of headings, outside the 1 to 6 used otherwise.
            Node h = Node::heading(chance(10) ? 9 : 1 + pick(6));
            h.content = inlineContent(false);
            return h;
        }
        case 3:
            if (chance(50)) {
                return Node::make(NodeType::HorizontalRule);
            } else {
                Node c = Node::make(NodeType::CodeBlock);
                if (chance(50)) {
                    c.language = QStringLiteral("js");
                }
                c.content = inlineContent(true);
                return c;
            }
        case 4: {
            Node q = Node::make(NodeType::Blockquote);
            // One to three children, each built one level deeper.
            const int n = 1 + pick(3);
            for (int i = 0; i < n; ++i) {
                q.content.push_back(block(depth + 1));
            }
            return q;
        }
        default: {
            Node list = Node::make(chance(50) ? NodeType::BulletList : NodeType::OrderedList);
            if (list.type == NodeType::OrderedList && chance(50)) {
                // Half of the ordered lists get a start from 1 to 9.
                list.start = 1 + pick(9);
            }
            const int n = 1 + pick(3);
            for (int i = 0; i < n; ++i) {
                Node item = Node::make(NodeType::ListItem);
                Node p = Node::make(NodeType::Paragraph);
                p.content = inlineContent(false);
                item.content.push_back(std::move(p));
                // Each item opens with a paragraph and then holds zero to two more blocks.
                const int more = pick(3);
                for (int k = 0; k < more; ++k) {
                    item.content.push_back(block(depth + 1));
                }
                list.content.push_back(std::move(item));
            }
            return list;
        }
        }
    }

    // A heading of level 1 or 2 (9 in 10% of cases) and a paragraph always come first, followed by
    // zero to five generated blocks.
    Node document()
    {
        Node doc = Node::make(NodeType::Doc);
        Node title = Node::heading(chance(10) ? 9 : 1 + pick(2));
        title.content = inlineContent(false);
        doc.content.push_back(std::move(title));
        Node p = Node::make(NodeType::Paragraph);
        p.content = inlineContent(false);
        doc.content.push_back(std::move(p));
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
            doc.content.push_back(block(0));
        }
        return doc;
    }

    // Breaks the structure rules in one to three places, the way a damaged or foreign note can.
    Node brokenDocument()
    {
        // Starts from a document that follows the rules, so each fault comes only from breakOnce
        // or the root swap.
        Node doc = document();
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            breakOnce(doc);
        }
        // In 10% of cases the root becomes one of the five listed types; pick(5) matches the array
        // length.
        if (chance(10)) {
            static const NodeType roots[] = { NodeType::Paragraph, NodeType::Blockquote, NodeType::BulletList,
                NodeType::ListItem, NodeType::Heading };
            doc.type = roots[pick(5)];
        }
        return doc;
    }

    void breakOnce(Node& doc)
    {
        // Pointers are gathered afresh on each call: an insert into a content vector can move its
        // elements, which would leave pointers from an earlier call dangling.
        std::vector<Node*> containers;
        std::vector<Node*> textblocks;
        collect(doc, containers, textblocks);
        Node* container = containers[static_cast<std::size_t>(pick(static_cast<int>(containers.size())))];
        auto insertAt = [&](Node* into, Node node) {
            const int at = pick(static_cast<int>(into->content.size()) + 1);
            into->content.insert(into->content.begin() + at, std::move(node));
        };
        // One-paragraph filler, copied into the cases that need content.
        Node para = Node::make(NodeType::Paragraph, { Node::makeText(QStringLiteral("p")) });
        // pick(11) gives cases 0 to 9 plus 10 for the default. Cases 7, 8 and the default act on a
        // textblock and do nothing when the document has none.
        switch (pick(11)) {
        case 0:
            insertAt(container, Node::make(NodeType::ListItem, { para }));
            break;
        case 1:
            insertAt(container, Node::makeText(QStringLiteral("t")));
            break;
        case 2:
            insertAt(container, Node::make(NodeType::HardBreak));
            break;
        case 3:
            insertAt(container, Node::make(NodeType::Blockquote));
            break;
        case 4:
            insertAt(container, Node::make(chance(50) ? NodeType::BulletList : NodeType::OrderedList));
            break;
        case 5:
            insertAt(container, Node::make(NodeType::Doc, { para }));
            break;
        case 6:
            insertAt(container, Node::make(NodeType::ListItem));
            break;
        case 7:
            if (!textblocks.empty()) {
                Node* block = textblocks[static_cast<std::size_t>(pick(static_cast<int>(textblocks.size())))];
                insertAt(block, Node::make(NodeType::Blockquote, { para }));
            }
            break;
        case 8:
            if (!textblocks.empty()) {
                Node* block = textblocks[static_cast<std::size_t>(pick(static_cast<int>(textblocks.size())))];
                insertAt(block, Node::makeText(QStringLiteral("m"), Marks(MarkCode | MarkBold)));
            }
            break;
        case 9:
            // Heading levels 0 and -3 lie outside the generated range.
            insertAt(container, Node::heading(chance(50) ? 0 : -3, { Node::makeText(QStringLiteral("h")) }));
            break;
        default:
            if (!textblocks.empty()) {
                Node* block = textblocks[static_cast<std::size_t>(pick(static_cast<int>(textblocks.size())))];
                block->type = NodeType::CodeBlock; // keeps any marks and hard breaks it held
            }
            break;
        }
    }

    // Records a textblock without descending into it and skips leaves. Every other node counts as
    // a container and is searched recursively, so nested lists and quotes can receive inserts too.
    static void collect(Node& node, std::vector<Node*>& containers, std::vector<Node*>& textblocks)
    {
        if (isTextblockType(node.type)) {
            textblocks.push_back(&node);
            return;
        }
        if (isLeafType(node.type)) {
            return;
        }
        containers.push_back(&node);
        for (Node& child : node.content) {
            collect(child, containers, textblocks);
        }
    }

    // The only state; seeded once in the constructor.
    std::mt19937 m_rng;
};

// One shortcut to press, with the name written to the failure log.
struct Key {
    int key;
    Qt::KeyboardModifiers mods;
    const char* name;
};

const std::vector<Key>& keys()
{
    // Enter and Backspace appear twice, so each is drawn with 2 of 25 picks instead of 1.
    static const std::vector<Key> list {
        { Qt::Key_B, Qt::ControlModifier, "Ctrl+B" },
        { Qt::Key_I, Qt::ControlModifier, "Ctrl+I" },
        { Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+X" },
        { Qt::Key_E, Qt::ControlModifier, "Ctrl+E" },
        { Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+H" },
        { Qt::Key_0, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+0" },
        { Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+1" },
        { Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+2" },
        { Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+B" },
        { Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+8" },
        { Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+7" },
        { Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+C" },
        { Qt::Key_Return, Qt::ShiftModifier, "Shift+Enter" },
        { Qt::Key_Return, Qt::NoModifier, "Enter" },
        { Qt::Key_Return, Qt::NoModifier, "Enter" },
        { Qt::Key_Tab, Qt::NoModifier, "Tab" },
        { Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab" },
        { Qt::Key_Backspace, Qt::NoModifier, "Backspace" },
        { Qt::Key_Backspace, Qt::NoModifier, "Backspace" },
        { Qt::Key_Delete, Qt::NoModifier, "Delete" },
        { Qt::Key_Down, Qt::NoModifier, "Down" },
        { Qt::Key_Right, Qt::NoModifier, "Right" },
        { Qt::Key_A, Qt::ControlModifier, "Ctrl+A" },
        { Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z" },
        { Qt::Key_Y, Qt::ControlModifier, "Ctrl+Y" },
    };
    return list;
}

const QStringList& snippets()
{
    // Markdown-like and typographic sequences, typed one character at a time, so input rules fire
    // as they would from the keyboard.
    static const QStringList list {
        "## ",
        "> ",
        "- ",
        "* ",
        "1. ",
        "2. ",
        "```js ",
        "---",
        "___ ",
        "*** ",
        "**b**",
        "*i*",
        "`c`",
        "~~s~~",
        "==h==",
        "--",
        "...",
        "\"",
        "'",
        "(c)",
        "3x4",
        "->",
        "<<",
        "^2",
        "1/2",
        "\xF0\x9F\x98\x80",
        "a",
        "b",
        " ",
    };
    return list;
}

// a ranges over 0..size. The checks cascade, so the shares are about 5% all, 9.5% gap, 8.6% node,
// 23.1% text and 53.9% cursor.
Selection randomSelection(Generator& g, const RichTextEditor& editor)
{
    const int size = editor.model().size();
    if (g.chance(5)) {
        return Selection::all(size);
    }
    const int a = g.pick(size + 1);
    if (g.chance(10)) {
        return Selection::gap(a); // repaired to something valid when not a gap place
    }
    if (g.chance(10)) {
        return Selection::node(a, a + 1); // kept only where a rule starts
    }
    if (g.chance(30)) {
        // The head is drawn independently, so backward selections with head < anchor occur.
        return Selection::text(a, g.pick(size + 1));
    }
    return Selection::cursor(a);
}

QString playRandomOp(Generator& g, RichTextEditor& editor)
{
    // 0 to 1 select (20%), 2 to 5 press a key (40%), 6 to 8 type a snippet (30%), 9 paste (10%).
    // The returned text goes into the failure log.
    const int op = g.pick(10);
    if (op < 2) {
        const Selection sel = randomSelection(g, editor);
        editor.setSelection(sel);
        return QStringLiteral("select(%1,%2,%3)").arg(int(sel.kind)).arg(sel.anchor).arg(sel.head);
    }
    if (op < 6) {
        const Key& key = keys()[static_cast<std::size_t>(g.pick(static_cast<int>(keys().size())))];
        editor.handleKey(key.key, key.mods);
        return QString::fromLatin1(key.name);
    }
    if (op < 9) {
        const QString text = snippets()[g.pick(static_cast<int>(snippets().size()))];
        // A snippet led by a high surrogate goes in whole, so the surrogate pair is never split
        // across two insertText calls.
        if (text.at(0).isHighSurrogate()) {
            editor.insertText(text); // one character of two UTF-16 units
        } else {
            for (QChar c : text) {
                editor.insertText(QString(c));
            }
        }
        return QStringLiteral("type \"%1\"").arg(text);
    }
    RichTextEditor::ClipboardData clip;
    // Either multi-line plain text with bold markdown, or one character along with editor data
    // naming a js mode.
    if (g.chance(50)) {
        clip[QStringLiteral("text/plain")] = QByteArrayLiteral("one **two**\nthree");
    } else {
        clip[QStringLiteral("text/plain")] = QByteArrayLiteral("x");
        clip[QStringLiteral("vscode-editor-data")] = QByteArrayLiteral("{\"mode\":\"js\"}");
    }
    editor.paste(clip);
    return QStringLiteral("paste");
}

// qEnvironmentVariableIntValue clears set when the variable is missing or not an integer, and then
// the fallback applies.
qint64 budgetFromEnvironment(qint64 fallback)
{
    bool set = false;
    const qint64 ms = qEnvironmentVariableIntValue("KAVRO_FUZZ_BUDGET_MS", &set);
    return set ? ms : fallback;
}

// Where two trees first differ, with every field of the two nodes there.
QString firstDifference(const Node& a, const Node& b, const QString& path = QStringLiteral("/"))
{
    auto describe = [](const Node& n) {
        return QStringLiteral("%1 level %2 start %3 language %4 marks %5 text \"%6\" children %7")
            .arg(nodeTypeName(n.type))
            .arg(n.level)
            .arg(n.start)
            .arg(n.language.value_or(QStringLiteral("(null)")))
            .arg(n.marks)
            .arg(n.text)
            .arg(n.content.size());
    };
    // Compares the node's own fields and its child count before recursing. The path grows by child
    // index, so "/2/0/" is the first child of the third top-level block. An empty result means the
    // trees match.
    if (a.type != b.type || a.level != b.level || a.start != b.start || a.language != b.language
        || a.marks != b.marks || a.text != b.text || a.content.size() != b.content.size()) {
        return path + QStringLiteral(": ") + describe(a) + QStringLiteral(" vs ") + describe(b);
    }
    for (std::size_t i = 0; i < a.content.size(); ++i) {
        const QString inner
            = firstDifference(a.content[i], b.content[i], path + QString::number(i) + QLatin1Char('/'));
        if (!inner.isEmpty()) {
            return inner;
        }
    }
    return {};
}

// The top-level blocks that break the structure rules, in order.
std::vector<Node> brokenBlocks(const Node& doc)
{
    // Only top-level children are tested, and each failing block is copied whole so a later call
    // can be compared with ==.
    std::vector<Node> out;
    for (const Node& block : doc.content) {
        if (!structureSound(block)) {
            out.push_back(block);
        }
    }
    return out;
}

} // namespace

void TestEditorFuzz::randomSequences()
{
    bool envOk = false;
    // With KAVRO_FUZZ_SEED set, exactly one run uses that seed; otherwise 3000 runs use
    // consecutive seeds.
    const quint32 baseSeed = qEnvironmentVariableIntValue("KAVRO_FUZZ_SEED", &envOk);
    const int runs = envOk ? 1 : 3000;
    const int steps = 30;
    QElapsedTimer timer;
    timer.start();
    // A time budget keeps the run short on a loaded machine; the seeds are fixed, so a shorter run
    // covers a prefix of the same sequences.
    const qint64 budget = budgetFromEnvironment(60'000);
    int run = 0;
    for (; run < runs && timer.elapsed() < budget; ++run) {
        bool firstSet = false;
        // KAVRO_FUZZ_FIRST shifts the seed range: with FIRST=500, run 0 gets the seed that run 500
        // would get without it.
        const int first = qEnvironmentVariableIntValue("KAVRO_FUZZ_FIRST", &firstSet);
        const quint32 seed
            = envOk ? baseSeed : 0x5eed0000u + static_cast<quint32>(run + (firstSet ? first : 0));
        Generator g(seed);
        VirtualClock clock;
        RichTextEditor editor(clock);
        const Node original = g.document();
        // Fails on the generator rather than the editor when the starting tree already breaks the
        // content rules.
        if (!support::followsContentRules(original, true)) {
            QFAIL(qPrintable(QStringLiteral("generator made an invalid document, seed %1").arg(seed)));
        }
        editor.loadDocument(original);
        QStringList log;
        // Gathers the seed, the starting tree, every operation so far and the editor's current
        // state, so a failure can be replayed.
        auto report = [&](const QString& what) {
            return QStringLiteral("%1 (seed %2; rerun with KAVRO_FUZZ_SEED=%2)\nstart: %3\nops: %4\nnow: %5")
                .arg(what)
                .arg(seed)
                .arg(printNotation(original, Selection::cursor(1)))
                .arg(log.join(QStringLiteral(" ; ")))
                .arg(printEditor(editor));
        };
        // Content rules, character count and selection validity are checked on every step; the
        // encode and decode round trip only when full is set.
        auto check = [&](bool full) -> QString {
            const Node& doc = editor.document();
            if (!support::followsContentRules(doc, true)) {
                return report(QStringLiteral("content rules broken"));
            }
            if (editor.characterCount() != characterCount(doc)) {
                return report(QStringLiteral("character count drifted"));
            }
            if (!(support::validSelection(editor.model(), editor.selection()) == editor.selection())) {
                return report(QStringLiteral("selection not valid"));
            }
            if (!full) {
                return {};
            }
            // A JSON parse failure passes a default Json to decodeTree; the test fails unless
            // decoding succeeds and the result equals the live tree.
            const auto decoded = decodeTree(parseJson(encodeDocumentText(doc)).value_or(Json()));
            if (!decoded || !(*decoded == doc)) {
                return report(QStringLiteral("encode/decode changed the tree"));
            }
            return {};
        };
        for (int step = 0; step < steps; ++step) {
            // Gaps of 100 or 700 on the virtual clock, so time-dependent editor behaviour sees
            // both short and long intervals between operations.
            clock.advance(g.chance(50) ? 100 : 700);
            log << playRandomOp(g, editor);
            // The full check runs on steps 9, 19 and 29. With 30 steps, 29 meets both conditions,
            // and the second one still covers the last step if steps changes.
            const QString problem = check(step % 10 == 9 || step + 1 == steps);
            if (!problem.isEmpty()) {
                QFAIL(qPrintable(problem));
            }
        }
        // Copied, because undo changes the document that editor.document() refers to.
        const Node finalDoc = editor.document();
        int undos = 0;
        while (editor.canUndo()) {
            editor.undo();
            ++undos;
        }
        if (!(editor.document() == original)) {
            QFAIL(qPrintable(report(QStringLiteral("undo did not restore the original"))));
        }
        // Redoes exactly as many steps as were undone, to come back to finalDoc.
        for (int i = 0; i < undos; ++i) {
            editor.redo();
        }
        if (!(editor.document() == finalDoc)) {
            QFAIL(qPrintable(report(QStringLiteral("redo did not restore the final document"))));
        }
        if (editor.characterCount() != characterCount(finalDoc)) {
            QFAIL(qPrintable(report(QStringLiteral("character count drifted over undo/redo"))));
        }
    }
    qInfo("%d sequences of %d operations in %lld ms", run, steps, static_cast<long long>(timer.elapsed()));
    // At least min(runs, 20) runs must finish within the budget, which is 1 when a seed is given.
    QVERIFY(run >= std::min(runs, 20));
}

void TestEditorFuzz::ruleBreakingSequences()
{
    bool envOk = false;
    const quint32 baseSeed = qEnvironmentVariableIntValue("KAVRO_FUZZ_SEED", &envOk);
    const int runs = envOk ? 1 : 1000;
    const int steps = 30;
    QElapsedTimer timer;
    timer.start();
    // A third of the budget, to fit beside the first test.
    const qint64 budget = budgetFromEnvironment(60'000) / 3;
    int run = 0;
    int brokenRoots = 0;
    for (; run < runs && timer.elapsed() < budget; ++run) {
        // A different seed base, so these runs draw streams of their own.
        const quint32 seed = envOk ? baseSeed : 0xb20c0000u + static_cast<quint32>(run);
        Generator g(seed);
        VirtualClock clock;
        RichTextEditor editor(clock);
        // Through the reader, as a note arrives: attributes the node types do not define are dropped.
        const Node original = decodeTree(encodeTree(g.brokenDocument())).value_or(Node());
        editor.loadDocument(original);
        // The tree as the editor holds it after loading is the baseline for every later
        // comparison, not the decoded input.
        const Node loaded = editor.document();
        // A run whose root is not Doc expects the whole document to stay exactly as loaded.
        const bool rootIsDoc = loaded.type == NodeType::Doc;
        brokenRoots += rootIsDoc ? 0 : 1;
        const std::vector<Node> broken = brokenBlocks(loaded);
        QStringList log;
        auto report = [&](const QString& what) {
            return QStringLiteral("%1 (seed %2; rerun with KAVRO_FUZZ_SEED=%2)\nstart: %3\nops: %4\nnow: %5")
                .arg(what)
                .arg(seed)
                .arg(QString::fromStdString(dumpJson(encodeTree(original))))
                .arg(log.join(QStringLiteral(" ; ")))
                .arg(QString::fromStdString(dumpJson(encodeTree(editor.document()))));
        };
        for (int step = 0; step < steps; ++step) {
            clock.advance(g.chance(50) ? 100 : 700);
            log << playRandomOp(g, editor);
            // Both results are discarded; the calls only have to run on a broken tree without
            // failing.
            editor.activeMarks();
            editor.title();
            const Node& doc = editor.document();
            if (editor.characterCount() != characterCount(doc)) {
                QFAIL(qPrintable(report(QStringLiteral("character count drifted"))));
            }
            if (!(support::validSelection(editor.model(), editor.selection()) == editor.selection())) {
                QFAIL(qPrintable(report(QStringLiteral("selection not valid"))));
            }
            // For a non-Doc root, any change fails. Otherwise the top-level blocks failing
            // structureSound must match the loaded ones, in content and order.
            if (!rootIsDoc ? !(doc == loaded) : !(brokenBlocks(doc) == broken)) {
                QFAIL(qPrintable(report(QStringLiteral("a broken block was changed"))));
            }
        }
        // After all steps, the tree must survive encode and decode. On a mismatch the message
        // names the first differing node.
        const auto decoded = decodeTree(parseJson(encodeDocumentText(editor.document())).value_or(Json()));
        if (!decoded || !(*decoded == editor.document())) {
            QFAIL(qPrintable(report(QStringLiteral("encode/decode changed the tree: ")
                + (decoded ? firstDifference(editor.document(), *decoded) : QStringLiteral("unreadable")))));
        }
        // Undo is expected to return to loaded, the tree the editor held right after loading.
        while (editor.canUndo()) {
            editor.undo();
        }
        if (!(editor.document() == loaded)) {
            QFAIL(qPrintable(report(QStringLiteral("undo did not restore the original"))));
        }
    }
    qInfo("%d broken documents (%d with another root) of %d operations in %lld ms", run, brokenRoots, steps,
        static_cast<long long>(timer.elapsed()));
    QVERIFY(run >= std::min(runs, 20));
    // Without a fixed seed, at least one run must have had a non-Doc root, which the 10% root swap
    // in brokenDocument provides.
    QVERIFY(envOk || brokenRoots > 0);
}

QTEST_GUILESS_MAIN(TestEditorFuzz)
#include "TestEditorFuzz.moc"
