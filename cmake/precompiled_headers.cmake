# Precompiled headers: the library headers nearly every file includes (Qt,
# QCoro, nlohmann::json, the standard library, Qt Test) are parsed once per
# library or test group instead of once per file. Only other projects' headers
# go in: a project header in a precompiled header would hide its warnings, and
# would make every file rebuild when it changes.
#
# A target's sets follow from what it links; a set that names a header the
# target cannot reach fails its build at once.
option(TINDREL_PCH "Precompile the heavy library headers" ON)

set(tindrel_pch_std
    <algorithm> <array> <chrono> <cmath> <cstdint> <exception> <functional> <map> <memory> <optional>
    <stdexcept> <string> <string_view> <type_traits> <utility> <vector>)
# Qt Core and JSON: every layer.
set(tindrel_pch_core
    ${tindrel_pch_std}
    <QByteArray> <QByteArrayView> <QDate> <QDateTime> <QHash> <QList> <QMap> <QObject> <QPointer> <QSet>
    <QString> <QStringList> <QStringView> <QVariant> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QCborArray> <QCborMap> <QCborValue> <QTimer> <QUrl> <QUrlQuery>)
set(tindrel_pch_json <nlohmann/json.hpp>)
set(tindrel_pch_network <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>)
set(tindrel_pch_coro <qcoro/qcorotask.h> <qcoro/qcorosignal.h> <qcoro/qcoronetworkreply.h>)
set(tindrel_pch_widgets
    <QColor> <QFont> <QFontMetricsF> <QIcon> <QImage> <QPainter> <QPixmap> <QComboBox> <QFrame>
    <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QScrollArea> <QToolButton> <QVBoxLayout> <QWidget>)
set(tindrel_pch_test <QSignalSpy> <QTemporaryDir> <QTest>)
# tindrel-cloud: no Qt.
set(tindrel_pch_cloud ${tindrel_pch_std} <mutex> <httplib.h> <nlohmann/json.hpp> <sqlite3.h>)

# tindrel_precompile(<target> <set>...): the target precompiles the named sets
# (core, json, network, coro, widgets, test, cloud).
function(tindrel_precompile target)
    if(NOT TINDREL_PCH)
        return()
    endif()
    set(headers)
    foreach(set ${ARGN})
        list(APPEND headers ${tindrel_pch_${set}})
    endforeach()
    list(REMOVE_DUPLICATES headers)
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tindrel_reuse_precompiled(<target> <from>): the target uses the header <from>
# precompiled. Both must compile with the same definitions the headers read
# (the Qt module macros among them); GCC warns otherwise (-Winvalid-pch), and
# with -Werror that stops the build.
function(tindrel_reuse_precompiled target from)
    if(TINDREL_PCH)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
