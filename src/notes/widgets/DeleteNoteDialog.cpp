/*
 * Builds the delete confirmation as a card inside a ModalOverlay that covers the host's whole
 * window, and wires up its outcomes. The cancel button, a backdrop click and Escape all end in
 * close(), while the delete button only emits deleteRequested and leaves closing to whoever
 * receives it. closeEvent emits closed after every close, whichever path caused it. The dialog is
 * built hidden and appears only through open().
 */
#include "notes/widgets/DeleteNoteDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

DeleteNoteDialog::DeleteNoteDialog(const QString& noteTitle, ColorScheme scheme, QWidget* host)
    : ModalOverlay(host->window())
{
    setObjectName(QStringLiteral("deleteNoteDialog"));
    setWindowTitle(QStringLiteral("删除？"));
    holdKeysUnderneath(true);
    connect(this, &ModalOverlay::backdropClicked, this, &DeleteNoteDialog::reject);

    const bool dark = scheme == ColorScheme::Dark;
    QVBoxLayout* layout = makeCard(QStringLiteral("deleteNoteCard"),
        dark ? QStringLiteral("#424242") : QStringLiteral("#ffffff"), QStringLiteral("删除？"), 8,
        QStringLiteral("#deleteNoteCard QLabel { color: %1; }")
            .arg(dark ? QStringLiteral("#ffffff") : QStringLiteral("#212121")));
    QWidget* card = this->card();
    card->setMinimumWidth(300);
    card->setMaximumWidth(420);
    layout->setSpacing(0);
    layout->addSpacing(16);

    m_text = new QLabel(card);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    // The label renders rich text for the bold title, so the title is HTML-escaped first; a title
    // such as "<i>x</i>" shows its tags literally instead of being formatted.
    m_text->setText(QStringLiteral("确认要删除 <b>%1</b> 吗？删除后无法恢复").arg(noteTitle.toHtmlEscaped()));
    m_text->setContentsMargins(0, 0, 16, 0);
    layout->addWidget(m_text);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("再想想"), card);
    m_cancel->setFlat(true);
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_delete = new QPushButton(QStringLiteral("删除"), card);
    m_delete->setFlat(true);
    m_delete->setDefault(true);
    m_delete->setAutoDefault(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    // The delete button's text takes the scheme's error color, so it stands apart from the flat
    // cancel button.
    m_delete->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor(scheme).name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);

    auto* grid = new QGridLayout(this);
    grid->addWidget(card, 0, 0, Qt::AlignCenter);

    connect(m_cancel, &QPushButton::clicked, this, &DeleteNoteDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &DeleteNoteDialog::deleteRequested);
    // Built hidden; only open() shows it.
    hide();
}

DeleteNoteDialog::~DeleteNoteDialog() = default;

QString DeleteNoteDialog::text() const
{
    return m_text->text();
}

void DeleteNoteDialog::open()
{
    present();
    m_delete->setFocus(Qt::OtherFocusReason);
}

void DeleteNoteDialog::reject()
{
    close();
}

void DeleteNoteDialog::closeEvent(QCloseEvent* event)
{
    // closed follows the base handler on every close, including the one the list triggers after a
    // successful delete.
    QWidget::closeEvent(event);
    emit closed();
}

void DeleteNoteDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape closes, whether it was aimed at the card or (held back) at the window under it; any other
    // key stays here.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    ModalOverlay::keyPressEvent(event);
}

} // namespace kavro
