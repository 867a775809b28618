#include "notes/widgets/DeleteNoteDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

DeleteNoteDialog::DeleteNoteDialog(const QString& noteTitle, ColorScheme scheme, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("删除？"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("删除？"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setText(QStringLiteral("确认要删除 <b>%1</b> 吗？删除后无法恢复").arg(noteTitle.toHtmlEscaped()));
    layout->addWidget(m_text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("再想想"), this);
    m_cancel->setAutoDefault(false);
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    m_delete->setDefault(true);
    m_delete->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor(scheme).name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &DeleteNoteDialog::deleteRequested);
    qApp->installEventFilter(this);
}

DeleteNoteDialog::~DeleteNoteDialog()
{
    qApp->removeEventFilter(this);
}

QString DeleteNoteDialog::text() const
{
    return m_text->text();
}

void DeleteNoteDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_delete->setFocus(Qt::OtherFocusReason);
}

bool DeleteNoteDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A press anywhere outside the open dialog closes it like "再想想".
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kavro
