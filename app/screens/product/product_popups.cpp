/*
 * Builds the pop-ups that add a unit, brand or category and the one that renames or deletes
 * categories. A show function makes the content, wraps it with frame() and opens it; the text
 * typed there lives in a PopUpInputs shared with the caller, so it can outlast the pop-up.
 * Pressing submit runs the subclass's submit(), which passes its write to runWrite() and goes on
 * only if a text comes back. After a stored write it invalidates the provider lists, tells the
 * caller and closes the dialog. The pop-up may vanish during a write, so code after an await
 * reaches it through a QPointer.
 */
#include "product_popups.h"

#include "core/http/cloud_request.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "repository/exact_writes.h"
#include "screens/product/product_rules.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/icons.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>
#include <exception>
#include <memory>

namespace tindrel::product {

using namespace shell;

namespace {

const QString kAddedText = QString::fromUtf8("Ajouté avec succès");
const QString kErrorText = QStringLiteral("Erreur");
// Width of the text field in pixels; frame() also derives the smallest dialog width from it.
constexpr int kInputWidth = 400;

// A write counts only when answered with a 2xx status; a request that raises
// (no answer, bad key) has failed too.
QCoro::Task<bool> succeeded(QCoro::Task<WriteResult> write) {
    const WriteResult result = co_await std::move(write);
    co_return result.ok();
}

// The category's new name, then each of its products re-labelled, one after
// the other; the first failure stops the rest.
QCoro::Task<bool> renameCategory(QString categoryKey, QString newName, QStringList productKeys) {
    // Only the name goes into the patch, so the category's variation flags are not part of this
    // write.
    Json categoryFields = Json::object();
    categoryFields["categoryName"] = newName.toStdString();
    QCoro::Task<bool> categoryWrite = succeeded(CatalogueWrites::patchCategory(categoryKey, categoryFields));
    // No product is touched unless the category itself took the new name. When a product write
    // fails later, the result is false although the category is already renamed; the pop-up then
    // keeps its selection and product list, so another press repeats the whole sequence for the
    // same keys.
    if (!co_await std::move(categoryWrite))
        co_return false;
    QCoro::Task<bool> productWrites = succeeded(CatalogueWrites::patchProductsCategory(productKeys, newName));
    co_return co_await std::move(productWrites);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#E5E7EB;border:none;"));
    return line;
}

// Wraps a content in the shared dialog frame. The close icon empties the
// input like "Annuler" does, so it runs the cancel button instead of a bare close.
QWidget* frame(PopUpContent* content, const QString& title, KitIcon icon, int width, bool closeIcon) {
    AppDialog::Options o;
    o.title = title;
    o.content = content;
    o.icon = icon;
    o.color = 0xFF16A34A;
    o.maxWidth = width;
    o.showClose = closeIcon;
    // The content creates both buttons but does not lay them out; they take their place as the
    // actions of the dialog.
    o.actions = {content->cancelButton(), content->submitButton()};
    auto* dialog = new AppDialog(o);
    // Leaves 80 pixels around the field, but never asks for more than the maximum: a width of 450
    // gives min(450, 480) = 450, a width of 600 gives min(600, 480) = 480.
    dialog->setMinimumWidth(std::min(width, kInputWidth + 80));
    // There may be no close button to rewire, as with the category list, which passes closeIcon
    // false.
    if (QToolButton* close = dialog->closeButton()) {
        // Removes every receiver of the close icon's click, the dialog's own included, so that the
        // cancel button connected next is the one way it acts.
        QObject::disconnect(close, &QToolButton::clicked, nullptr, nullptr);
        QObject::connect(close, &QToolButton::clicked, content->cancelButton(), &QPushButton::click);
    }
    return dialog;
}

} // namespace

// The values are matched by position, so their order here must follow the order in which
// VariationFlags declares its members.
VariationFlags VariationFlags::from(const CategoryModel& category) {
    return VariationFlags{category.size,     category.color, category.weight,
                          category.capacity, category.type,  category.warranty};
}

// Sets the six flags and leaves the other fields of the category, such as its name and key, as
// they are.
void VariationFlags::applyTo(CategoryModel& category) const {
    category.size = size;
    category.color = color;
    category.weight = weight;
    category.capacity = capacity;
    category.type = type;
    category.warranty = warranty;
}

// ---- PopUpContent ----

PopUpContent::PopUpContent(const QString& inputLabel, const QString& hint, const QString& leadingText, QWidget* parent)
    : QWidget(parent) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_column->addWidget(divider(this));

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // With a leading text the stretch stands between it and the field, which pushes the field to
    // the right edge; without one the stretch comes after the field and keeps it on the left.
    if (!leadingText.isEmpty()) {
        auto* leading = new QLabel(leadingText, this);
        leading->setStyleSheet(QStringLiteral("color:#0F172A;font-size:14px;"));
        row->addWidget(leading, 0, Qt::AlignTop | Qt::AlignLeft);
        row->addStretch(1);
    }
    auto* field = new QVBoxLayout;
    field->setSpacing(4);
    auto* label = new QLabel(inputLabel, this);
    label->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;"));
    field->addWidget(label);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("popUpInput"));
    m_input->setPlaceholderText(hint);
    m_input->setFixedWidth(kInputWidth);
    m_input->setMinimumHeight(40);
    m_input->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #CBD5E1;border-radius:8px;padding:0 10px;}"
                                          "QLineEdit:focus{border:2px solid #16A34A;}"));
    field->addWidget(m_input);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("popUpError"));
    // Plain text keeps a message from being read as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color:#DC2626;font-size:12px;"));
    m_error->hide();
    field->addWidget(m_error);
    row->addLayout(field);
    if (leadingText.isEmpty())
        row->addStretch(1);
    m_column->addLayout(row);

    m_cancel = makeFilledButton(QStringLiteral("Annuler"), 0xFFDC2626);
    m_cancel->setObjectName(QStringLiteral("popUpCancel"));
    m_submit = makeFilledButton(QStringLiteral("Soumettre"), 0xFF10B981);
    m_submit->setObjectName(QStringLiteral("popUpSubmit"));
    // A new text clears the message of the last check.
    connect(m_input, &QLineEdit::textEdited, this, [this] { setError({}); });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Nobody waits for it here, so submit() has to handle its own ending.
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    // Enter goes through the button rather than calling submit(), because click() does nothing on
    // a disabled button and so Enter is ignored during a write as well.
    connect(m_input, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
}

// Ties the field to one member of the shared inputs, chosen by the member pointer. The stored text
// is put in first, which restores what an earlier pop-up with the same inputs left behind. From
// then on the flow is one way: a change made directly to the inputs does not reach the field.
void PopUpContent::bindInput(std::shared_ptr<PopUpInputs> inputs, QString PopUpInputs::*field) {
    m_input->setText((*inputs).*field);
    // Uses textChanged, not textEdited, so that clear() and setText() from code also update the
    // shared text. The lambda holds its own reference to the inputs.
    connect(m_input, &QLineEdit::textChanged, this, [inputs, field](const QString& text) { (*inputs).*field = text; });
}

QString PopUpContent::errorText() const {
    // isHidden() tells whether the label was hidden explicitly, so the answer is right even while
    // the dialog itself is not on screen yet; isVisible() would be false then and the checks would
    // pass wrongly.
    return m_error->isHidden() ? QString() : m_error->text();
}

void PopUpContent::setError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Shows the first message that applies and returns true when none does. The result is read back
// from the error label, so both messages passed in must be non-empty for a failure to count.
bool PopUpContent::checkName(const QStringList& taken, const QString& requiredText, const QString& takenText) {
    const QString text = m_input->text();
    if (isMissingName(text))
        setError(requiredText);
    else if (containsName(taken, text))
        setError(takenText);
    else
        setError({});
    return errorText().isEmpty();
}

// The key for the entry being added is made on first use and kept until finish() clears it. A
// press after a failed check or write therefore sends the same key again, and only a stored entry
// makes the next one get a new key.
QString PopUpContent::createKey() {
    if (m_createKey.isEmpty())
        m_createKey = ExactWrites::newKey();
    return m_createKey;
}

// Runs one write under the submit button and returns the text that was checked, or nothing when it
// was refused, failed or found the pop-up gone. The texts and closing after success are left to
// the caller. Deleting a category comes through here too, so it cannot overlap a rename in the
// same pop-up.
QCoro::Task<std::optional<QString>> PopUpContent::runWrite(Checks checks, QString busyText, Write write) {
    // The submit button is disabled exactly while a write runs.
    if (!m_submit->isEnabled() || shell::saveRunning(this, m_submit))
        co_return std::nullopt;
    // This order reports a bad name at once, before the save run begins; checkField below then
    // does not repeat the check.
    if (checks == Checks::FieldThenInternet && !validate())
        co_return std::nullopt;
    QPointer<PopUpContent> self(this);
    // Shared between the two lambdas: checkField stores the text and writeTyped reads it later.
    // What is written and returned is thus the text as it was checked, even if the user edits the
    // field while the request is under way.
    auto typed = std::make_shared<QString>();
    auto checkField = [self, checks, typed] {
        // A pop-up that has gone stops the run before anything is written. With InternetOnly
        // neither validate() call happens, so the field may hold anything.
        if (!self || (checks == Checks::InternetThenField && !self->validate()))
            return false;
        *typed = self->m_input->text();
        return true;
    };
    auto writeTyped = [write, typed]() -> QCoro::Task<shell::SaveOutcome> {
        const bool ok = co_await write(*typed);
        co_return ok ? shell::SaveOutcome::done() : shell::SaveOutcome::failed(kErrorText);
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_submit;
    run.busyText = busyText;
    run.validate = checkField;
    run.write = writeTyped;
    run.failureText = kErrorText;
    // The caller refreshes its list and closes the pop-up with its own text.
    const bool saved = co_await shell::runSave(std::move(run));
    // The pop-up stays open with its text and its create key, ready for another press.
    if (!saved)
        co_return std::nullopt;
    // A text is returned even when it is empty, as a delete can leave it, so callers must test the
    // optional and not the string.
    co_return *typed;
}

// Ends a successful write. Clearing the field also clears the shared text through bindInput(), so
// the next pop-up on the same inputs opens empty.
void PopUpContent::finish(const QString& successText) {
    m_createKey.clear(); // stored: a next entry is a new one
    m_input->clear();
    AppOverlay::showSuccess(successText);
    m_submit->setEnabled(true);
    closeDialog();
}

// Does nothing when the content is not in a dialog page or the page is already closing, so it can
// be called after a callback has closed the dialog.
void PopUpContent::closeDialog() {
    if (DialogPage* page = DialogPage::of(this); page && !page->isClosing())
        page->close();
}

// Looks from the newest page down, skipping pages that are closing or have no content. The first
// one left decides: if it holds no PopUpContent the result is null, even when a page below it has
// one.
PopUpContent* PopUpContent::top(QWidget* window) {
    const QList<DialogPage*> pages = DialogPage::openPages(window);
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        if ((*it)->isClosing() || !(*it)->content())
            continue;
        return (*it)->content()->findChild<PopUpContent*>();
    }
    return nullptr;
}

// ---- Add unit ----

NamePopUp::NamePopUp(const Texts& texts, QStringList taken, std::shared_ptr<PopUpInputs> inputs,
                     QString PopUpInputs::*field, std::function<void(const QString&)> onAdded, QWidget* parent)
    : PopUpContent(texts.inputLabel, texts.hint, texts.leadingText, parent)
    , m_taken(std::move(taken))
    , m_onAdded(std::move(onAdded)) {
    bindInput(std::move(inputs), field);
    connect(cancelButton(), &QPushButton::clicked, this, [this] {
        // Empties the shared text as well. A pop-up that goes away without this button leaves the
        // typed text in the inputs for the next opening.
        input()->clear();
        closeDialog();
    });
}

UnitPopUp::UnitPopUp(QStringList taken, std::shared_ptr<PopUpInputs> inputs,
                     std::function<void(const QString&)> onAdded, QWidget* parent)
    : NamePopUp({QString::fromUtf8("Nom de l'unité"), QString::fromUtf8("Entrez le nom de l'unité"), {}},
                std::move(taken), std::move(inputs), &PopUpInputs::unitName, std::move(onAdded), parent) {
    setObjectName(QStringLiteral("unitPopUp"));
}

bool UnitPopUp::validate() {
    return checkName(m_taken, QString::fromUtf8("Le nom de l'unité est requis."),
                     QString::fromUtf8("L'unité existe déjà."));
}

QCoro::Task<> UnitPopUp::submit() {
    QPointer<UnitPopUp> self(this);
    // Copied out of the member so the callback stays alive even if running it destroys the pop-up.
    auto onAdded = m_onAdded;
    const QString busyText = QString::fromUtf8("Ajout d'unités");
    // createKey() runs here, when the lambda is made, and not when the request is sent; the key is
    // then fixed for this write.
    const Write write = [key = createKey()](QString text) {
        UnitModel unit;
        unit.unitName = text;
        return succeeded(CatalogueWrites::postUnit(unit, key));
    };
    const std::optional<QString> name = co_await runWrite(Checks::InternetThenField, busyText, write);
    if (!name)
        co_return;
    // The unit is stored by now, so the list is refreshed whether or not the pop-up still exists.
    unitProvider().invalidate();
    if (self && onAdded)
        onAdded(*name);
    // Asked again because onAdded may have closed and destroyed the pop-up.
    if (self)
        self->finish(kAddedText);
}

QCoro::Task<> showUnitPopUp(QWidget* context, QStringList takenUnitNames, std::shared_ptr<PopUpInputs> inputs,
                            std::function<void(const QString& unitName)> onAdded) {
    // Without inputs from the caller the pop-up gets its own, and nothing typed is remembered for
    // a later opening.
    if (!inputs)
        inputs = std::make_shared<PopUpInputs>();
    // Captures by value: the builder keeps its own copies of the names, the callback and the
    // shared pointer.
    DialogBuilder builder = [=](DialogPage*) -> QWidget* {
        auto* content = new UnitPopUp(takenUnitNames, inputs, onAdded);
        return frame(content, QString::fromUtf8("Ajouter une unité"), KitIcon::Inventory, 450, true);
    };
    co_await showAppDialog(builder, context, true);
}

// ---- Add brand ----

BrandPopUp::BrandPopUp(QStringList taken, std::shared_ptr<PopUpInputs> inputs,
                       std::function<void(const QString&)> onAdded, QWidget* parent)
    : NamePopUp({QStringLiteral("Marque"), QStringLiteral("Entrez le nom de la marque"), QStringLiteral("Marque")},
                std::move(taken), std::move(inputs), &PopUpInputs::brandName, std::move(onAdded), parent) {
    setObjectName(QStringLiteral("brandPopUp"));
}

bool BrandPopUp::validate() {
    return checkName(m_taken, QString::fromUtf8("Le nom de marque est requis."),
                     QString::fromUtf8("La marque existe déjà."));
}

QCoro::Task<> BrandPopUp::submit() {
    QPointer<BrandPopUp> self(this);
    auto onAdded = m_onAdded;
    const QString busyText = QString::fromUtf8("Ajout de la marque");
    const Write write = [key = createKey()](QString text) {
        BrandsModel brand;
        brand.brandName = text;
        return succeeded(CatalogueWrites::postBrand(brand, key));
    };
    // Unlike the unit, the brand name is checked before the save run starts, so a missing or taken
    // name is reported without waiting for it.
    const std::optional<QString> name = co_await runWrite(Checks::FieldThenInternet, busyText, write);
    if (!name)
        co_return;
    brandProvider().invalidate();
    if (self && onAdded)
        onAdded(*name);
    if (self)
        self->finish(kAddedText);
}

QCoro::Task<> showBrandPopUp(QWidget* context, QStringList takenBrandNames, std::shared_ptr<PopUpInputs> inputs,
                             std::function<void(const QString& brandName)> onAdded) {
    if (!inputs)
        inputs = std::make_shared<PopUpInputs>();
    DialogBuilder builder = [=](DialogPage*) -> QWidget* {
        auto* content = new BrandPopUp(takenBrandNames, inputs, onAdded);
        return frame(content, QStringLiteral("Ajouter la marque"), KitIcon::Inventory, 600, true);
    };
    co_await showAppDialog(builder, context, false);
}

// ---- Add category ----

CategoryAddPopUp::CategoryAddPopUp(QStringList taken, std::shared_ptr<PopUpInputs> inputs,
                                   std::function<void(const QString&, const VariationFlags&)> onAdded, QWidget* parent)
    : PopUpContent(QString::fromUtf8("Nom de catégorie"), QString::fromUtf8("Entrez le nom de la catégorie"),
                   QStringLiteral("Description"), parent)
    , m_taken(std::move(taken))
    , m_inputs(std::move(inputs))
    , m_onAdded(std::move(onAdded)) {
    setObjectName(QStringLiteral("categoryAddPopUp"));
    bindInput(m_inputs, &PopUpInputs::categoryName);

    auto* heading = new QLabel(QString::fromUtf8("Sélectionner des variations:"), this);
    heading->setStyleSheet(QStringLiteral("font-weight:700;color:#0F172A;"));
    column()->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    const QString boxStyle = QStringLiteral(
        "QCheckBox::indicator{width:18px;height:18px;border:2px solid #94A3B8;border-radius:4px;background:white;}"
        "QCheckBox::indicator:checked{background:#16A34A;border-color:#16A34A;}");
    // Makes one box bound to one flag of the shared inputs. The box takes the stored state before
    // it is connected, so a choice from an earlier opening reappears; afterwards each toggle
    // writes straight into the inputs.
    auto makeBox = [&](const QString& text, bool VariationFlags::*flag, int row, int col) {
        auto* box = new QCheckBox(text, this);
        box->setStyleSheet(boxStyle);
        box->setChecked(m_inputs->variations.*flag);
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { m_inputs->variations.*flag = on; });
        grid->addWidget(box, row, col);
        return box;
    };
    m_size = makeBox(QStringLiteral("Taille"), &VariationFlags::size, 0, 0);
    m_color = makeBox(QStringLiteral("Couleur"), &VariationFlags::color, 0, 1);
    m_weight = makeBox(QStringLiteral("Poids"), &VariationFlags::weight, 1, 0);
    m_capacity = makeBox(QString::fromUtf8("Capacité"), &VariationFlags::capacity, 1, 1);
    m_type = makeBox(QStringLiteral("Type"), &VariationFlags::type, 2, 0);
    m_warranty = makeBox(QStringLiteral("Garantie"), &VariationFlags::warranty, 2, 1);
    column()->addLayout(grid);
    column()->addWidget(divider(this));

    connect(cancelButton(), &QPushButton::clicked, this, [this] {
        resetInputs();
        closeDialog();
    });
}

// Needed besides clearing the field because the ticks live in the shared inputs too and would
// otherwise come back at the next opening. Unticking a box writes false through its toggled
// signal, and the last line resets the whole set.
void CategoryAddPopUp::resetInputs() {
    input()->clear();
    for (QCheckBox* box : {m_size, m_color, m_weight, m_capacity, m_type, m_warranty})
        box->setChecked(false);
    m_inputs->variations = {};
}

bool CategoryAddPopUp::validate() {
    return checkName(m_taken, QString::fromUtf8("Le nom de catégorie est requis."),
                     QString::fromUtf8("La catégorie existe déjà"));
}

QCoro::Task<> CategoryAddPopUp::submit() {
    QPointer<CategoryAddPopUp> self(this);
    auto onAdded = m_onAdded;
    // Taken once at the press, so the flags written and the flags handed to onAdded are the same
    // even if a box is toggled during the write.
    const VariationFlags flags = m_inputs->variations;
    const QString busyText = QString::fromUtf8("Ajout de la catégorie");
    const Write write = [flags, key = createKey()](QString text) {
        CategoryModel category;
        category.categoryName = text;
        flags.applyTo(category);
        return succeeded(CatalogueWrites::postCategory(category, key));
    };
    const std::optional<QString> name = co_await runWrite(Checks::InternetThenField, busyText, write);
    if (!name)
        co_return;
    // The caller hears of the new category before the list is invalidated, the reverse of the unit
    // and brand order.
    if (self && onAdded)
        onAdded(*name, flags);
    categoryProvider().invalidate();
    if (!self)
        co_return;
    // Has to come before finish(), which clears the text but knows nothing of the boxes.
    resetInputs();
    finish(kAddedText);
}

QCoro::Task<> addCategoryShowPopUp(QWidget* context, QStringList takenCategoryNames,
                                   std::shared_ptr<PopUpInputs> inputs,
                                   std::function<void(const QString& name, const VariationFlags& flags)> onAdded) {
    if (!inputs)
        inputs = std::make_shared<PopUpInputs>();
    DialogBuilder builder = [=](DialogPage*) -> QWidget* {
        auto* content = new CategoryAddPopUp(takenCategoryNames, inputs, onAdded);
        return frame(content, QString::fromUtf8("Ajouter la catégorie des articles"), KitIcon::Inventory, 600, true);
    };
    co_await showAppDialog(builder, context, false);
}

// ---- Category list ----

CategoryRow::CategoryRow(const CategoryModel& category, QWidget* parent)
    : QWidget(parent)
    , m_category(category) {
    setObjectName(QStringLiteral("categoryRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    const QColor grey = QColor::fromRgba(0xFF64748B);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("categoryDelete"));
    m_delete->setIcon(kitIcon(KitIcon::Delete, grey, 20));
    m_delete->setAutoRaise(true);
    // Lets the row see the button's double click, for which QToolButton has no signal.
    m_delete->installEventFilter(this);
    connect(m_delete, &QToolButton::clicked, this, &CategoryRow::deleteTapped);
    row->addWidget(m_delete);
    m_name = new QLabel(m_category.categoryName, this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("color:#0F172A;"));
    row->addWidget(m_name, 1);
    m_edit = new QToolButton(this);
    m_edit->setObjectName(QStringLiteral("categoryEdit"));
    m_edit->setIcon(kitIcon(KitIcon::Edit, grey, 20));
    m_edit->setAutoRaise(true);
    connect(m_edit, &QToolButton::clicked, this, &CategoryRow::selectRequested);
    row->addWidget(m_edit);
}

void CategoryRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still lie inside the row, so pressing and then dragging away selects
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit selectRequested();
    QWidget::mouseReleaseEvent(event);
}

bool CategoryRow::eventFilter(QObject* watched, QEvent* event) {
    // The second press of a double tap deletes; it must not count as one more single tap.
    if (watched == m_delete && event->type() == QEvent::MouseButtonDblClick) {
        // Returning true below keeps the event from the button, which therefore never counts as
        // pressed and emits no second clicked. A double tap gives one deleteTapped, from its first
        // press, and then one deleteDoubleTapped.
        emit deleteDoubleTapped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

CategoryListPopUp::CategoryListPopUp(QList<CategoryModel> categories, QList<ProductModel> products,
                                     std::shared_ptr<PopUpInputs> inputs, std::function<void()> onRenamed,
                                     std::function<void()> onDeleted, QWidget* parent)
    : PopUpContent(QString::fromUtf8("Nom de catégorie"), QString::fromUtf8("Entrez le nom de la catégorie"),
                   QStringLiteral("Description"), parent)
    , m_categories(std::move(categories))
    , m_products(std::move(products))
    , m_inputs(std::move(inputs))
    , m_onRenamed(std::move(onRenamed))
    , m_onDeleted(std::move(onDeleted)) {
    setObjectName(QStringLiteral("categoryListPopUp"));
    bindInput(m_inputs, &PopUpInputs::categoryName);
    m_clear =
        input()->addAction(kitIcon(KitIcon::Close, QColor::fromRgba(0xFF64748B), 18), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("categoryClear"));
    // Drops the selection together with the text: typing a new name after this and submitting asks
    // for a category to be selected. Erasing the text by hand keeps the selection, which is how a
    // rename is typed.
    connect(m_clear, &QAction::triggered, this, [this] {
        input()->clear();
        forgetSelection();
    });

    // Has no parent at first; the scroll area takes ownership in setWidget().
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const CategoryModel& category : m_categories) {
        // The default category stays as it is: no row, so no rename or delete.
        if (category.categoryName == QLatin1String("General"))
            continue;
        auto* row = new CategoryRow(category, list);
        // The lambdas hold their own copy of the category, so they do not depend on the list being
        // walked here.
        connect(row, &CategoryRow::selectRequested, this, [this, category] { select(category); });
        connect(row, &CategoryRow::deleteTapped, this,
                [] { AppOverlay::showInfo(QStringLiteral("Taper 2 fois pour supprimer")); });
        connect(row, &CategoryRow::deleteDoubleTapped, this, [this, category] { deleteCategory(category); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height so that a few rows stay together at the top.
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setMaximumHeight(320);
    column()->addWidget(scroll);
    column()->addWidget(divider(this));

    connect(cancelButton(), &QPushButton::clicked, this, [this] {
        input()->clear();
        forgetSelection();
        closeDialog();
    });
}

QString CategoryListPopUp::titleText() const {
    return QString::fromUtf8("Catégorie des articles ") + m_inputs->selectedCategoryName;
}

// Climbs the parents to the dialog around this content and changes nothing if there is none. This
// is why the first title is passed to frame() instead: the content has no parent at that moment.
void CategoryListPopUp::refreshTitle() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<AppDialog*>(w)) {
            dialog->titleLabel()->setText(titleText());
            return;
        }
    }
}

void CategoryListPopUp::select(const CategoryModel& category) {
    input()->setText(category.categoryName);
    m_inputs->selectedCategoryName = category.categoryName;
    m_inputs->selectedCategoryKey = category.keyId;
    // setText() does not emit textEdited, so an old message has to be cleared by hand.
    setError({});
    refreshTitle();
}

void CategoryListPopUp::forgetSelection() {
    m_inputs->selectedCategoryName.clear();
    m_inputs->selectedCategoryKey.reset();
    refreshTitle();
}

bool CategoryListPopUp::validate() {
    const QString text = input()->text();
    QStringList names;
    // Includes the default category, which has no row, and the selected one. Selecting "Phones"
    // and submitting it unchanged is therefore answered as an existing name.
    for (const CategoryModel& c : m_categories)
        names << c.categoryName;
    const bool taken = containsName(names, text);
    if (isMissingName(text))
        setError(QString::fromUtf8("Le nom de la catégorie est requis."));
    else if (taken)
        setError(QString::fromUtf8("La catégorie existe déjà"));
    else if (!m_inputs->selectedCategoryKey)
        setError(QString::fromUtf8("Sélectionnez la catégorie à modifier"));
    else
        setError({});
    return errorText().isEmpty();
}

QCoro::Task<> CategoryListPopUp::submit() {
    QPointer<CategoryListPopUp> self(this);
    auto onRenamed = m_onRenamed;
    const std::shared_ptr<PopUpInputs> inputs = m_inputs;
    // Copied, like the shared inputs, so that the write does not read the pop-up's members.
    const QList<ProductModel> products = m_products;
    const QString busyText = QString::fromUtf8("Modification de la catégorie");
    const Write write = [inputs, products](QString text) {
        // The selection is read once the check has passed, so it is known here.
        const QString oldName = inputs->selectedCategoryName.toLower();
        QStringList productKeys;
        for (const ProductModel& p : products) {
            // Products refer to their category by name, not by key, so they are matched without
            // regard to case: with "Phones" selected, a product under "PHONES" is re-labelled too.
            // A product without a key cannot be addressed and is passed over.
            if (p.productCategory.toLower() == oldName && p.keyId)
                productKeys.append(*p.keyId);
        }
        return renameCategory(inputs->selectedCategoryKey.value_or(QString()), text, productKeys);
    };
    const std::optional<QString> name = co_await runWrite(Checks::InternetThenField, busyText, write);
    if (!name)
        co_return;
    if (self && onRenamed)
        onRenamed();
    categoryProvider().invalidate();
    // The products carry the category name, so their list is out of date as well.
    productProvider().invalidate();
    if (!self)
        co_return;
    // Done only after success; a failed rename keeps its selection for another try.
    forgetSelection();
    finish(QString::fromUtf8("Modifié avec succès"));
}

QCoro::Task<> CategoryListPopUp::deleteCategory(CategoryModel category) {
    QPointer<CategoryListPopUp> self(this);
    auto onDeleted = m_onDeleted;
    const std::shared_ptr<PopUpInputs> inputs = m_inputs;
    const QString key = category.keyId.value_or(QString());
    const QString busyText = QString::fromUtf8("Un instant...");
    const Write write = [key](QString) { return succeeded(CatalogueWrites::deleteCategory(key)); };
    // The field plays no part in a delete, so no name check is asked for, and the returned text
    // serves only as the sign of success.
    const std::optional<QString> done = co_await runWrite(Checks::InternetOnly, busyText, write);
    if (!done)
        co_return;
    // A selection of the deleted entry must not outlive it: a later rename
    // would write a stray entry under its key.
    if (inputs->selectedCategoryKey == category.keyId) {
        inputs->selectedCategoryName.clear();
        inputs->selectedCategoryKey.reset();
        // Clears the shared text directly, since the pop-up and its field may no longer exist.
        inputs->categoryName.clear();
    }
    if (self && onDeleted)
        onDeleted();
    categoryProvider().invalidate();
    productProvider().invalidate();
    // Closes without finish(), as a delete uses no create key; the message below appears even if
    // the pop-up has already gone.
    if (self)
        self->closeDialog();
    AppOverlay::showSuccess(QString::fromUtf8("Supprimé avec succès"));
}

QCoro::Task<> listCategoryPopUp(QWidget* context, QList<CategoryModel> categories, QList<ProductModel> products,
                                std::shared_ptr<PopUpInputs> inputs, std::function<void()> onRenamed,
                                std::function<void()> onDeleted) {
    if (!inputs)
        inputs = std::make_shared<PopUpInputs>();
    DialogBuilder builder = [=](DialogPage*) -> QWidget* {
        auto* content = new CategoryListPopUp(categories, products, inputs, onRenamed, onDeleted);
        // A selection still held in the shared inputs shows in the title from the start. The frame
        // gets no close icon, which leaves "Annuler" to clear the text and the selection.
        return frame(content, content->titleText(), KitIcon::Table, 600, false);
    };
    co_await showAppDialog(builder, context, false);
}

} // namespace tindrel::product
