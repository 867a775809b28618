#include "notes/widgets/DeleteNoteDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

DeleteNoteDialog::DeleteNoteDialog(const QString& noteTitle, ColorScheme scheme, QWidget* host)
    : QWidget(host->window())
{
    setObjectName(QStringLiteral("deleteNoteDialog"));
    setWindowTitle(QStringLiteral("删除？"));
    setFocusPolicy(Qt::StrongFocus);
    parentWidget()->installEventFilter(this);

    const bool dark = scheme == ColorScheme::Dark;
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("deleteNoteCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setMinimumWidth(300);
    m_card->setMaximumWidth(420);
    m_card->setStyleSheet(QStringLiteral("#deleteNoteCard { background: %1; border-radius: 4px; }"
                                         "#deleteNoteCard QLabel { color: %2; }")
                              .arg(dark ? QStringLiteral("#424242") : QStringLiteral("#ffffff"),
                                  dark ? QStringLiteral("#ffffff") : QStringLiteral("#212121")));

    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(24, 20, 8, 8);
    layout->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("删除？"), m_card);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    headingFont.setWeight(QFont::Medium);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    layout->addSpacing(16);

    m_text = new QLabel(m_card);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setText(QStringLiteral("确认要删除 <b>%1</b> 吗？删除后无法恢复").arg(noteTitle.toHtmlEscaped()));
    m_text->setContentsMargins(0, 0, 16, 0);
    layout->addWidget(m_text);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("再想想"), m_card);
    m_cancel->setFlat(true);
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_delete = new QPushButton(QStringLiteral("删除"), m_card);
    m_delete->setFlat(true);
    m_delete->setDefault(true);
    m_delete->setAutoDefault(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor(scheme).name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_card, 0, 0, Qt::AlignCenter);

    connect(m_cancel, &QPushButton::clicked, this, &DeleteNoteDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &DeleteNoteDialog::deleteRequested);
    hide();
}

DeleteNoteDialog::~DeleteNoteDialog()
{
    qApp->removeEventFilter(this);
}

QString DeleteNoteDialog::text() const
{
    return m_text->text();
}

void DeleteNoteDialog::open()
{
    setGeometry(parentWidget()->rect());
    raise();
    show();
    // Keys aimed at the rest of the window are held back while the dialog is open.
    qApp->installEventFilter(this);
    m_delete->setFocus(Qt::OtherFocusReason);
}

void DeleteNoteDialog::reject()
{
    close();
}

void DeleteNoteDialog::closeEvent(QCloseEvent* event)
{
    qApp->removeEventFilter(this);
    QWidget::closeEvent(event);
    emit closed();
}

bool DeleteNoteDialog::isInside(const QObject* object) const
{
    for (auto* o = object; o; o = o->parent()) {
        if (o == this) {
            return true;
        }
    }
    return false;
}

bool DeleteNoteDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    if (!isVisible()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window() && !isInside(widget)) {
            if (event->type() == QEvent::KeyPress
                && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                reject();
            } else if (event->type() == QEvent::KeyPress) {
                m_delete->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void DeleteNoteDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DeleteNoteDialog::mousePressEvent(QMouseEvent* event)
{
    // Presses on the card are taken by its children or land here inside its rectangle.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    event->accept();
}

void DeleteNoteDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

} // namespace kavro
