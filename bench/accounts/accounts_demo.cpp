// Shows the profile set-up page, the profile editor and the user role list
// with real data from a private tindrel-cloud, and saves a picture of each.
#include "core/session.h"
#include "demo_support.h"
#include "screens/profile/profile_pages.h"
#include "screens/user_role/user_role_screen.h"
#include "screens/user_role/user_role_service.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace tindrel;

namespace {

void shoot(QWidget* page, const QString& file) {
    page->resize(1366, 820);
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
    auto* editor = new ProfileSetUp(profile);
    shoot(editor, out + "/profile_editor.png");

    auto* roles = new UserRoleScreen();
    shoot(roles, out + "/user_roles.png");
    return 0;
}
