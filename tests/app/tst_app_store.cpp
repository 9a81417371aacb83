/*
 * Checks that the store signals a loading change when the value differs, prints its fields in a
 * fixed order and is shared by the process.
 */
#include "core/app_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace tindrel;

class TestAppStore : public QObject {
    Q_OBJECT
private slots:
    void settingTheSameValueNotifiesNobody() {
        AppStore store;
        QSignalSpy spy(&store, &AppStore::isLoadingChanged);
        // A new store starts with loading off, so this call changes nothing and must stay silent.
        store.setIsLoading(false);
        QCOMPARE(spy.count(), 0);
        store.setIsLoading(true);
        QCOMPARE(spy.count(), 1);
        store.setIsLoading(true);
        QCOMPARE(spy.count(), 1);
        QVERIFY(store.isLoading());
        store.setIsLoading(false);
        QCOMPARE(spy.count(), 2);
        // The signal carries the new value as its first argument.
        QCOMPARE(spy.last().first().toBool(), false);
    }

    void textFormListsTheElevenFieldsInOrder() {
        AppStore store;
        store.setIsLoading(true);
        // Unset texts print as nothing after the colon, and the last line has neither comma nor
        // newline.
        const QString expected = "isDarkMode: false,\n"
                                 "isLoggedIn: false,\n"
                                 "isLoading: true,\n"
                                 "firstName: ,\n"
                                 "email: ,\n"
                                 "photoUrl: ,\n"
                                 "uid: ,\n"
                                 "searchString: ,\n"
                                 "isEmailLogin: false,\n"
                                 "isTester: false,\n"
                                 "isMenuExpanded: false";
        QCOMPARE(store.toString(), expected);
    }

    // Compares addresses, since two separate stores could hold equal values.
    void oneStoreForTheProcess() { QCOMPARE(&appStore(), &appStore()); }
};

QTEST_MAIN(TestAppStore)
#include "tst_app_store.moc"
