// Shows the profile set-up page, the profile editor, the user role list (empty,
// then with sub-users) and both role dialogs at 1366 x 768, with real data from a
// private tindrel-cloud, and saves a picture of each.
#include "core/session.h"
#include "demo_support.h"
#include "repository/profile_repo.h"
#include "screens/profile/profile_pages.h"
#include "screens/user_role/user_role_screen.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;

namespace {

void shoot(QWidget* page, const QString& file) {
    page->resize(1366, 768);
    page->show();
    QTest::qWait(1500); // entrance animations and loads
    page->grab().save(file);
    page->close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    bench::openDemoShop(harness);

    auto* empty = new UserRoleScreen();
    shell::AppOverlay::install(empty);
    shoot(empty, out + "/user_roles_empty.png");

    UserRoleModel all;
    setAllPermissions(all, true, false);
    all.userTitle = "Awa Koné";
    all.userRoleName = QStringLiteral("Gérante");
    awaitTask(createSubUser("awa@example.com", "motdepasse", all));
    UserRoleModel cashier;
    cashier.salePermission = cashier.salesListPermission = cashier.productPermission = true;
    cashier.userTitle = "Caisse 1";
    awaitTask(createSubUser("caisse1@example.com", "motdepasse", cashier));
    UserRoleModel none;
    none.articlePermission = true;
    none.userTitle = "Stagiaire";
    awaitTask(createSubUser("stage@example.com", "motdepasse", none));

    auto* setup = new ProfileAdd();
    shell::AppOverlay::install(setup);
    shoot(setup, out + "/profile_setup.png");

    PersonalInformationModel profile;
    profile.companyName = "Boutique Awa";
    profile.phoneNumber = std::string("0700000000");
    profile.countryName = "Abidjan";
    profile.shopOpeningBalance = 150000;
    profile.pictureUrl = ProfileRepo::defaultPictureUrl();
    auto* editor = new ProfileSetUp(profile);
    shoot(editor, out + "/profile_editor.png");

    auto* roles = new UserRoleScreen();
    shoot(roles, out + "/user_roles.png");

    // The dialogs over the list, as the owner opens them.
    QWidget window;
    window.resize(1366, 768);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new UserRoleScreen(&window);
    layout->addWidget(list);
    window.show();
    shell::AppOverlay::install(&window);
    QTest::qWait(1500);
    list->addRole();
    QTest::qWait(1000);
    window.grab().save(out + "/add_role_dialog.png");
    if (auto* page = shell::DialogPage::openPages(&window).value(0))
        page->close();
    QTest::qWait(600);
    list->openRole(all);
    QTest::qWait(1500);
    window.grab().save(out + "/role_details_dialog.png");
    return 0;
}
