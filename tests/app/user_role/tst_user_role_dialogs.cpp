/*
 * Drives the new sub-user dialog and the role details dialog as an owner would, and checks what
 * they show and what reaches the server. Each test and row starts with a fresh owner, so the roles
 * it counts are its own, while the main window and its overlay are shared. Tests about checks and
 * saving build a dialog directly, fill its fields and await its task; those about the frame and
 * layout open it through the role screen, to get the page around it. Faults set on the fixture
 * play the refused or lost answers and are cleared before the retry.
 */
#include "app_harness.h"
#include "core/session.h"
#include "repository/user_role_repo.h"
#include "screens/user_role/add_user_role.h"
#include "screens/user_role/role_form.h"
#include "screens/user_role/user_role_details.h"
#include "screens/user_role/user_role_screen.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tindrel;
using shell::AppOverlay;

// The new sub-user and role details dialogs driven as the owner would.
class TestUserRoleDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // Done once for the whole run: later tests fetch the overlay of this window to read the
        // toast and snack bar texts.
        showWithOverlay(m_window, {1200, 900});
    }

    // QTest calls this before each test function and each data row. Checks such as one stored role
    // after one creation rely on the new owner having none yet.
    void init() {
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    void noPermissionIsRefusedBeforeAnyCheck() {
        AddUserRole dialog(&m_window);
        // The task is called directly instead of by a click, so the test can await it and look at
        // the dialog once its work is over.
        awaitTask(dialog.create());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Vous devez donner la permission"));
        QVERIFY(dialog.emailField()->error().isEmpty()); // fields not checked
    }

    void fieldMessagesShowUnderTheFields() {
        AddUserRole dialog(&m_window);
        dialog.permissions()->box("Stock")->setChecked(true);
        // Each field is wrong in its own way: no at sign, three characters, a different
        // confirmation and an empty title. The four messages must show together, so checking may
        // not stop at the first bad field.
        dialog.emailField()->edit()->setText("sans-arobase");
        dialog.passwordField()->edit()->setText("abc");
        dialog.confirmationField()->edit()->setText("abd");
        awaitTask(dialog.create());
        QCOMPARE(dialog.emailField()->error(), QString("Veuillez entrer un email valide"));
        QCOMPARE(dialog.passwordField()->error(), QString("Veuillez entrer un mot de passe plus grand"));
        QCOMPARE(dialog.confirmationField()->error(), QString("Mot de passe and confirm password does not match"));
        QCOMPARE(dialog.titleField()->error(),
                 QString::fromUtf8("Le titre ou nom de l'utilisateur ne peut pas être vide"));
        // A refused form must leave the button usable, or the owner could not correct the fields
        // and press again.
        QVERIFY(dialog.createButton()->isEnabled());
    }

    // The account server wants six characters: the dialog says so before anything is sent.
    void shortPasswordIsRefusedInTheDialog_data() {
        // Three characters get another message in the test above. Four and five get past that
        // check and still fall short of the six needed, so they reach this message.
        QTest::addColumn<QString>("password");
        QTest::newRow("four") << "abcd";
        QTest::newRow("five") << "abcde";
    }

    void shortPasswordIsRefusedInTheDialog() {
        QFETCH(QString, password);
        AddUserRole dialog(&m_window);
        dialog.permissions()->box("Stock")->setChecked(true);
        dialog.emailField()->edit()->setText("court@example.com");
        dialog.passwordField()->edit()->setText(password);
        dialog.confirmationField()->edit()->setText(password);
        dialog.titleField()->edit()->setText("Caisse");
        awaitTask(dialog.create());
        QCOMPARE(dialog.passwordField()->error(),
                 QString::fromUtf8("Le mot de passe est trop faible (6 caractères minimum)."));
        QVERIFY(dialog.createButton()->isEnabled());
        // Signing in on the server itself shows that no account was made, which the message in the
        // dialog alone would not prove.
        QVERIFY(!m_app.cloud().signIn("court@example.com", password).valid());
    }

    // Both dialogs open as the kit's dialog: 720 wide, white frame, close button, Escape
    // closes them though a tap beside them does not; the password fields show their eye.
    void dialogsAreTheKitsDialog_data() {
        QTest::addColumn<bool>("details");
        QTest::newRow("Ajouter un rôle") << false;
        QTest::newRow("Détails du rôle") << true;
    }

    void dialogsAreTheKitsDialog() {
        QFETCH(bool, details);
        UserRoleScreen screen(&m_window);
        screen.resize(m_window.size());
        static_cast<QWidget&>(screen).show();
        UserRoleModel role;
        role.email = "vue@example.com";
        role.userTitle = "Vue";
        role.salePermission = true;
        if (details)
            screen.openRole(role);
        else
            screen.addRole();
        QVERIFY(QTest::qWaitFor([&] { return !shell::DialogPage::openPages(&m_window).isEmpty(); }, 2000));
        // The page may be deleted once it closes. The QPointer then turns null, which the wait at
        // the end counts as closed.
        QPointer<shell::DialogPage> page = shell::DialogPage::openPages(&m_window).last();
        auto* frame = qobject_cast<shell::AppDialog*>(page->content());
        QVERIFY(frame);
        QCOMPARE(frame->width(), 720);
        QCOMPARE(frame->titleLabel()->text(),
                 details ? QString::fromUtf8("Détails du rôle") : QString::fromUtf8("Ajouter un rôle"));
        QVERIFY(frame->closeButton());
        QVERIFY(!frame->closeButton()->icon().isNull());
        if (!details) {
            auto* form = page->findChild<AddUserRole*>();
            QVERIFY(form);
            for (shell::LabelledField* field : {form->passwordField(), form->confirmationField()}) {
                const QList<QAction*> actions = field->edit()->actions();
                QVERIFY(!actions.isEmpty());
                QVERIFY(!actions.first()->icon().isNull());
                // The first action of a password field is its eye: one trigger must switch the
                // field to plain text.
                actions.first()->trigger();
                QCOMPARE(field->edit()->echoMode(), QLineEdit::Normal);
            }
        }
        // A press near the page's corner falls beside the frame and must not close it. The pointer
        // is tested before isClosing(), as a closed page could already be gone.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(page && !page->isClosing());
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !page || page->isClosing(); }, 2000));
    }

    // The new sub-user and role details dialogs name each flag alike.
    void bothDialogsLabelAFlagAlike_data() {
        // The label is the box's text and the flag is the one right it must grant. The fifteen
        // rows cover the boxes except Tout; purchaseArticlePermission,
        // purchaseArticleListPermission and articlePermission have no row.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("flag");
        QTest::newRow("ledger") << "Registre"
                                << "ledgerPermission";
        QTest::newRow("profile") << "Modifier le profil"
                                 << "profileEditPermission";
        QTest::newRow("sale") << "Ventes"
                              << "salePermission";
        QTest::newRow("parties") << "Parties"
                                 << "partiesPermission";
        QTest::newRow("purchase") << "Achat"
                                  << "purchasePermission";
        QTest::newRow("product") << "Produits"
                                 << "productPermission";
        QTest::newRow("due list") << "Paiements dus"
                                  << "dueListPermission";
        QTest::newRow("stock") << "Stock"
                               << "stockPermission";
        QTest::newRow("reports") << "Rapports"
                                 << "reportsPermission";
        QTest::newRow("sales list") << "Liste des ventes"
                                    << "salesListPermission";
        QTest::newRow("purchase list") << QString::fromUtf8("Liste d'achat") << "purchaseListPermission";
        QTest::newRow("loss and profit") << QString::fromUtf8("Bénéfice et perte") << "lossProfitPermission";
        QTest::newRow("expense") << QString::fromUtf8("Dépense") << "addExpensePermission";
        QTest::newRow("income") << "Revenu"
                                << "incomePermission";
        QTest::newRow("daily transactions") << "Transaction quotidienne"
                                            << "dailyTransActionPermission";
    }
    void bothDialogsLabelAFlagAlike() {
        QFETCH(QString, label);
        QFETCH(QString, flag);
        AddUserRole add(&m_window);
        // No right is set on the role shown, so the details grid starts from the same state as the
        // new one and a single box can be judged alone.
        UserRoleModel shown;
        shown.email = "pareil@example.com";
        shown.userTitle = "Pareil";
        UserRoleDetails details(shown, &m_window);
        for (PermissionGrid* grid : {add.permissions(), details.permissions()}) {
            QCheckBox* box = grid->box(label);
            QVERIFY2(box, qPrintable(label));
            box->setChecked(true);
            // A fresh role for each grid, so a flag found on it can only come from this grid.
            // Comparing the whole list also catches a box that grants a second flag.
            UserRoleModel role;
            grid->applyTo(role);
            QCOMPARE(grantedFlags(role), QStringList{flag});
        }
        // Sixteen boxes ("Tout" and fifteen flags), with the same texts in the same places.
        QStringList addLabels, detailsLabels;
        for (QCheckBox* box : add.permissions()->findChildren<QCheckBox*>())
            addLabels << box->text();
        for (QCheckBox* box : details.permissions()->findChildren<QCheckBox*>())
            detailsLabels << box->text();
        QCOMPARE(addLabels.size(), 16);
        // The boxes are listed in child order, so equal lists mean the same texts in the same
        // sequence and not merely the same set.
        QCOMPARE(detailsLabels, addLabels);
        // Neither wording may label a box in the new sub-user dialog and so, the lists being
        // equal, in the details dialog either.
        QVERIFY(!addLabels.contains(QString::fromUtf8("liste d'échéance")));
        QVERIFY(!addLabels.contains(QString::fromUtf8("Bénéfice de perte")));
    }

    // Both dialogs at 1366 x 768, every box and field on screen; saved as pictures when
    // TINDREL_SHOTS names a folder.
    void dialogsAt1366x768_data() {
        QTest::addColumn<bool>("details");
        QTest::newRow("Ajouter un rôle") << false;
        QTest::newRow("Détails du rôle") << true;
    }
    void dialogsAt1366x768() {
        QFETCH(bool, details);
        // A window of its own, since the shared one is 1200 x 900 and these checks are about the
        // 1366 x 768 size.
        QWidget window;
        showWithOverlay(window, {1366, 768});
        UserRoleScreen screen(&window);
        screen.resize(window.size());
        static_cast<QWidget&>(screen).show();
        UserRoleModel role;
        role.email = "caisse@example.com";
        role.userTitle = "Caisse";
        role.userRoleName = "Vendeur";
        role.salePermission = true;
        role.dueListPermission = true;
        role.lossProfitPermission = true;
        if (details)
            screen.openRole(role);
        else
            screen.addRole();
        QVERIFY(QTest::qWaitFor([&] { return !shell::DialogPage::openPages(&window).isEmpty(); }, 2000));
        QPointer<shell::DialogPage> page = shell::DialogPage::openPages(&window).last();
        PermissionGrid* grid = page->findChild<PermissionGrid*>();
        QVERIFY(grid);
        const QRect windowRect(QPoint(0, 0), window.size());
        for (QCheckBox* box : grid->findChildren<QCheckBox*>()) {
            // A widget's own position is relative to its parent, so it is mapped to the window
            // first. Without that, a box in a shifted grid could seem to fit while lying off
            // screen.
            const QRect at(box->mapTo(&window, QPoint(0, 0)), box->size());
            QVERIFY2(windowRect.contains(at), qPrintable(box->text()));
            // A box can lie wholly inside the window and still be squeezed; narrower than its size
            // hint, it would have its text cut.
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
        }
        const QString shots = qEnvironmentVariable("TINDREL_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(500); // pictures taken once the dialog has faded in
            QVERIFY(window.grab().save(shots + (details ? "/role_details_1366x768.png" : "/role_new_1366x768.png")));
        }
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !page || page->isClosing(); }, 2000));
    }

    void allThenSalesOffThenCreate() {
        AddUserRole dialog(&m_window);
        dialog.permissions()->box("Tout")->setChecked(true);
        dialog.permissions()->box("Ventes")->setChecked(false);
        // Tout sets the other boxes when it is checked but does not follow them afterwards: with
        // Ventes off it must stay on.
        QVERIFY(dialog.permissions()->box("Tout")->isChecked());
        dialog.emailField()->edit()->setText("caisse@example.com");
        dialog.passwordField()->edit()->setText("motdepasse");
        dialog.confirmationField()->edit()->setText("motdepasse");
        dialog.titleField()->edit()->setText("Caisse 1");
        awaitTask(dialog.create());

        const QJsonObject own =
            m_app.cloud().get(m_app.cloud().dbUrl(m_owner.uid + "/User Role", m_owner.idToken)).object();
        // The role's key is not known to the test, so it takes the first child, and the size is
        // checked first because begin() of an empty object has no value to read.
        QCOMPARE(own.size(), 1);
        const QJsonObject role = own.begin().value().toObject();
        QCOMPARE(role.value("salePermission").toBool(), false);
        // Unchecking Ventes must leave this flag off along with the sale flag, although no box
        // carries its name; the other two article flags stay on.
        QCOMPARE(role.value("purchaseArticleListPermission").toBool(), false);
        QCOMPARE(role.value("articlePermission").toBool(), true);
        QCOMPARE(role.value("purchaseArticlePermission").toBool(), true);
        QCOMPARE(role.value("ledgerPermission").toBool(), true);
        QCOMPARE(role.value("userRoleName").toString(), QString(""));
        int trueFlags = 0;
        // Counts the stored flags by their key's ending. grantedFlags() names 18 rights; with the
        // sale and purchase article list flags off, 16 remain true.
        for (auto it = role.begin(); it != role.end(); ++it)
            trueFlags += it.key().endsWith("Permission") && it.value().toBool();
        QCOMPARE(trueFlags, 16);
    }

    // The answer to the account's creation is lost: the dialog says to press again and keeps the
    // address and password as they were sent; the second press makes one sub-user of them.
    void secondPressAfterALostAnswerMakesOneSubUser() {
        AddUserRole dialog(&m_window);
        QSignalSpy created(&dialog, &AddUserRole::created);
        dialog.permissions()->box("Ventes")->setChecked(true);
        dialog.emailField()->edit()->setText("deux.fois@example.com");
        dialog.passwordField()->edit()->setText("motdepasse");
        dialog.confirmationField()->edit()->setText("motdepasse");
        dialog.titleField()->edit()->setText("Awa");
        // The account is made on the server and only the answer is dropped, so the dialog cannot
        // tell whether it exists. This is the state the second press has to recover from.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "accounts"},
                                                   {"method", "POST"},
                                                   {"match", "/create-user"},
                                                   {"action", "apply-then-drop"},
                                                   {"times", 0}}) > 0);
        awaitTask(dialog.create());
        // Cleared before the second press, which needs its answer in order to finish the sub-user.
        QVERIFY(m_app.cloud().clearFaults());
        QVERIFY(AppOverlay::instance(&m_window)->toastText().contains(QString::fromUtf8("de nouveau sur « Créer »")));
        QCOMPARE(created.count(), 0);
        QVERIFY(dialog.createButton()->isEnabled());
        // An account may already exist with this address and password. Were they open to change,
        // the second press could make another account and leave the first one behind.
        QVERIFY(dialog.emailField()->edit()->isReadOnly());
        QVERIFY(dialog.passwordField()->edit()->isReadOnly());

        awaitTask(dialog.create());
        QCOMPARE(created.count(), 1);
        // Both lists are counted, the shop's own and the one read from the admin side, since a
        // repeated press could leave a second record in either.
        QCOMPARE(awaitTask(userRoleRepo().getAllUserRole()).size(), 1);
        QCOMPARE(awaitTask(userRoleRepo().getAllUserRoleFromAdmin()).size(), 1);
        QVERIFY(m_app.cloud().signIn("deux.fois@example.com", "motdepasse").valid());
    }

    void detailsUpdateThenDelete() {
        {
            // The block destroys the creating dialog before the details dialog opens, so the role
            // shown comes from the database and not from the form.
            AddUserRole dialog(&m_window);
            dialog.permissions()->box("Ventes")->setChecked(true);
            dialog.emailField()->edit()->setText("details@example.com");
            dialog.passwordField()->edit()->setText("motdepasse");
            dialog.confirmationField()->edit()->setText("motdepasse");
            dialog.titleField()->edit()->setText("Awa");
            awaitTask(dialog.create());
        }
        const QList<UserRoleModel> roles = awaitTask(userRoleRepo().getAllUserRole());
        QCOMPARE(roles.size(), 1);

        UserRoleDetails details(roles.first(), &m_window);
        QVERIFY(details.permissions()->box("Ventes")->isChecked());
        QVERIFY(!details.permissions()->box("Liste des ventes")->isChecked());
        // The dialog looks up the role's keys after it is built. Waiting here makes sure they are
        // there before update() and deleteConfirmed() are called.
        QVERIFY(QTest::qWaitFor([&] { return details.keysKnown(); }, 10000));
        details.permissions()->box("Stock")->setChecked(true);
        details.roleNameField()->edit()->setText("Caissier");
        awaitTask(details.update());
        // The key comes from the role as the repo read it. It is dereferenced without a test, so
        // getAllUserRole() must have filled it in.
        const QJsonObject stored =
            m_app.cloud()
                .get(m_app.cloud().dbUrl(m_owner.uid + "/User Role/" + *roles.first().keyId, m_owner.idToken))
                .object();
        QCOMPARE(stored.value("stockPermission").toBool(), true);
        QCOMPARE(stored.value("userRoleName").toString(), QString("Caissier"));

        awaitTask(details.deleteConfirmed());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Compte supprimé avec succès"));
        // Deleting has to remove the account as well as the role record, or the address could
        // still sign in.
        QVERIFY(!m_app.cloud().signIn("details@example.com", "motdepasse").valid());
        QVERIFY(awaitTask(userRoleRepo().getAllUserRole()).isEmpty());
    }

    void refusedUpdateShowsItsTextAndStaysOpen_data() {
        // A refusal for lack of rights and a server failure are treated alike: the same text, with
        // only the status in it changing.
        QTest::addColumn<int>("status");
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
    }

    void refusedUpdateShowsItsTextAndStaysOpen() {
        QFETCH(int, status);
        {
            AddUserRole dialog(&m_window);
            dialog.permissions()->box("Ventes")->setChecked(true);
            // The status goes into the address, so the two rows use different accounts on the
            // fixture they share: refus403 and refus500.
            dialog.emailField()->edit()->setText(QString("refus%1@example.com").arg(status));
            dialog.passwordField()->edit()->setText("motdepasse");
            dialog.confirmationField()->edit()->setText("motdepasse");
            dialog.titleField()->edit()->setText("Awa");
            awaitTask(dialog.create());
        }
        const QList<UserRoleModel> roles = awaitTask(userRoleRepo().getAllUserRole());
        QCOMPARE(roles.size(), 1);
        UserRoleDetails details(roles.first(), &m_window);
        QVERIFY(QTest::qWaitFor([&] { return details.keysKnown(); }, 10000));
        // Listening starts before the refused press, so the counts cover both presses: 0 after the
        // refusal, 1 after the one that is saved.
        QSignalSpy changed(&details, &UserRoleDetails::changed);
        // Set only once the role exists and its keys are known, so the fault meets the update
        // alone. It matches PATCH requests, which leaves reads of the same path working.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PATCH"},
                                                   {"match", "User Role"},
                                                   {"action", "status"},
                                                   {"status", status},
                                                   {"times", 0}}) > 0);
        details.roleNameField()->edit()->setText("Caissier");
        awaitTask(details.update());
        QVERIFY(m_app.cloud().clearFaults());
        AppOverlay* overlay = AppOverlay::instance(&m_window);
        QCOMPARE(overlay->snackBarText(), QString::fromUtf8("La mise à jour a été refusée (%1).").arg(status));
        // The busy state must be lifted on a refusal too, and the button enabled, or the dialog
        // would stay open without a way to try again.
        QVERIFY(!overlay->busy());
        QVERIFY(details.updateButton()->isEnabled());
        QCOMPARE(changed.count(), 0);
        // Once the database answers again, the same press saves.
        awaitTask(details.update());
        // The second press reuses the same dialog with no field filled in again, and the two
        // presses together must give exactly one signal.
        QCOMPARE(changed.count(), 1);
    }

private:
    // Gives the names of the rights that are on, so a failed comparison shows which flag differs.
    // A right added to UserRoleModel must be added here as well, or a box that grants it by
    // mistake would go unnoticed.
    static QStringList grantedFlags(const UserRoleModel& r) {
        const QList<QPair<const char*, bool>> flags{
            {"salePermission", r.salePermission},
            {"partiesPermission", r.partiesPermission},
            {"purchasePermission", r.purchasePermission},
            {"purchaseArticlePermission", r.purchaseArticlePermission},
            {"purchaseArticleListPermission", r.purchaseArticleListPermission},
            {"productPermission", r.productPermission},
            {"articlePermission", r.articlePermission},
            {"profileEditPermission", r.profileEditPermission},
            {"addExpensePermission", r.addExpensePermission},
            {"lossProfitPermission", r.lossProfitPermission},
            {"dueListPermission", r.dueListPermission},
            {"stockPermission", r.stockPermission},
            {"reportsPermission", r.reportsPermission},
            {"salesListPermission", r.salesListPermission},
            {"purchaseListPermission", r.purchaseListPermission},
            {"incomePermission", r.incomePermission},
            {"ledgerPermission", r.ledgerPermission},
            {"dailyTransActionPermission", r.dailyTransActionPermission},
        };
        QStringList granted;
        for (const auto& [name, on] : flags)
            if (on)
                granted << QString::fromLatin1(name);
        return granted;
    }

    AppHarness m_app;
    QWidget m_window;
    // Replaced by init() before each test and row. Its uid and token are what the tests use to
    // read the stored roles directly.
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestUserRoleDialogs)
#include "tst_user_role_dialogs.moc"
