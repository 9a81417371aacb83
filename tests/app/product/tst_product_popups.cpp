/*
 * Opens the unit, brand, category and category-list pop-ups in a real window, works them with
 * keys, clicks and direct submit() calls, then checks both the screen and what reached the cloud
 * fixture. A test starts the pop-up's coroutine, fetches its widget with PopUpContent::top(), acts
 * on it, and awaits the task, which finishes once the pop-up has closed. What was typed or chosen
 * lives in a shared PopUpInputs, so its state can be checked after closing. Harness and window are
 * shared by the whole run; init() supplies a new account and an empty request log each time, which
 * the exact counts of entries and writes depend on.
 */
#include "app_harness.h"
#include "core/session.h"
#include "repository/catalogue_writes.h"
#include "repository/product_repo.h"
#include "screens/product/product_popups.h"
#include "screens/product/product_rules.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tindrel;
using namespace tindrel::product;
using shell::AppOverlay;

namespace {

// Passed through comparable() as the names already taken. Names are matched whole: "pièces (pc)"
// collides with an entry here, while plain "Kg" does not collide with "Kilogrammes (Kg)", as
// unitKgIsPosted() shows.
const QStringList kBuiltInUnits = {QString::fromUtf8("Pièces (PC)"),        QString::fromUtf8("Sacs (Sac)"),
                                   QString::fromUtf8("Boîte (Box)"),        QString::fromUtf8("Packs (Pac)"),
                                   QString::fromUtf8("Paires (PRS)"),       QString::fromUtf8("Litre (Ltr)"),
                                   QString::fromUtf8("Canettes (Can)"),     QString::fromUtf8("Rouleaux (Rol)"),
                                   QString::fromUtf8("Quintal (Qtl)"),      QString::fromUtf8("Cartons (CTN)"),
                                   QString::fromUtf8("Douzaines (Dzn)"),    QString::fromUtf8("Millilitre (ML)"),
                                   QString::fromUtf8("Bouteilles (BLT)"),   QString::fromUtf8("Paquets (BDL)"),
                                   QString::fromUtf8("Grammes (GM)"),       QString::fromUtf8("Kilogrammes (Kg)"),
                                   QString::fromUtf8("Nombres (Nos)"),      QString::fromUtf8("Comprimés (TBS)"),
                                   QString::fromUtf8("Pieds carrés (SQF)"), QString::fromUtf8("Mètres carrés (m m)")};

// The pop-ups expect taken names already in comparableName() form, so display names must pass
// through here first. Order and duplicates are kept, and an empty list stays empty.
QStringList comparable(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        out << comparableName(n);
    return out;
}

} // namespace

// The unit, brand and category pop-ups of the product add form, driven against
// the cloud as the form opens them.
class TestProductPopUps : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests, and a failed check here keeps all of them from
    // running.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        showWithOverlay(m_window, {1200, 900});
    }

    // Runs before every test function and again before every data row, so rows do not see one
    // another's entries. node() reads below the new account's uid, which is why a test can expect
    // exactly one stored unit after one add.
    void init() {
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Repeated here although cleanup() does it too: a failed wait in cleanup() returns before
        // its own clearFaults(), and a leftover fault would then hit the next test.
        QVERIFY(m_app.cloud().clearFaults());
        // Comes after the sign-in, so that writes() reports only requests made from here on.
        QVERIFY(m_app.cloud().clearLog());
        // Several tests compare the toast text, and one left over from the previous run could
        // satisfy them wrongly.
        AppOverlay::dismiss();
    }

    void cleanup() {
        // Whatever a test left open goes before the next one.
        for (shell::DialogPage* page : shell::DialogPage::openPages(&m_window))
            page->close();
        // qWaitFor() keeps the event loop running, so pages that go away some time after close()
        // returns are still waited for. Without it the next test's PopUpContent::top() could find
        // an old pop-up.
        QVERIFY(QTest::qWaitFor([&] { return shell::DialogPage::openPages(&m_window).isEmpty(); }, 5000));
        m_app.cloud().clearFaults();
    }

    // Escape closes each pop-up from its text field, adding nothing.
    void escapeClosesThePopUp_data() {
        // The values are the names open() chooses by.
        QTest::addColumn<QString>("popUp");
        QTest::newRow("unit") << "unit";
        QTest::newRow("brand") << "brand";
        QTest::newRow("category") << "category";
    }

    // The keys go to the text field itself, not to the window, so the test also shows that the
    // field lets Escape through. No callback and no logged write together mean that the typed
    // "Sachet" was dropped.
    void escapeClosesThePopUp() {
        QFETCH(QString, popUp);
        auto inputs = std::make_shared<PopUpInputs>();
        int calls = 0;
        // QCoro tasks start at once and run to their first suspension, so the pop-up is already up
        // when open() returns and top() can be called without waiting.
        QCoro::Task<> task = open(popUp, {}, inputs, calls);
        auto* content = PopUpContent::top(&m_window);
        QVERIFY(content);
        content->input()->setFocus();
        QTest::keyClicks(content->input(), "Sachet");
        QTest::keyClick(content->input(), Qt::Key_Escape);
        // A task is move-only and is awaited once, hence the std::move.
        awaitTask(std::move(task));
        QVERIFY(QTest::qWaitFor([&] { return PopUpContent::top(&m_window) == nullptr; }, 3000));
        QCOMPARE(calls, 0);
        QVERIFY(writes().isEmpty());
    }

    void refusedNames_data() {
        QTest::addColumn<QString>("popUp");
        // Names in comparable form, lower case and without blanks, because they go to the pop-up
        // as they are.
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        const QString unitRequired = QString::fromUtf8("Le nom de l'unité est requis.");
        // Differs from the built-in "Pièces (PC)" only in case, accents included.
        QTest::newRow("unit taken by a built-in")
            << "unit" << comparable(kBuiltInUnits) << QString::fromUtf8("pièces (pc)")
            << QString::fromUtf8("L'unité existe déjà.");
        QTest::newRow("unit blanks") << "unit" << QStringList() << "   " << unitRequired;
        // The word "null" between blanks counts as no name at all, so it gets the "required"
        // message and not a duplicate one.
        QTest::newRow("unit null") << "unit" << QStringList() << " null " << unitRequired;
        QTest::newRow("unit empty") << "unit" << QStringList() << "" << unitRequired;
        QTest::newRow("brand taken") << "brand" << QStringList{"sony"} << " Sony"
                                     << QString::fromUtf8("La marque existe déjà.");
        QTest::newRow("brand blanks") << "brand" << QStringList() << "\t  "
                                      << QString::fromUtf8("Le nom de marque est requis.");
        // Messages are compared exactly: the category duplicate text has no full stop, unlike
        // those for units and brands.
        QTest::newRow("category general")
            << "category" << QStringList{"general"} << "general" << QString::fromUtf8("La catégorie existe déjà");
        // Blanks inside the name are ignored as well as those around it: " Boissons Fraiches" is
        // matched as "boissonsfraiches".
        QTest::newRow("category case and blanks")
            << "category" << QStringList{"boissonsfraiches"} << " Boissons Fraiches"
            << QString::fromUtf8("La catégorie existe déjà");
        QTest::newRow("category blanks") << "category" << QStringList() << "  "
                                         << QString::fromUtf8("Le nom de catégorie est requis.");
    }

    void refusedNames() {
        QFETCH(QString, popUp);
        QFETCH(QStringList, taken);
        QFETCH(QString, text);
        QFETCH(QString, message);

        auto inputs = std::make_shared<PopUpInputs>();
        int calls = 0;
        QCoro::Task<> task = open(popUp, taken, inputs, calls);
        auto* content = PopUpContent::top(&m_window);
        QVERIFY(content);
        content->input()->setText(text);
        // Awaiting submit() directly, instead of clicking the button, guarantees that the check
        // has finished before the error text is read.
        awaitTask(content->submit());

        QCOMPARE(content->errorText(), message);
        QCOMPARE(PopUpContent::top(&m_window), content); // still open, input kept
        // The field must keep the raw text, blanks and case included; folding is for the
        // comparison only.
        QCOMPARE(content->input()->text(), text);
        QVERIFY(content->submitButton()->isEnabled());
        QCOMPARE(calls, 0);
        QCOMPARE(writes(), QStringList());
        // The task ends only when the pop-up closes, and a refusal leaves it open, so it has to be
        // cancelled before the await below.
        content->cancelButton()->click();
        awaitTask(std::move(task));
    }

    // Covers a short unit name that appears inside a built-in one, "Kilogrammes (Kg)", yet is
    // still accepted. Success must show in four places: the callback, the emptied shared input,
    // the toast and the stored entry.
    void unitKgIsPosted() {
        auto inputs = std::make_shared<PopUpInputs>();
        QString added;
        // The callback writes to a local by reference, so the local has to outlive the task; it is
        // declared first and the task is awaited in this function.
        QCoro::Task<> task =
            showUnitPopUp(&m_window, comparable(kBuiltInUnits), inputs, [&](const QString& name) { added = name; });
        auto* unit = qobject_cast<UnitPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(unit);
        unit->input()->setText("Kg");
        unit->submitButton()->click();
        awaitTask(std::move(task)); // ends when the pop-up closes

        QCOMPARE(added, QString("Kg"));
        QCOMPARE(inputs->unitName, QString());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Ajouté avec succès"));
        const QList<QJsonObject> stored = node("Units");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().value("unitName").toString(), QString("Kg"));
        QVERIFY(stored.first().value("time").toDouble() > 0);
    }

    // The unit is stored but no answer comes: "Erreur", and the next press
    // finds it instead of adding a second one.
    void anUnansweredAddThenASecondPressAddsOne() {
        auto inputs = std::make_shared<PopUpInputs>();
        int calls = 0;
        QCoro::Task<> task = open("unit", comparable(kBuiltInUnits), inputs, calls);
        auto* content = PopUpContent::top(&m_window);
        QVERIFY(content);
        // Must be in place before submit(), since it acts on the PUT that the submit sends.
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "Units", 1, 0) > 0);
        content->input()->setText("Carton");
        awaitTask(content->submit());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Erreur"));
        QCOMPARE(calls, 0);
        // Lifted before the second submit so that its requests are answered. The count below shows
        // that the first PUT did reach the database although the pop-up reported an error and ran
        // no callback.
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(node("Units").size(), 1);

        // The same pop-up is still open with "Carton" in its field. This time the add counts as
        // done: the callback runs once, the pop-up closes, and the node still holds a single unit.
        awaitTask(content->submit());
        awaitTask(std::move(task));
        QCOMPARE(calls, 1);
        QCOMPARE(node("Units").size(), 1);
    }

    // Two ways of leaving are set against each other. A tap outside keeps the text in the shared
    // inputs, and the next pop-up starts with it; "Annuler" clears it. The callbacks are empty
    // because nothing is added.
    void unitBarrierTapKeepsTheText() {
        auto inputs = std::make_shared<PopUpInputs>();
        QCoro::Task<> task = showUnitPopUp(&m_window, {}, inputs, {});
        auto* unit = PopUpContent::top(&m_window);
        QVERIFY(unit);
        QTest::keyClicks(unit->input(), "Sachet");
        // The page covers the area around the dialog too, so a point 3 pixels from its corner
        // lands on the barrier and not on the content.
        QTest::mouseClick(shell::DialogPage::of(unit), Qt::LeftButton, {}, QPoint(3, 3));
        awaitTask(std::move(task));
        QCOMPARE(inputs->unitName, QString("Sachet"));

        QCoro::Task<> again = showUnitPopUp(&m_window, {}, inputs, {});
        unit = PopUpContent::top(&m_window);
        QVERIFY(unit);
        QCOMPARE(unit->input()->text(), QString("Sachet"));
        unit->cancelButton()->click(); // "Annuler" empties it
        awaitTask(std::move(again));
        QCOMPARE(inputs->unitName, QString());
    }

    void brandIsPosted() {
        auto inputs = std::make_shared<PopUpInputs>();
        // Filled before opening and never typed, so the test covers both the prefilled field and
        // submitting it untouched.
        inputs->brandName = "Samsung";
        QString added;
        QCoro::Task<> task = showBrandPopUp(&m_window, {"sony"}, inputs, [&](const QString& name) { added = name; });
        auto* brand = qobject_cast<BrandPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(brand);
        QCOMPARE(brand->input()->text(), QString("Samsung"));
        brand->submitButton()->click();
        awaitTask(std::move(task));

        QCOMPARE(added, QString("Samsung"));
        QCOMPARE(inputs->brandName, QString());
        const QList<QJsonObject> stored = node("Brands");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().value("brandName").toString(), QString("Samsung"));
    }

    // Follows the variation flags along their whole path: the click on a box, the shared inputs,
    // the callback's argument and the stored fields.
    void categoryWithSizeAndWarranty() {
        auto inputs = std::make_shared<PopUpInputs>();
        QString added;
        VariationFlags flags;
        QCoro::Task<> task =
            addCategoryShowPopUp(&m_window, {"general"}, inputs, [&](const QString& name, const VariationFlags& f) {
                added = name;
                // Copied here because the pop-up resets the shared flags after a successful add,
                // and they are compared only once the task is over.
                flags = f;
            });
        auto* category = qobject_cast<CategoryAddPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(category);
        category->input()->setText(QString::fromUtf8("Téléphones"));
        category->sizeBox()->click();
        category->warrantyBox()->click();
        // The boxes write to the shared inputs as soon as they are clicked, before any submit.
        QVERIFY(inputs->variations.size && inputs->variations.warranty);
        category->submitButton()->click();
        awaitTask(std::move(task));

        QCOMPARE(added, QString::fromUtf8("Téléphones"));
        VariationFlags expected;
        expected.size = true;
        expected.warranty = true;
        QVERIFY(flags == expected);
        QVERIFY(inputs->variations == VariationFlags());
        QCOMPARE(inputs->categoryName, QString());

        const QList<QJsonObject> stored = node("Categories");
        QCOMPARE(stored.size(), 1);
        const QJsonObject c = stored.first();
        QCOMPARE(c.value("categoryName").toString(), QString::fromUtf8("Téléphones"));
        QCOMPARE(c.value("variationSize").toBool(), true);
        QCOMPARE(c.value("variationWarranty").toBool(), true);
        // toBool(true) turns a missing key into true, so these fields must really be stored as
        // false and not merely left out.
        for (const char* key : {"variationColor", "variationCapacity", "variationType", "variationWeight"})
            QCOMPARE(c.value(key).toBool(true), false);
    }

    // Unlike a tap on the barrier, the close icon discards what was entered, the name and the
    // ticked boxes alike.
    void closeIconEmptiesTheCategoryInputs() {
        auto inputs = std::make_shared<PopUpInputs>();
        QCoro::Task<> task = addCategoryShowPopUp(&m_window, {}, inputs, {});
        auto* category = qobject_cast<CategoryAddPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(category);
        category->input()->setText("Outils");
        category->typeBox()->click();
        QVERIFY(inputs->variations.type);
        // Found by object name, so renaming "dialogClose" in the dialog breaks this lookup.
        auto* close = shell::DialogPage::of(category)->findChild<QToolButton*>("dialogClose");
        QVERIFY(close);
        close->click();
        awaitTask(std::move(task));
        QCOMPARE(inputs->categoryName, QString());
        QVERIFY(inputs->variations == VariationFlags());
        QCOMPARE(writes(), QStringList());
    }

    // Here the taken names come from the database and not from a fixed list. The new account has
    // no category, so the first call stores "General"; "GENERAL " must then be refused, leaving
    // one entry.
    void generalRefusedOnceStored() {
        QVERIFY(awaitTask(CatalogueWrites::postGeneralCategoryIfNone()));
        QStringList taken;
        for (const CategoryModel& c : awaitTask(productRepo().getAllCategory()))
            taken << comparableName(c.categoryName);
        QCOMPARE(taken, QStringList{"general"});

        auto inputs = std::make_shared<PopUpInputs>();
        QCoro::Task<> task = addCategoryShowPopUp(&m_window, taken, inputs, {});
        auto* category = PopUpContent::top(&m_window);
        QVERIFY(category);
        category->input()->setText("GENERAL ");
        awaitTask(category->submit());
        QCOMPARE(category->errorText(), QString::fromUtf8("La catégorie existe déjà"));
        category->cancelButton()->click();
        awaitTask(std::move(task));
        QCOMPARE(node("Categories").size(), 1);
    }

    void submitRunsOneWriteAtATime() {
        // Set before the click so that the write stays pending long enough for the busy state to
        // be seen and for a second submit to arrive meanwhile.
        m_app.cloud().delayRequests("database", "Brands", 800);
        auto inputs = std::make_shared<PopUpInputs>();
        int calls = 0;
        QCoro::Task<> task = showBrandPopUp(&m_window, {}, inputs, [&](const QString&) { ++calls; });
        auto* brand = PopUpContent::top(&m_window);
        QVERIFY(brand);
        brand->input()->setText("Nokia");
        brand->submitButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return AppOverlay::instance(&m_window)->busy(); }, 5000));
        QVERIFY(!brand->submitButton()->isEnabled());
        brand->submitButton()->click(); // disabled: nothing happens
        // Calling submit() goes round the disabled button, so this tests the guard inside submit()
        // itself. Without such a guard a second "Nokia" or a second callback could appear.
        awaitTask(brand->submit());
        awaitTask(std::move(task));
        QCOMPARE(calls, 1);
        QCOMPARE(node("Brands").size(), 1);
    }

    void categoryListHasNoGeneralRow() {
        // The list handed over does contain General; the pop-up leaves it out of its rows. So row
        // 0 is Boissons and row 1 is Snacks, which the rename and delete tests rely on.
        const auto [categories, products] = seedCatalogue();
        auto inputs = std::make_shared<PopUpInputs>();
        QCoro::Task<> task = listCategoryPopUp(&m_window, categories, products, inputs, {}, {});
        auto* list = qobject_cast<CategoryListPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(list);
        QStringList names;
        for (CategoryRow* row : list->rows())
            names << row->nameLabel()->text();
        QCOMPARE(names, (QStringList{"Boissons", "Snacks"}));
        list->cancelButton()->click();
        awaitTask(std::move(task));
    }

    void renameRefusals_data() {
        QTest::addColumn<bool>("selectBoissons");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString taken = QString::fromUtf8("La catégorie existe déjà");
        // Boissons is the selected row, so even its own name in another case counts as taken.
        QTest::newRow("itself") << true << "boissons" << taken;
        QTest::newRow("another, blanks and case") << true << " SNACKS" << taken;
        // General has no row in the list but its name stays reserved.
        QTest::newRow("general") << true << "General" << taken;
        QTest::newRow("blanks") << true << "   " << QString::fromUtf8("Le nom de la catégorie est requis.");
        // "Jus" is free, so the missing selection is the only reason left to refuse it.
        QTest::newRow("no selection") << false << "Jus" << QString::fromUtf8("Sélectionnez la catégorie à modifier");
    }

    void renameRefusals() {
        QFETCH(bool, selectBoissons);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const auto [categories, products] = seedCatalogue();
        // Seeding posts to the same cloud, so the log is emptied afterwards and writes() can be
        // compared with what the pop-up alone sends.
        QVERIFY(m_app.cloud().clearLog());
        auto inputs = std::make_shared<PopUpInputs>();
        QCoro::Task<> task = listCategoryPopUp(&m_window, categories, products, inputs, {}, {});
        auto* list = qobject_cast<CategoryListPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(list);
        if (selectBoissons)
            list->rows().first()->editButton()->click();
        list->input()->setText(text);
        awaitTask(list->submit());
        QCOMPARE(list->errorText(), message);
        QCOMPARE(writes(), QStringList());
        list->cancelButton()->click();
        awaitTask(std::move(task));
        // Cancelling must also drop the selected row, or the key would stay in the shared inputs.
        QVERIFY(!inputs->selectedCategoryKey);
    }

    // Renames Boissons to Jus and expects four PATCH requests: the category first, then Coca,
    // Fanta and Sprite. The last two are stored as "boissons" and "BOISSONS", so products are
    // matched without regard to case; Chips belongs to Snacks and is not touched.
    void renameRelabelsProductsOneAfterTheOther() {
        const auto [categories, products] = seedCatalogue();
        QVERIFY(m_app.cloud().clearLog());
        auto inputs = std::make_shared<PopUpInputs>();
        int renamed = 0;
        QCoro::Task<> task = listCategoryPopUp(&m_window, categories, products, inputs, [&] { ++renamed; }, {});
        auto* list = qobject_cast<CategoryListPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(list);
        CategoryRow* boissons = list->rows().first();
        // Aimed at the name label so that the click selects through the row and misses its edit
        // and delete buttons.
        QTest::mouseClick(boissons, Qt::LeftButton, {}, boissons->nameLabel()->geometry().center());
        QCOMPARE(list->input()->text(), QString("Boissons"));
        QCOMPARE(inputs->selectedCategoryKey, boissons->category().keyId);
        QCOMPARE(shell::DialogPage::of(list)->findChild<QLabel*>("dialogTitle")->text(),
                 QString::fromUtf8("Catégorie des articles Boissons"));
        list->input()->setText("Jus");
        list->submitButton()->click();
        awaitTask(std::move(task));

        QCOMPARE(renamed, 1);
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Modifié avec succès"));
        QVERIFY(!inputs->selectedCategoryKey);
        const QStringList w = writes();
        // Checked first because a failed QCOMPARE returns, which keeps the w.at(i) calls below
        // within range.
        QCOMPARE(w.size(), 4);
        QCOMPARE(w.first(), "PATCH Categories/" + *boissons->category().keyId);
        for (int i = 1; i < 4; ++i)
            QVERIFY2(w.at(i).startsWith("PATCH Products/"), qPrintable(w.at(i)));

        const QMap<QString, QString> byName = productCategories();
        QCOMPARE(byName.value("Coca"), QString("Jus"));
        QCOMPARE(byName.value("Fanta"), QString("Jus"));
        QCOMPARE(byName.value("Sprite"), QString("Jus"));
        QCOMPARE(byName.value("Chips"), QString("Snacks"));
        QStringList names;
        for (const CategoryModel& c : awaitTask(productRepo().getAllCategory()))
            names << c.categoryName;
        // The renamed category keeps its place between the other two.
        QCOMPARE(names, (QStringList{"General", "Jus", "Snacks"}));
    }

    void doubleTapDeletesTheCategory() {
        const auto [categories, products] = seedCatalogue();
        auto inputs = std::make_shared<PopUpInputs>();
        int deleted = 0;
        QCoro::Task<> task = listCategoryPopUp(&m_window, categories, products, inputs, {}, [&] { ++deleted; });
        auto* list = qobject_cast<CategoryListPopUp*>(PopUpContent::top(&m_window));
        QVERIFY(list);
        CategoryRow* snacks = list->rows().at(1);
        // One click only shows the hint; the count of three below proves that nothing was deleted
        // yet.
        snacks->deleteButton()->click();
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Taper 2 fois pour supprimer"));
        QCOMPARE(node("Categories").size(), 3);
        QTest::mouseDClick(snacks->deleteButton(), Qt::LeftButton);
        awaitTask(std::move(task));

        QCOMPARE(deleted, 1);
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Supprimé avec succès"));
        QStringList names;
        for (const CategoryModel& c : awaitTask(productRepo().getAllCategory()))
            names << c.categoryName;
        QCOMPARE(names, (QStringList{"General", "Boissons"}));
        QCOMPARE(productCategories().value("Chips"), QString("Snacks")); // products keep the name
    }

    void failedWriteShowsErreur_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        // Counts the requests sent, the failing one included. In "rename, second product" these
        // are the category, the first product and the refused second one, so 3; the third product
        // is never sent. When the category itself is refused, no product follows, so 1.
        QTest::addColumn<int>("writesSent");
        QTest::newRow("unit") << "unit"
                              << "Units" << 1 << 1;
        QTest::newRow("brand") << "brand"
                               << "Brands" << 1 << 1;
        QTest::newRow("category") << "category"
                                  << "Categories" << 1 << 1;
        QTest::newRow("rename, category") << "rename"
                                          << "Categories" << 1 << 1;
        QTest::newRow("rename, second product") << "rename"
                                                << "Products" << 2 << 3;
        QTest::newRow("delete") << "delete"
                                << "Categories" << 1 << 1;
    }

    // One body serves the add, rename and delete rows. Whatever the action, a refused write must
    // give the error toast, end the busy state, run no callback and leave the pop-up open and
    // usable.
    void failedWriteShowsErreur() {
        QFETCH(QString, scenario);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(int, writesSent);

        auto [categories, products] = seedCatalogue();
        QVERIFY(m_app.cloud().clearLog());
        QJsonObject rule;
        rule["service"] = "database";
        rule["match"] = match;
        rule["nth"] = nth;
        rule["times"] = 1;
        rule["action"] = "status";
        rule["status"] = 503;
        // The fault has to name the method the scenario uses: PUT for the adds, PATCH for the
        // rename, DELETE for the deletion.
        if (scenario != "delete" && scenario != "rename")
            rule["method"] = "PUT"; // creates are a PUT under a key chosen first
        else
            rule["method"] = scenario == "delete" ? "DELETE" : "PATCH";
        QVERIFY(m_app.cloud().addFault(rule));

        auto inputs = std::make_shared<PopUpInputs>();
        int calls = 0;
        // Both list callbacks raise the same counter, so calls == 0 rules out a rename and a
        // delete report at once.
        QCoro::Task<> task = scenario == "rename" || scenario == "delete"
                                 ? listCategoryPopUp(
                                       &m_window, categories, products, inputs, [&] { ++calls; }, [&] { ++calls; })
                                 : open(scenario, {}, inputs, calls);
        auto* content = PopUpContent::top(&m_window);
        QVERIFY(content);
        // Null for the three add pop-ups, which is how the code below tells a rename from an add.
        auto* list = qobject_cast<CategoryListPopUp*>(content);
        if (scenario == "delete") {
            // Called directly instead of through a double tap, so that the outcome can be awaited
            // before the toast is read.
            awaitTask(list->deleteCategory(list->rows().first()->category()));
        } else {
            // A rename needs a selected row first; without one, submit() would stop at the
            // "Sélectionnez" message and send no write to fail.
            if (list)
                list->rows().first()->editButton()->click();
            content->input()->setText("Nouveau");
            awaitTask(content->submit());
        }

        AppOverlay* overlay = AppOverlay::instance(&m_window);
        QCOMPARE(overlay->toastKind(), shell::ToastKind::Error);
        QCOMPARE(overlay->toastText(), QString("Erreur"));
        QVERIFY(!overlay->busy());
        QCOMPARE(calls, 0);
        QCOMPARE(writes().size(), writesSent);
        QCOMPARE(PopUpContent::top(&m_window), content); // stays open with its input
        if (scenario != "delete")
            QCOMPARE(content->input()->text(), QString("Nouveau"));
        QVERIFY(content->submitButton()->isEnabled());
        content->cancelButton()->click();
        awaitTask(std::move(task));
    }

private:
    // Opens an add pop-up by name; anything but "unit" and "brand" gives the category one. It is a
    // plain function handing on the task, and its callbacks hold a reference to the caller's
    // counter, which must therefore outlive the task.
    QCoro::Task<> open(const QString& popUp, const QStringList& taken, std::shared_ptr<PopUpInputs> inputs,
                       int& calls) {
        if (popUp == "unit")
            return showUnitPopUp(&m_window, taken, inputs, [&calls](const QString&) { ++calls; });
        if (popUp == "brand")
            return showBrandPopUp(&m_window, taken, inputs, [&calls](const QString&) { ++calls; });
        return addCategoryShowPopUp(&m_window, taken, inputs,
                                    [&calls](const QString&, const VariationFlags&) { ++calls; });
    }

    // Addresses lie below the current owner's uid and carry that owner's token, so the result is
    // meaningful only after init() has signed in.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Reads the database directly, bypassing the app's repository. Keys are dropped, and a node
    // that does not exist gives an empty list.
    QList<QJsonObject> node(const QString& name) {
        QList<QJsonObject> out;
        const QJsonObject entries = m_app.cloud().get(url(name)).object();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            out << it.value().toObject();
        return out;
    }

    // Keyed by product name, so two products with the same name would collapse into one; the
    // seeded names are distinct.
    QMap<QString, QString> productCategories() {
        QMap<QString, QString> out;
        for (const QJsonObject& p : node("Products"))
            out.insert(p.value("productName").toString(), p.value("productCategory").toString());
        return out;
    }

    // The database writes the app sent, as "METHOD Node/key", in order.
    QStringList writes() {
        QStringList out;
        const QString prefix = "/" + m_owner.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject r = v.toObject();
            // Reads are skipped, including those made by node(), so checking the database does not
            // disturb the counts.
            if (r.value("service").toString() != "database" || r.value("method").toString() == "GET")
                continue;
            // The query is cut off before decoding; the other way round, an encoded "?" inside a
            // key would be taken for the start of the query.
            QString path = QUrl::fromPercentEncoding(r.value("path").toString().section('?', 0, 0).toUtf8());
            // For owner u1, "/u1/Categories/k1.json" ends up as "Categories/k1". A path outside
            // the owner's tree keeps its full form and so stands out in a failed comparison.
            if (path.startsWith(prefix))
                path = path.mid(prefix.size());
            // Cuts five characters without looking at them, so it relies on database paths ending
            // in ".json".
            path.chop(QString(".json").size());
            out << r.value("method").toString() + " " + path;
        }
        return out;
    }

    // General, Boissons and Snacks; three products under Boissons (one in
    // another case) and one under Snacks. Answers the lists as the form loads them.
    std::pair<QList<CategoryModel>, QList<ProductModel>> seedCatalogue() {
        // Posted in the order in which the tests expect to get the categories back.
        for (const char* name : {"General", "Boissons", "Snacks"}) {
            QJsonObject c{{"categoryName", name},       {"variationSize", false},
                          {"variationColor", false},    {"variationCapacity", false},
                          {"variationType", false},     {"variationWeight", false},
                          {"variationWarranty", false}, {"time", 1}};
            m_app.cloud().post(url("Categories"), QJsonDocument(c).toJson(QJsonDocument::Compact));
        }
        const QList<std::pair<const char*, const char*>> products = {
            {"Coca", "Boissons"}, {"Fanta", "boissons"}, {"Sprite", "BOISSONS"}, {"Chips", "Snacks"}};
        for (const auto& [name, category] : products) {
            QJsonObject p{{"productName", name},
                          {"productCategory", category},
                          {"productCode", name},
                          {"productStock", "1"},
                          {"time", 1}};
            m_app.cloud().post(url("Products"), QJsonDocument(p).toJson(QJsonDocument::Compact));
        }
        // Read back through the app's repository so that the models carry the keys the database
        // gave them, which rename and delete need.
        return {awaitTask(productRepo().getAllCategory()), awaitTask(productRepo().getAllProduct())};
    }

    AppHarness m_app;
    // Being a widget, it needs a QApplication before the test object is built; QTEST_MAIN creates
    // them in that order.
    QWidget m_window;
    // Replaced by init() before each test; url() and writes() build their paths from it.
    CloudFixture::Account m_owner;
};

// The test class is declared in a .cpp file, so its generated moc code has to be included after
// it.
QTEST_MAIN(TestProductPopUps)
#include "tst_product_popups.moc"
