#include "account/widgets/PersonalCenterPage.h"

#include "account/AccountSettings.h"
#include "account/UserInfo.h"
#include "account/widgets/AvatarImage.h"
#include "account/widgets/LoginStyle.h"
#include "account/widgets/SignOutConfirmation.h"
#include "host/SettingsStore.h"
#include "host/widgets/InterfaceFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

namespace {
// A one-line text that gives way in a narrow page: where its row leaves it less than its width it is
// drawn elided in the middle (the tooltip holds it whole), instead of pushing "退出登录" out of the
// page. text() stays the whole text.
class ElidingLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2,
            QLabel::minimumSizeHint().height() };
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = contentsRect();
        if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLabel::paintEvent(event); // whole, and selectable where the label allows it
            return;
        }
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

// A tooltip that shows `text` as the characters it holds: a text that looks like markup is escaped.
QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text)
        ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped())
        : text;
}

// Every text that comes from the server is shown as the characters it holds, never as markup.
QLabel* serverTextLabel(QWidget* parent)
{
    auto* label = new ElidingLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* secondaryLabel(QWidget* parent)
{
    auto* label = serverTextLabel(parent);
    QPalette palette = label->palette();
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    return label;
}
} // namespace

PersonalCenterPage::PersonalCenterPage(SettingsStore& store, RestartView restartView, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_restartView(std::move(restartView))
    , m_network(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("personalCenterPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    // The heading row of every settings page: one height, the heading centred in it.
    auto* headingRow = new QWidget(this);
    headingRow->setFixedHeight(kPageHeadingRowHeight);
    auto* headingLayout = new QHBoxLayout(headingRow);
    headingLayout->setContentsMargins(16, 0, 16, 0);
    auto* heading = new QLabel(QStringLiteral("个人中心"), headingRow);
    heading->setFont(pageHeadingFont(heading->font()));
    headingLayout->addWidget(heading, 0, Qt::AlignVCenter);
    headingLayout->addStretch(1);
    layout->addWidget(headingRow);

    // First row: avatar, nickname over uuid, sign-out at the right end.
    auto* userRow = new QHBoxLayout();
    userRow->setContentsMargins(16, 8, 16, 8);
    userRow->setSpacing(16);
    m_avatar = new AvatarImage(40, m_network, this);
    userRow->addWidget(m_avatar);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    m_nickname = serverTextLabel(this);
    m_uuid = secondaryLabel(this);
    m_uuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(m_nickname);
    names->addWidget(m_uuid);
    userRow->addLayout(names, 1);
    m_signOut = loginstyle::textButton(QStringLiteral("退出登录"), this, loginstyle::errorColorFor(this));
    QFont small = m_signOut->font();
    small.setPixelSize(13);
    m_signOut->setFont(small);
    userRow->addWidget(m_signOut, 0, Qt::AlignVCenter);
    layout->addLayout(userRow);

    // Second row: the phone number.
    auto* phoneRow = new QVBoxLayout();
    phoneRow->setContentsMargins(72, 8, 16, 8);
    phoneRow->setSpacing(2);
    phoneRow->addWidget(new QLabel(QStringLiteral("手机号"), this));
    m_mobile = secondaryLabel(this);
    phoneRow->addWidget(m_mobile);
    layout->addLayout(phoneRow);
    layout->addStretch(1);

    connect(m_signOut, &QPushButton::clicked, this, &PersonalCenterPage::askSignOut);
    m_store.watch(settings::user, this, [this](const Json&) { showUser(); });
    showUser();
}

PersonalCenterPage::~PersonalCenterPage()
{
    delete m_confirmation;
}

void PersonalCenterPage::showUser()
{
    const UserInfo user(m_store.get(settings::user));
    m_nickname->setText(user.nickname());
    m_nickname->setToolTip(plainToolTip(user.nickname()));
    m_uuid->setText(user.uuid());
    m_uuid->setToolTip(plainToolTip(user.uuid()));
    const QString mobile = user.mobile();
    m_mobile->setText(mobile.isEmpty() ? QStringLiteral("未绑定") : mobile);
    m_avatar->setSource(user.avatarUrl());
}

void PersonalCenterPage::askSignOut()
{
    if (m_confirmation) {
        return;
    }
    m_confirmation = new SignOutConfirmation(window(), palette());
    connect(m_confirmation, &SignOutConfirmation::confirmed, this, &PersonalCenterPage::signOut);
    m_confirmation->open();
}

void PersonalCenterPage::signOut()
{
    m_store.set(settings::token, Json(nullptr));
    m_store.set(settings::user, Json(nullptr));
    if (m_restartView) {
        m_restartView(QStringLiteral("/"));
    }
}

} // namespace kavro
