// The application frame in a window, used by scripts/screenshots.sh:
//   frame_demo redirection | unknown | frame | frame-subuser | form
// "frame" serves a shop profile and a credit line from a loopback server so the
// top bar and the sidebar show what a signed-in owner sees.
#include "core/cloud_options.h"
#include "core/session.h"
#include "model/shop_models.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/frame/sidebar.h"
#include "shell/theme/app_theme.h"

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Answers the profile node and "null" for anything else.
void serveProfile(QTcpServer* server) {
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                const QByteArray body = request.contains("Personal%20Information")
                                            ? QByteArray("{\"companyName\": \"Boutique Awa\", \"pictureUrl\": \"\"}")
                                            : QByteArray("null");
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("frame");
    auto* window = new QWidget;
    window->setWindowTitle("Tindrel");
    window->resize(1366, 820);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);

    if (mode == "redirection" || mode == "unknown") {
        // Nobody signed in: a gated route shows the redirection page.
        auto* root = new MyApp(window);
        layout->addWidget(root);
        root->navigator()->setAnimated(false);
        root->navigator()->pushNamed(mode == "redirection" ? "/dashBoard" : "/dashboard");
    } else {
        MyApp::installAppWide();
        auto* server = new QTcpServer(window);
        server->listen(QHostAddress::LocalHost, 0);
        serveProfile(server);
        CloudOptions o = cloudOptions();
        o.databaseUrl = QString("http://127.0.0.1:%1").arg(server->serverPort());
        setCloudOptions(o);
        session().userKey = "shop-demo";
        if (mode == "frame-subuser") {
            session().isSubUser = true;
            session().subUserTitle = "Caissière";
            UserRoleModel role = UserRoleModel::ownerRole();
            role.partiesPermission = false;
            role.lossProfitPermission = false;
            session().finalUserRoleModel = role;
        }
        SidebarCache::instance().settle(QString("Studio Kora, Dakar"));
        // The screens without the sign-in gate: the frame is what is looked at.
        auto* nav = new Navigator([](const QString& name, const QVariant& argument) -> QWidget* {
            const RouteDef* route = findRoute(name);
            return route ? route->screen(argument) : new QWidget;
        });
        layout->addWidget(nav);
        nav->setAnimated(false);
        nav->pushNamed("/product");
        if (mode == "form") {
            PersonalInformationModel profile;
            profile.companyName = "Boutique Awa";
            nav->pushPage(profileSetUpPage(profile));
        }
        QTimer::singleShot(1200, nav, [nav] {
            for (auto* tile : nav->currentPage()->findChildren<NavTile*>()) {
                if (tile->entry().title == "Clients")
                    tile->setHovered(true);
            }
        });
    }
    window->show();
    return app.exec();
}
