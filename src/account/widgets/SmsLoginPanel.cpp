/*
 * Shows the SMS login form: phone field, code field with a send button or a countdown, login
 * button and switch. Every edit goes through sanitize and then updateState, which enables sending
 * and login by PhoneValidation's rules. An SmsCountdown drives updateCountdown. Sending and
 * logging in go to the LoginController, whose callbacks move the focus.
 */
#include "account/widgets/SmsLoginPanel.h"

#include "account/LoginController.h"
#include "account/PhoneValidation.h"
#include "account/SmsCountdown.h"
#include "account/widgets/LoginStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kavro {

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    // Required fields carry an asterisk after their label.
    auto* label = new QLabel(text + QStringLiteral(" *"), parent);
    return label;
}

QString fieldStyle(const QColor& border, int width)
{
    // HexArgb keeps the alpha, so the half-transparent grey border stays translucent. For example,
    // invalid gives a 2 px border in the error colour, and valid gives a 1 px grey one.
    return QStringLiteral("QLineEdit { border: %1px solid %2; border-radius: 4px; padding: 8px 10px;"
                          " background: transparent; }")
        .arg(width)
        .arg(border.name(QColor::HexArgb));
}

// Keeps only what the field accepts (digits, up to `maxDigits`), holding the cursor in place.
void sanitize(QLineEdit* edit, const QString& text, int maxDigits)
{
    // setText below emits textChanged again, which re-enters this function with the cleaned text;
    // that pass returns here because nothing changes.
    const QString digits = PhoneValidation::digitsOnly(text, maxDigits);
    if (digits == text) {
        return;
    }
    const int cursor = edit->cursorPosition();
    // Counts the digits kept before the cursor to place it. Typing "x" into "138" after "13" gives
    // "13x8" with the cursor at 3; "13x" keeps 2 digits, so the cursor returns to 2, between 3 and
    // 8.
    const int digitsBeforeCursor = PhoneValidation::digitsOnly(text.left(cursor), maxDigits).size();
    edit->setText(digits);
    edit->setCursorPosition(qMin(digitsBeforeCursor, int(digits.size())));
}

} // namespace

SmsLoginPanel::SmsLoginPanel(LoginController& login, QWidget* parent)
    : QWidget(parent)
    , m_controller(login)
    , m_countdownModel(new SmsCountdown(*login.context().store, *login.context().clock, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(loginstyle::heading(QStringLiteral("手机号登录/注册"), this));
    layout->addSpacing(8);

    // Phone field.
    layout->addSpacing(16);
    m_phoneLabel = fieldLabel(QStringLiteral("手机号"), this);
    layout->addWidget(m_phoneLabel);
    layout->addSpacing(4);
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setInputMethodHints(Qt::ImhDigitsOnly);
    m_phone->setMinimumHeight(40);
    layout->addWidget(m_phone);
    layout->addSpacing(8);

    // Code field with the send button (or the seconds left) at its right end.
    layout->addSpacing(16);
    layout->addWidget(fieldLabel(QStringLiteral("验证码"), this));
    layout->addSpacing(4);
    auto* codeRow = new QWidget(this);
    codeRow->setObjectName(QStringLiteral("codeField"));
    codeRow->setAttribute(Qt::WA_StyledBackground);
    codeRow->setMinimumHeight(40);
    codeRow->setStyleSheet(
        QStringLiteral("#codeField { border: 1px solid rgba(127, 127, 127, 0.5); border-radius: 4px; }"));
    auto* codeLayout = new QHBoxLayout(codeRow);
    codeLayout->setContentsMargins(0, 0, 6, 0);
    codeLayout->setSpacing(4);
    m_code = new QLineEdit(codeRow);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setStyleSheet(
        QStringLiteral("QLineEdit { border: none; padding: 8px 10px; background: transparent; }"));
    codeLayout->addWidget(m_code, 1);
    m_send = loginstyle::textButton(QStringLiteral("发送验证码"), codeRow);
    QFont small = m_send->font();
    small.setPixelSize(13);
    m_send->setFont(small);
    codeLayout->addWidget(m_send);
    m_countdown = new QLabel(codeRow);
    QFont countdownFont = m_countdown->font();
    countdownFont.setPixelSize(13);
    m_countdown->setFont(countdownFont);
    codeLayout->addWidget(m_countdown);
    layout->addWidget(codeRow);
    layout->addSpacing(8);

    layout->addSpacing(24);
    m_login = loginstyle::filledButton(QStringLiteral("登录"), this);
    layout->addWidget(m_login);
    layout->addSpacing(16);

    layout->addSpacing(8);
    m_switch = loginstyle::textButton(QStringLiteral("微信登录"), this);
    layout->addWidget(m_switch, 0, Qt::AlignHCenter);

    connect(m_phone, &QLineEdit::textChanged, this, &SmsLoginPanel::phoneEdited);
    connect(m_code, &QLineEdit::textChanged, this, &SmsLoginPanel::codeEdited);
    // Return here checks only canRequestCode, not the countdown, while updateCountdown hides the
    // send button during the countdown.
    connect(m_phone, &QLineEdit::returnPressed, this, [this]() {
        if (PhoneValidation::canRequestCode(m_phone->text())) {
            sendCode(); // also while the countdown runs
        }
    });
    // Return logs in only under the same rule that enables the login button.
    connect(m_code, &QLineEdit::returnPressed, this, [this]() {
        if (PhoneValidation::canLogin(m_phone->text(), m_code->text())) {
            logIn();
        }
    });
    connect(m_send, &QPushButton::clicked, this, &SmsLoginPanel::sendCode);
    connect(m_login, &QPushButton::clicked, this, &SmsLoginPanel::logIn);
    connect(m_switch, &QPushButton::clicked, this, &SmsLoginPanel::switchRequested);
    connect(m_countdownModel, &SmsCountdown::secondsLeftChanged, this, &SmsLoginPanel::updateCountdown);

    // The first updateState always styles the phone field, and updateCountdown shows any countdown
    // that is already running.
    updateState();
    updateCountdown(m_countdownModel->secondsLeft());
    // Focus given to the panel goes to the phone field.
    setFocusProxy(m_phone);
}

SmsLoginPanel::~SmsLoginPanel() = default;

void SmsLoginPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show moves the focus, so later shows keep the field the user left.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_phone->setFocus(Qt::OtherFocusReason);
    }
}

void SmsLoginPanel::phoneEdited(const QString& text)
{
    sanitize(m_phone, text, PhoneValidation::kPhoneDigits);
    updateState();
}

void SmsLoginPanel::codeEdited(const QString& text)
{
    sanitize(m_code, text, PhoneValidation::kCodeDigits);
    updateState();
}

void SmsLoginPanel::updateState()
{
    const QString phone = m_phone->text();
    const bool invalid = PhoneValidation::isMarkedInvalid(phone);
    // While the style sheet is empty, which holds only before the first styling, the style is
    // applied whatever m_phoneInvalid holds. After that, both widgets are restyled only when the
    // invalid mark flips.
    if (invalid != m_phoneInvalid || m_phone->styleSheet().isEmpty()) {
        m_phoneInvalid = invalid;
        // The error colour is read from the palette at the time of the change, so it suits the
        // current background.
        const QColor error = loginstyle::errorColorFor(this);
        m_phone->setStyleSheet(invalid ? fieldStyle(error, 2) : fieldStyle(QColor(127, 127, 127, 128), 1));
        // An empty sheet returns the label to its inherited colour.
        m_phoneLabel->setStyleSheet(invalid ? QStringLiteral("color: %1;").arg(error.name()) : QString());
    }
    m_send->setEnabled(PhoneValidation::canRequestCode(phone));
    m_login->setEnabled(PhoneValidation::canLogin(phone, m_code->text()));
}

void SmsLoginPanel::updateCountdown(int secondsLeft)
{
    // Zero or less means no countdown. At 42 the send button hides and the label reads "42
    // 秒后重新获取".
    const bool running = secondsLeft > 0;
    m_send->setVisible(!running);
    m_countdown->setVisible(running);
    m_countdown->setText(
        running ? QString::number(secondsLeft) + QStringLiteral(" 秒后重新获取") : QString());
}

void SmsLoginPanel::sendCode()
{
    // The panel is passed as the context for the callback. On success the old code is cleared and
    // the focus moves to the code field for the new one.
    m_controller.requestSmsCode(m_phone->text(), this, [this](bool sent) {
        if (sent) {
            m_code->clear();
            m_code->setFocus(Qt::OtherFocusReason);
        }
    });
}

void SmsLoginPanel::logIn()
{
    // On failure the code is kept and focused so it can be corrected. On success nothing is done
    // here.
    m_controller.smsLogin(m_phone->text(), m_code->text(), this, [this](bool ok) {
        if (!ok) {
            m_code->setFocus(Qt::OtherFocusReason);
        }
    });
}

} // namespace kavro
