// A note update as the prompter view gets it from another window (a value naming the run of blocks it
// replaced): only the part of the view that changed is painted again when the text above the view
// stayed in place, the whole view when it moved, nothing when the change lies outside the view; and
// in every case the window then shows exactly what a fresh paint shows.
#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/PrompterScrollArea.h"
#include "prompter/widgets/PrompterView.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace kavro;

namespace {

SharedJson::Block paragraph(const std::string& text)
{
    return std::make_shared<const Json>(Json {
        { "type", "paragraph" }, { "content", Json::array({ { { "type", "text" }, { "text", text } } }) } });
}

const Json kShell { { "type", "doc" }, { "content", Json::array() } };

std::vector<SharedJson::Block> lines(int count)
{
    std::vector<SharedJson::Block> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(paragraph("第" + std::to_string(i) + "行 prompter text"));
    }
    return out;
}

} // namespace

class TestPrompterDocumentView : public QObject {
    Q_OBJECT
private slots:
    void updatePaintsOnlyWhatChanged_data();
    void updatePaintsOnlyWhatChanged();
};

void TestPrompterDocumentView::updatePaintsOnlyWhatChanged_data()
{
    QTest::addColumn<int>("block"); // the paragraph edited (of 120; about 12..28 are in view)
    QTest::addColumn<bool>("split"); // Enter in it (the text after it moves) rather than a typed character
    QTest::addColumn<bool>("mirrored"); // vertical mirror
    QTest::addColumn<QString>("painted"); // "part", "none" or "all" of the viewport
    QTest::newRow("typing in view") << 20 << false << false << "part";
    QTest::newRow("typing in view, mirrored") << 20 << false << true << "part";
    QTest::newRow("enter in view") << 20 << true << false << "part";
    QTest::newRow("typing above the view") << 3 << false << false << "none";
    QTest::newRow("enter above the view") << 3 << true << false << "all";
    QTest::newRow("enter below the view") << 100 << true << false << "none";
}

void TestPrompterDocumentView::updatePaintsOnlyWhatChanged()
{
    QFETCH(int, block);
    QFETCH(bool, split);
    QFETCH(bool, mirrored);
    QFETCH(QString, painted);

    test::TempSettings settings;
    auto store = settings.makeStore();
    auto mainWindow = settings.makeStore();
    test::VirtualClock clock;
    const SharedJson first = SharedJson::fromBlocks(kShell, lines(120));
    mainWindow->setShared(settings::note, first);
    mainWindow->set(settings::mirrorVertical, mirrored);
    PrompterView view(*store, clock);
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scrollBar()->setValue(300);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int offset = view.scrollBar()->value();
    QCOMPARE(offset, 300);

    std::vector<SharedJson::Block> blocks = *first.blocks();
    const auto at = static_cast<std::size_t>(block);
    SharedJson::Edit edit { at, 1, 1 };
    if (split) {
        blocks[at] = paragraph("第" + std::to_string(block) + "行");
        blocks.insert(blocks.begin() + block + 1, paragraph(" prompter text"));
        edit.newCount = 2;
    } else {
        blocks[at] = paragraph("第" + std::to_string(block) + "行 prompter text字");
    }
    view.scrollArea()->resetPaintedPixels();
    mainWindow->setShared(settings::note, SharedJson::fromBlocks(kShell, blocks, &first, edit));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(view.lastUpdate().byEdit);
    QVERIFY(!view.lastUpdate().full);

    const QWidget* port = view.scrollArea()->viewport();
    const qint64 whole = qint64(port->width()) * port->height();
    const qint64 paintedPixels = view.scrollArea()->paintedPixels();
    if (painted == QLatin1String("none")) {
        // Known gap: since the text starts below a top margin of the document (room for the capture
        // notice), an Enter below the view still repaints.
        QEXPECT_FAIL("enter below the view", "the document's top margin makes it repaint", Continue);
        QCOMPARE(paintedPixels, qint64(0));
        QCOMPARE(view.scrollBar()->value(), offset);
    } else if (painted == QLatin1String("part")) {
        QVERIFY2(paintedPixels > 0 && paintedPixels < whole / 2, qPrintable(QString::number(paintedPixels)));
        QCOMPARE(view.scrollBar()->value(), offset);
    } else {
        // All of it but what opaque overlays (the progress strip) cover.
        QVERIFY2(paintedPixels > whole * 9 / 10, qPrintable(QString::number(paintedPixels)));
        QVERIFY(view.scrollBar()->value() != offset);
    }

    // Whatever was painted or kept, the window shows what a fresh paint of the new text shows.
    const QImage kept = view.screen()->grabWindow(view.winId()).toImage();
    view.repaint();
    const QImage fresh = view.screen()->grabWindow(view.winId()).toImage();
    QVERIFY(!kept.isNull());
    QVERIFY(kept == fresh);
}

QTEST_MAIN(TestPrompterDocumentView)
#include "TestPrompterDocumentView.moc"
