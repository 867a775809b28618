// The note editor's floating toolbar on a real X server. X11 has a selection clipboard (the primary
// selection) that the text view feeds on every selection; the offscreen platform has none, so only a
// real X server shows whether a selection made by mouse or keyboard brings the toolbar up.
#include "EditorNotation.h"
#include "EditorRig.h"
#include "NotesTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/widgets/EditorTextView.h"
#include "notes/widgets/FloatingToolbar.h"
#include "notes/widgets/NoteEditor.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestNoteEditorX11 : public QObject {
    Q_OBJECT
private slots:
    void selectionShowsToolbar_data();
    void selectionShowsToolbar();
};

namespace {

struct Rig : EditorRig {

    void open(const QString& notation)
    {
        current.select(3, QStringLiteral("Hello world"), encodeTree(parseNotation(notation).doc));
        editor = std::make_unique<NoteEditor>(current, *service, clock, [] {});
        editor->resize(720, 560);
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        drainEvents();
        QVERIFY(editor->isReady());
    }
    EditorTextView* text() const { return editor->textView(); }
    QPoint pointAt(int modelPos) const
    {
        QTextCursor cursor(text()->document());
        cursor.setPosition(text()->viewDocument().toView(modelPos));
        return text()->cursorRect(cursor).center();
    }
};

} // namespace

void TestNoteEditorX11::selectionShowsToolbar_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("bolded");
    const QString forwards = QStringLiteral("doc(h1(\"Hello world\"), p(b(\"^some\"), \"| text here\"))");
    QTest::newRow("double click") << QStringLiteral("double") << forwards;
    QTest::newRow("mouse drag") << QStringLiteral("drag") << forwards;
    QTest::newRow("shift left") << QStringLiteral(
        "keys") << QStringLiteral("doc(h1(\"Hello world\"), p(b(\"|some\"), \"^ text here\"))");
}

void TestNoteEditorX11::selectionShowsToolbar()
{
    QFETCH(QString, how);
    QFETCH(QString, bolded);
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    Rig rig;
    rig.open(QStringLiteral("doc(h1(\"Hello world\"), p(\"some text here\"))"));
    QWidget* viewport = rig.text()->viewport();
    // "some": model positions 14 to 18.
    if (how == QLatin1String("double")) {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, rig.pointAt(15));
    } else if (how == QLatin1String("drag")) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, rig.pointAt(14));
        QTest::mouseMove(viewport, rig.pointAt(18));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, rig.pointAt(18));
    } else {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rig.pointAt(18));
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(rig.text(), Qt::Key_Left, Qt::ShiftModifier);
        }
    }
    drainEvents();
    const Selection sel = rig.editor->editor().selection();
    QCOMPARE(std::pair(sel.from(), sel.to()), std::pair(14, 18));
    QVERIFY(rig.text()->hasFocus());

    FloatingToolbar* toolbar = rig.editor->toolbar();
    rig.clock.advance(NoteEditor::kToolbarFollowMs + FloatingToolbar::kTransitionMs);
    QVERIFY(toolbar->isShowing());
    QVERIFY(toolbar->isVisible());
    QVERIFY(qFuzzyCompare(toolbar->opacity(), 1.0));
    // On top of the text and inside the editor, where the user can press its buttons.
    QVERIFY(rig.editor->rect().contains(toolbar->geometry()));
    QPushButton* bold = toolbar->button(MarkBold);
    const QPoint boldCentre = bold->mapTo(rig.editor.get(), bold->rect().center());
    QCOMPARE(rig.editor->childAt(boldCentre), bold);
    QTest::mouseClick(bold, Qt::LeftButton);
    QCOMPARE(printEditor(rig.editor->editor()), bolded);

    // The selection still reaches X11's primary selection for middle-click pasting.
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("some"));
}

QTEST_MAIN(TestNoteEditorX11)
#include "TestNoteEditorX11.moc"
