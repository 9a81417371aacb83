/*
 * Exercises the sub-user list screen against a live cloud fixture: the column count for a width,
 * the empty state, and what the cards show. One owner is signed in for the whole run, so the tests
 * that build a screen first delete that owner's role list. They then seed entries if needed, reset
 * the shared provider and only then construct the screen. Loading is asynchronous, so the checks
 * wait up to 10 seconds for the state text or the card count to appear.
 */
#include "app_harness.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/user_role/user_role_screen.h"
#include "shell/overlay/app_overlay.h"

#include <QLabel>
#include <QTest>

using namespace tindrel;

namespace {

// Builds one stored role. Each of the 18 flags is written as true or false, so none is missing
// from the entry; "all" in the list turns on the lot.
QByteArray roleJson(const QString& title, const QString& roleName, const QStringList& flags) {
    QJsonObject o{
        {"email", title.toLower() + "@example.com"}, {"userTitle", title}, {"databaseId", "x"}, {"userUid", "u"}};
    // A null name leaves the key out, while an empty one is stored as "". The cards test uses both
    // forms and expects the same fallback label.
    if (!roleName.isNull())
        o["userRoleName"] = roleName;
    for (const char* f : {"salePermission", "partiesPermission", "purchasePermission", "purchaseArticlePermission",
                          "purchaseArticleListPermission", "productPermission", "articlePermission",
                          "profileEditPermission", "addExpensePermission", "lossProfitPermission", "dueListPermission",
                          "stockPermission", "reportsPermission", "salesListPermission", "purchaseListPermission",
                          "dailyTransActionPermission", "incomePermission", "ledgerPermission"})
        o[f] = flags.contains("all") || flags.contains(f);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// The owner's list of sub-users, read from tindrel-cloud.
class TestUserRoleScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    void columns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The rows agree with one column per 360 pixels, held between 1 and 4: 719 gives 1, 1080
        // gives 3, 3000 would give 8 but stays at 4, and 100 would give 0 but is raised to 1.
        QTest::newRow("719") << 719 << 1;
        QTest::newRow("720") << 720 << 2;
        QTest::newRow("1080") << 1080 << 3;
        QTest::newRow("1440") << 1440 << 4;
        QTest::newRow("3000") << 3000 << 4;
        QTest::newRow("100") << 100 << 1;
    }
    void columns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(UserRoleScreen::columnsFor(width), columns);
    }

    void emptyShop() {
        QCOMPARE(m_app.cloud().del(url()).status, 200);
        // The provider is shared between tests, so it is reset after the database change and
        // before the screen exists; otherwise the screen could show an earlier list.
        userRoleProvider().reset();
        UserRoleScreen screen;
        QVERIFY(QTest::qWaitFor([&] { return !screen.stateText().isEmpty(); }, 10000));
        QCOMPARE(screen.stateText(), QString("Aucun utilisateur secondaire."));
        QCOMPARE(screen.countPillText(), QString("0"));
        // Laid out at 1366 x 768, the message reads on one whole line.
        screen.resize(1366, 768);
        // Going through the base type makes name lookup pick QWidget::show.
        static_cast<QWidget&>(screen).show();
        // Lets the event loop run the layout, since the label sizes below mean nothing before it.
        QTest::qWait(50);
        QLabel* message = nullptr;
        for (QLabel* label : screen.findChildren<QLabel*>()) {
            if (label->text() == screen.stateText())
                message = label;
        }
        QVERIFY(message);
        QVERIFY(message->width() >= message->fontMetrics().horizontalAdvance(message->text()));
        QVERIFY(message->height() >= message->fontMetrics().height());
    }

    void cards() {
        QCOMPARE(m_app.cloud().del(url()).status, 200);
        // Stored past the rules: they name no account the owner made, which the database refuses.
        const QString list = m_owner.uid + "/User Role/";
        // The keys a, b and c give the entries the order in which the cards are read back below.
        QVERIFY(m_app.cloud().adminPut(list + "a", roleJson("awa", QString(), {"all"})));
        QVERIFY(
            m_app.cloud().adminPut(list + "b", roleJson("", "Caissier",
                                                        {"salePermission", "partiesPermission", "purchasePermission",
                                                         "productPermission", "salesListPermission"})));
        QVERIFY(m_app.cloud().adminPut(list + "c",
                                       roleJson("Zed", "", {"articlePermission", "purchaseArticleListPermission"})));
        userRoleProvider().reset();
        UserRoleScreen screen;
        QVERIFY(QTest::qWaitFor([&] { return screen.cardCount() == 3; }, 10000));
        QCOMPARE(screen.countPillText(), QString("3"));

        UserCard* all = screen.card(0);
        // All 18 flags are set but the card counts 15. Five names are shown and the rest are
        // folded into one pill: 15 - 5 = "+10".
        QCOMPARE(all->countText(), QString::fromUtf8("15/15 accès"));
        QCOMPARE(all->pillTexts(),
                 (QStringList{"Ventes", "Clients & fournisseurs", "Achats", "Produits", "Liste des ventes", "+10"}));
        QCOMPARE(all->avatarText(), QString("A"));
        QCOMPARE(all->roleNameText(), QString("Utilisateur"));

        UserCard* five = screen.card(1);
        // Exactly five rights fit without a "+" pill.
        QCOMPARE(five->pillTexts().size(), 5);
        // The title is empty, so there is no initial to take.
        QCOMPARE(five->avatarText(), QString("?"));
        QCOMPARE(five->roleNameText(), QString("Caissier"));

        // Both flags of this entry are article rights, which the card does not count, so it reads
        // as having no access.
        UserCard* none = screen.card(2);
        QCOMPARE(none->countText(), QString::fromUtf8("0/15 accès"));
        QCOMPARE(none->pillTexts(), QStringList{QString::fromUtf8("Aucun accès")});
        QCOMPARE(none->roleNameText(), QString("Utilisateur"));
    }

private:
    QUrl url(const QString& key = {}) {
        return m_app.cloud().dbUrl(m_owner.uid + "/User Role" + (key.isEmpty() ? QString() : "/" + key),
                                   m_owner.idToken);
    }

    AppHarness m_app;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestUserRoleScreen)
#include "tst_user_role_screen.moc"
