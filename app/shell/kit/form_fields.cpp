/*
 * Builds the input widgets of a form and keeps what they show in step with focus, text and check
 * results. In the text field, changes of focus, text or error lead to one restyling step, which
 * derives caption, placeholder and border anew from the live widgets. A group runs the checks of
 * several text fields through weak pointers. The choice widget swaps between its list, a loader
 * and a message; it reports picks by the user or through choose(), while a refill of the list
 * stays silent. The grid places what it is given row after row.
 */
#include "shell/kit/form_fields.h"

#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel::shell {

using namespace colors;

namespace {
// QRgb is laid out as 0xAARRGGBB, so the leading FF makes these colours opaque.
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kStrong = 0xFF0F172A;
constexpr QRgb kMuted = 0xFF64748B;

// Splits the colour into the rgba() form of style sheets, with alpha from 0 to 1: kGreen
// (0xFF16A34A) becomes rgba(22,163,74,1).
QString cssColor(QRgb rgb) {
    const QColor c = QColor::fromRgba(rgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}
} // namespace

// ---------------------------------------------------------------- text field

TextField::TextField(const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_options(options) {
    setObjectName(QStringLiteral("textField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_box = new QWidget(this);
    // The style sheet in restyle() selects the box by this name, which keeps its border and
    // background off the child widgets.
    m_box->setObjectName(QStringLiteral("textFieldBox"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_box->setMinimumHeight(56);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(14, 4, 8, 4);
    row->setSpacing(10);
    if (!options.icon.isNull()) {
        auto* icon = new QLabel(m_box);
        // Asking for the pixmap at the screen's ratio keeps the icon sharp while the label stays
        // 20 logical pixels wide.
        icon->setPixmap(options.icon.pixmap(QSize(20, 20), devicePixelRatioF()));
        icon->setFixedSize(20, 20);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_caption = plainLabel(QString(), m_box);
    m_caption->setObjectName(QStringLiteral("textFieldCaption"));
    m_caption->setFont(kitFont(11.5, 600));
    m_caption->setFixedHeight(15);
    m_edit = new QLineEdit(m_box);
    m_edit->setObjectName(QStringLiteral("textFieldEdit"));
    m_edit->setFont(kitFont(15));
    m_edit->setFrame(false);
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setPlaceholderText(options.label);
    // Must equal the placeholder set above: restyle() takes a difference between the two for a
    // hint from outside and would overwrite options.hint.
    m_placeholderSet = options.label; // ours: not a hint put from outside
    m_edit->setAccessibleName(options.label);
    m_edit->setProperty("autofillHints", options.autofillHints);
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; margin: 0px; color: %1; }")
            .arg(cssColor(kStrong)));
    switch (options.keyboardType) {
    case InputKind::Email:
        m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        break;
    case InputKind::Password:
        m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        break;
    case InputKind::Text:
        break;
    }
    texts->addWidget(m_caption);
    texts->addWidget(m_edit);
    row->addLayout(texts, 1);
    m_suffix = options.suffix;
    if (m_suffix) {
        // The box becomes the suffix's parent and so deletes it. Without a focus policy the suffix
        // is passed over by Tab, and a click on it leaves the focus in the text.
        m_suffix->setParent(m_box);
        m_suffix->setFocusPolicy(Qt::NoFocus);
        row->addWidget(m_suffix, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_box);

    m_error = plainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("textFieldError"));
    m_error->setFont(kitFont(12));
    m_error->setWordWrap(true);
    // The padding equals the left margin of the box's row, so the message starts at the same
    // indent as the box's content.
    m_error->setStyleSheet(QStringLiteral("color: %1; padding-left: 14px;").arg(cssColor(kRed)));
    m_error->hide();
    column->addWidget(m_error);

    setObscureText(options.obscureText);
    m_edit->installEventFilter(this);
    // textChanged also fires for changes made in code, so setText() with a new text restyles the
    // field and runs onChanged too.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        restyle();
        if (m_options.onChanged)
            m_options.onChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_options.onSubmitted) {
            m_options.onSubmitted(m_edit->text());
            return;
        }
        // "Next": the following enabled text field of the window takes the focus.
        for (QWidget* w = m_edit->nextInFocusChain(); w && w != m_edit; w = w->nextInFocusChain()) {
            // The focus chain holds widgets of every kind and is circular, so other kinds are
            // skipped and the last field leads back to the first. The loop ends when it comes
            // round to this edit.
            if (qobject_cast<QLineEdit*>(w) && w->isVisible() && w->isEnabled() && w->window() == window()) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    });
    // Has to come after the whole construction, since restyle() reads or writes the box, the
    // caption, the edit and the error label.
    restyle();
}

void TextField::setObscureText(bool obscure) {
    m_edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

bool TextField::validate() {
    // Without a validator the result is nullopt, so the field passes whatever its text is.
    const ValidationResult message = m_options.validator ? m_options.validator(m_edit->text()) : std::nullopt;
    m_error->setText(message.value_or(QString()));
    // Having a value is what counts as a failure, not the text in it: an empty message still shows
    // the label, turns the border red and returns false.
    m_error->setVisible(message.has_value());
    restyle();
    return !message.has_value();
}

QString TextField::errorText() const {
    // isHidden() tells whether the label itself was hidden, even while the window is not on
    // screen; isVisible() would be false then and lose the message of a check already run.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Typing does not remove a message: it stays until this is called or validate() accepts the text.
void TextField::clearError() {
    m_error->clear();
    m_error->hide();
    restyle();
}

void TextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
    if (!m_shownOnce && m_options.autofocus) {
        // The focus is set from the event loop, once the show event has been handled. The weak
        // pointer covers an edit deleted before the timer fires.
        QPointer<QLineEdit> edit = m_edit;
        QTimer::singleShot(0, this, [edit] {
            if (edit)
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
    // Set on the first show whether or not autofocus is on, so showing the field again does not
    // pull the focus back to it.
    m_shownOnce = true;
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    // The focus events go to the inner edit and not to this widget, hence the filter. The base
    // class's result is returned, so the edit still handles the event itself.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        restyle();
    return QWidget::eventFilter(watched, event);
}

void TextField::restyle() {
    const bool focused = m_edit->hasFocus();
    const bool error = !m_error->isHidden();
    const bool floating = focused || !m_edit->text().isEmpty();
    // The label floats above the text once there is text or focus; until then it is the placeholder.
    m_caption->setText(m_options.label);
    // A hidden caption takes no room in the layout, so the edit has the height of the box to
    // itself until the label floats.
    m_caption->setVisible(floating);
    // A placeholder put on the line edit from outside is the field's hint.
    if (m_edit->placeholderText() != m_placeholderSet)
        m_options.hint = m_edit->placeholderText();
    m_placeholderSet = floating ? m_options.hint : m_options.label;
    m_edit->setPlaceholderText(m_placeholderSet);
    // An error outranks focus: idle gives a 1 px kBorder line, focus alone 2 px green, and an
    // error 2 px red with or without focus.
    const QRgb border = error ? kRed : (focused ? kGreen : kBorder);
    // Setting a style sheet polishes the widget and its children again even when the
    // text is the same; it is set only when the state changed it.
    const QString boxSheet =
        QStringLiteral("#textFieldBox { background: white; border: %1px solid %2; border-radius: 12px; }")
            .arg(focused || error ? 2 : 1)
            .arg(cssColor(border));
    if (m_box->styleSheet() != boxSheet)
        m_box->setStyleSheet(boxSheet);
    const QString captionSheet =
        QStringLiteral("color: %1; background: transparent;").arg(cssColor(error ? kRed : (focused ? kGreen : kMuted)));
    if (m_caption->styleSheet() != captionSheet)
        m_caption->setStyleSheet(captionSheet);
}

bool TextFieldGroup::validate() {
    bool ok = true;
    // The loop does not stop at the first failure, so each remaining field shows its message. A
    // deleted field counts as passed, and an empty group returns true.
    for (const QPointer<TextField>& field : m_fields)
        if (field && !field->validate())
            ok = false;
    return ok;
}

// ---------------------------------------------------------------- labelled field

LabelledField::LabelledField(const QString& label, const QString& hint, bool masked, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* title = new QLabel(label, this);
    title->setStyleSheet(QStringLiteral("color:#64748B;font-size:13px;"));
    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(hint);
    m_edit->setMinimumHeight(40);
    if (masked) {
        m_edit->setEchoMode(QLineEdit::Password);
        QAction* eye = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        eye->setText(QStringLiteral("Afficher"));
        eye->setToolTip(QStringLiteral("Afficher"));
        connect(eye, &QAction::triggered, this, [this, eye] {
            // Read before the mode is switched; the tooltip then names what the next click will
            // do.
            const bool hidden = m_edit->echoMode() == QLineEdit::Password;
            m_edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            eye->setToolTip(hidden ? QStringLiteral("Masquer") : QStringLiteral("Afficher"));
        });
    }
    m_error = new QLabel(this);
    // Plain text keeps a message containing "<" or "&" from being rendered as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color:#DC2626;font-size:12px;"));
    m_error->hide();
    layout->addWidget(title);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
}

void LabelledField::setError(const QString& message) {
    m_error->setText(message);
    // The message text is the only state: an empty one hides the label, and error() then returns
    // an empty string.
    m_error->setVisible(!message.isEmpty());
}

QString LabelledField::error() const {
    return m_error->text();
}

// ---------------------------------------------------------------- choice and grid

ChoiceField::ChoiceField(const QString& label, const QString& hint, QWidget* suffix, QWidget* parent)
    : QWidget(parent)
    , m_suffix(suffix) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, this);
    caption->setFont(kitFont(12, 600));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(css(kMutedText)));
    column->addWidget(caption);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("choiceBox"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_box->setStyleSheet(QStringLiteral("#choiceBox { background: white; border: 1px solid %1; border-radius: 12px; }")
                             .arg(css(kBorder)));
    m_box->setMinimumHeight(48);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(10, 2, 6, 2);
    m_combo = new QComboBox(m_box);
    m_combo->setPlaceholderText(hint);
    m_combo->setFrame(false);
    m_combo->setFont(kitFont(14));
    m_combo->setMinimumHeight(40);
    m_combo->setAccessibleName(label);
    row->addWidget(m_combo, 1);
    if (m_suffix) {
        m_suffix->setParent(m_box);
        row->addWidget(m_suffix, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_box);

    m_loader = new CardLoaderLottie(40, this);
    column->addWidget(m_loader, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(css(kDanger)));
    column->addWidget(m_message);
    // Starts on the still empty list, with the loader and the message hidden.
    showPart(m_box);

    // QComboBox emits activated for the user's picks only, not for setCurrentIndex(), so filling
    // the list in code does not reach chosen.
    connect(m_combo, &QComboBox::activated, this, [this](int index) { emit chosen(m_combo->itemText(index)); });
}

bool ChoiceField::isLoading() const {
    // Loading has no flag of its own; it is read from the loader's hidden state, which holds even
    // while the window is not shown.
    return !m_loader->isHidden();
}

// Keeps exactly one of the three parts shown, provided that part is one of them; any other pointer
// would hide all three.
void ChoiceField::showPart(QWidget* part) {
    m_box->setVisible(part == m_box);
    m_loader->setVisible(part == m_loader);
    m_message->setVisible(part == m_message);
}

void ChoiceField::setLoading() {
    showPart(m_loader);
}

void ChoiceField::setFailed(const QString& message) {
    m_message->setText(message);
    showPart(m_message);
}

void ChoiceField::setChoices(const QStringList& choices, const QString& current) {
    // Clearing and refilling would emit index changes to whoever listens on comboBox(); they are
    // held back until the function returns.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(choices);
    // indexOf() gives -1 for a text not in the list, and index -1 means no selection: with choices
    // A and B and current C, the hint shows.
    m_combo->setCurrentIndex(choices.indexOf(current));
    showPart(m_box);
}

void ChoiceField::showChoice(const QStringList& choices, const QString& text) {
    // When the text is already current nothing is touched: the old list stays, and so does the
    // part being shown.
    if (m_combo->currentText() != text)
        setChoices(choices, text);
}

QStringList ChoiceField::choices() const {
    QStringList out;
    for (int i = 0; i < m_combo->count(); ++i)
        out << m_combo->itemText(i);
    return out;
}

void ChoiceField::choose(const QString& text) {
    const int index = m_combo->findText(text);
    // A text not in the list changes nothing and emits nothing; the match is exact and
    // case-sensitive.
    if (index < 0)
        return;
    m_combo->setCurrentIndex(index);
    // Emitted by hand because setCurrentIndex() does not trigger activated, so chosen fires once
    // here.
    emit chosen(text);
}

FieldGrid::FieldGrid(QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(12);
    // Equal stretch shares the spare width evenly between the two columns.
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
}

// A null side leaves its cell empty, but the row is still used up. Top alignment keeps a field in
// place when its neighbour grows, for instance by an error line.
void FieldGrid::addPair(QWidget* left, QWidget* right) {
    if (left)
        m_grid->addWidget(left, m_rows, 0, Qt::AlignTop);
    if (right)
        m_grid->addWidget(right, m_rows, 1, Qt::AlignTop);
    ++m_rows;
}

void FieldGrid::addWide(QWidget* field) {
    // Spans one row and both columns. m_rows is the next free row: a pair, a wide field and a pair
    // land in rows 0, 1 and 2.
    m_grid->addWidget(field, m_rows, 0, 1, 2);
    ++m_rows;
}

} // namespace tindrel::shell
